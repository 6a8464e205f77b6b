/*
 * Reads memory figures from the kernel's meminfo text and adds them up in bytes. A getter passes
 * its line keys to AddLines, which opens the file, reads its beginning and adds the matching
 * values to the member that the getter returns.
 */
#include "AndroidMemInfo.h"

#include <android/log.h>
#include <ctype.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// What the device's file shows of the lines read (the first few); the rest is never needed.
size_t const kMaxRead = 255;

// One path shared by all objects, created on first use; SetPath changes it for later reads, and
// null restores the default.
std::string& MemInfoPath() {
    static std::string s_Path = "/proc/meminfo";
    return s_Path;
}

}  // namespace

AndroidMemInfo::AndroidMemInfo() : m_nTotal(0), m_nAvail(0), m_nFd(-1) {}

void AndroidMemInfo::SetPath(char const* aPath) {
    MemInfoPath() = aPath ? aPath : "/proc/meminfo";
}

uint64_t AndroidMemInfo::GetTotalPhys() {
    static char const* const kKeys[] = {"MemTotal:"};
    AddLines(kKeys, 1, m_nTotal);
    return m_nTotal;
}

uint64_t AndroidMemInfo::GetAvailPhys() {
    static char const* const kKeys[] = {"MemFree:", "Cached:"};
    AddLines(kKeys, 2, m_nAvail);
    return m_nAvail;
}

void AndroidMemInfo::AddLines(char const* const* aKeys, int aKeyCount, uint64_t& aCount) {
    m_nFd = open(MemInfoPath().c_str(), O_RDONLY);
    // Failing to open or read leaves aCount as it was.
    if (m_nFd < 0) {
        __android_log_print(ANDROID_LOG_ERROR, "ANDROIDSYSINFO", "Unable to open /proc/meminfo");
        return;
    }
    char text[kMaxRead + 1];
    ssize_t got = read(m_nFd, text, kMaxRead);
    close(m_nFd);
    if (got < 0) {
        __android_log_print(ANDROID_LOG_ERROR, "ANDROIDSYSINFO", "Unable to read /proc/meminfo");
        return;
    }
    text[got] = '\0';
    int matches = 0;
    // strchr stops at the newline ending the current line, which the next pass skips. Keys are
    // compared at line starts, so "SwapCached:" does not match "Cached:".
    for (char const* line = text; line && *line && matches < aKeyCount; line = strchr(line, '\n')) {
        if (*line == '\n') ++line;
        for (int k = 0; k < aKeyCount; ++k) {
            size_t keyLength = strlen(aKeys[k]);
            if (strncmp(line, aKeys[k], keyLength) != 0) continue;
            char const* digits = line + keyLength;
            while (*digits == ' ' || *digits == '\t') ++digits;
            // The file counts in units of 1024 bytes: "MemFree: 2048 kB" adds 2097152.
            if (isdigit(static_cast<unsigned char>(*digits))) aCount += strtoull(digits, nullptr, 10) * 1024;
            ++matches;
        }
    }
}
