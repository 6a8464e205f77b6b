// AndroidMemInfo: the device's total and available memory from the memory file, for the start-up
// log of the older start. Figures stay 0 when the file cannot be read.
#pragma once

#include <stdint.h>

class AndroidMemInfo {
public:
    AndroidMemInfo();

    // Adds MemTotal to the total.
    uint64_t GetTotalPhys();
    // Adds MemFree and Cached to the available count.
    uint64_t GetAvailPhys();

    // The file read; /proc/meminfo unless a test names another.
    static void SetPath(char const* aPath);

private:
    // Adds value × 1024 of the first aKeyCount lines starting with one of the keys to aCount.
    void AddLines(char const* const* aKeys, int aKeyCount, uint64_t& aCount);

    uint64_t m_nTotal;
    uint64_t m_nAvail;
    int m_nFd;
};
