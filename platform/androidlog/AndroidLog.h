// The Android system log as this system calls it: one line with a priority and a tag. This host
// has no such log; our stand-in writes the line to standard error in logcat's brief form,
// "P/tag: text".
#pragma once

enum { ANDROID_LOG_ERROR = 6 };

extern "C" int __android_log_write(int aPriority, char const* aTag, char const* aText);
