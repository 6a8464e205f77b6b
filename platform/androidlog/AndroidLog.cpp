/*
 * Formats a log call into one line, appends it to the capture buffer while capture is on, and
 * writes it to standard error. __android_log_print expands its format and hands the text to
 * __android_log_write, which does the rest. Start, stop and write share one CCapture and its
 * mutex, so they may run on different threads.
 */
#include "AndroidLog.h"

#include <stdarg.h>
#include <stdio.h>

#include <mutex>

namespace {

// logcat's letters, indexed by priority (2 verbose to 7 fatal).
char PriorityLetter(int aPriority) {
    static char const kLetters[] = "??VDIWEF";
    return aPriority >= 0 && aPriority < 8 ? kLetters[aPriority] : '?';
}

struct CCapture {
    std::mutex m_Mutex;
    bool m_bOn = false;
    std::string m_Lines;
};

// A function-local static is built on first use, so logging from another file's static initialiser
// finds it ready.
CCapture& GetCapture() {
    static CCapture s_Capture;
    return s_Capture;
}

}  // namespace

namespace rtplatform {

void AndroidLogStartCapture() {
    CCapture& capture = GetCapture();
    std::lock_guard<std::mutex> lock(capture.m_Mutex);
    capture.m_Lines.clear();
    capture.m_bOn = true;
}

std::string AndroidLogStopCapture() {
    CCapture& capture = GetCapture();
    std::lock_guard<std::mutex> lock(capture.m_Mutex);
    capture.m_bOn = false;
    std::string lines;
    lines.swap(capture.m_Lines);
    return lines;
}

}  // namespace rtplatform

int __android_log_write(int aPriority, char const* aTag, char const* aText) {
    std::string line;
    line += PriorityLetter(aPriority);
    line += '/';
    line += aTag ? aTag : "";
    line += ": ";
    line += aText ? aText : "";
    line += '\n';
    CCapture& capture = GetCapture();
    {
        std::lock_guard<std::mutex> lock(capture.m_Mutex);
        if (capture.m_bOn) capture.m_Lines += line;
    }
    // The count covers the whole line: priority 4, tag "A" and text "hi" make "I/A: hi\n", 8
    // bytes.
    return fputs(line.c_str(), stderr) < 0 ? -1 : static_cast<int>(line.size());
}

int __android_log_print(int aPriority, char const* aTag, char const* aFormat, ...) {
    // Android keeps at most about 4 KB of one message; so do we.
    char text[4096];
    va_list args;
    va_start(args, aFormat);
    vsnprintf(text, sizeof(text), aFormat ? aFormat : "", args);
    va_end(args);
    return __android_log_write(aPriority, aTag, text);
}
