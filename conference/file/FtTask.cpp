/*
 * Converts the block header to and from bytes whose order is the same on any machine, and turns
 * bytes moved and time passed into a rate.
 */
#include "FtTask.h"

#include <limits.h>

namespace {

void PutU32(unsigned char* aOut, unsigned aValue) {
    // The lowest byte goes first: 65536 becomes 00 00 01 00.
    for (int i = 0; i < 4; ++i) aOut[i] = static_cast<unsigned char>(aValue >> (8 * i));
}

unsigned GetU32(unsigned char const* aIn) {
    unsigned value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | aIn[i];
    return value;
}

}  // namespace

void _FT_DATA_BLOCK::WriteHeader(unsigned char* aOut) const {
    PutU32(aOut, dwDataLen);
    PutU32(aOut + 4, dwSecondLen);
    aOut[8] = flag;
}

bool _FT_DATA_BLOCK::ReadHeader(unsigned char const* aIn, unsigned aLength) {
    // Input that is too short leaves the fields as they were.
    if (!aIn || aLength < HEADER_LENGTH) return false;
    dwDataLen = GetU32(aIn);
    dwSecondLen = GetU32(aIn + 4);
    flag = aIn[8];
    return true;
}

int CFtRate::Sample(unsigned aBytes, int aPrevious) {
    CRtTimeValue now = CRtTimeValue::GetTimeOfDay();
    long long usec = (now - m_last).GetTotalInUsec();
    // A clock stepped back measures nothing either, and counts from where it is now.
    if (usec < 0) m_last = now;
    if (usec <= 0) return aPrevious;
    m_last = now;
    // Multiplied in 64 bits, as 65536 bytes times 1000000 does not fit in 32; moved in 500000
    // microseconds, they give 131072 bytes per second.
    long long rate = static_cast<long long>(aBytes) * 1000000 / usec;
    return rate > INT_MAX ? INT_MAX : static_cast<int>(rate);
}
