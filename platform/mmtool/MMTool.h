// The outside multimedia tool (libQXNMMTool) as this system calls it. This host has none: our
// stand-in initialises nothing and says so with success.
#pragma once

typedef int MMTResult;
enum { MMT_OK = 0 };

MMTResult InitMMTool();
