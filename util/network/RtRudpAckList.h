// CRtRudpAckList: the received reliable packet numbers still to be acknowledged, kept as sorted
// disjoint ranges, with the acknowledgement block of a data datagram that carries them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <vector>

class CRtBitStream;

struct RtRudpAckRange {
    uint16_t m_wMin;
    uint16_t m_wMax;
};

class CRtRudpAckList {
public:
    // Joins aNumber to the ranges, merging neighbours.
    void Insert(uint16_t aNumber);
    bool IsEmpty() const { return m_Ranges.empty(); }
    size_t GetRangeCount() const { return m_Ranges.size(); }
    void Clear() { m_Ranges.clear(); }

    // Writes the block (count, then ranges in ascending order of min) with as many ranges as the
    // rule for a datagram of aMtu bytes allows; the ranges written leave the list.
    void Write(CRtBitStream& aStream, unsigned aMtu);
    // Reads a block; false when it runs out of bits or a range's max is below its min.
    static bool Read(CRtBitStream& aStream, std::vector<RtRudpAckRange>& aRanges);

private:
    std::map<uint16_t, uint16_t> m_Ranges;  // min to max
};
