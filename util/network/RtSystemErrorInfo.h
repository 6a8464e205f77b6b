// RtGetSystemErrorInfo: the text of a system error number for socket failure lines.
#pragma once

#include "RtString.h"

// "<number>:<system message>", at most 1023 characters.
CRtString RtGetSystemErrorInfo(int aErr);
