// Our stand-in for the Android log (<android/log.h>): this host has none, so every line goes to
// standard error in logcat's brief form, "P/tag: text", and, while a test captures, into a buffer.
#pragma once

#include <string>

#include <android/log.h>

namespace rtplatform {

// Starts keeping the lines written from now on (dropping any kept before).
void AndroidLogStartCapture();
// The kept lines, each "P/tag: text\n", and stops keeping.
std::string AndroidLogStopCapture();

}  // namespace rtplatform
