/*
 * Keeps 16-bit numbers as disjoint ranges, in a map from each range's first number to its last,
 * and moves them through a bit stream. Insert joins neighbours, Write sends and forgets the lowest
 * ranges that fit, and Read appends parsed ranges to the caller's vector without touching the map.
 */
#include "RtRudpAckList.h"

#include "RtBitStream.h"

namespace {

// One flag bit plus one 16-bit number; a true range carries two.
constexpr unsigned kSingleRangeBits = 17;
constexpr unsigned kRangeBits = 33;

}  // namespace

void CRtRudpAckList::Insert(uint16_t aNumber) {
    auto next = m_Ranges.upper_bound(aNumber);
    if (next != m_Ranges.begin()) {
        auto prev = std::prev(next);
        if (aNumber <= prev->second) return;
        if (aNumber == prev->second + 1) {
            prev->second = aNumber;
            // The number may close a gap: 3-5 and 7-9 become 3-9 when 6 arrives.
            if (next != m_Ranges.end() && next->first == aNumber + 1) {
                prev->second = next->second;
                m_Ranges.erase(next);
            }
            return;
        }
    }
    if (next != m_Ranges.end() && next->first == aNumber + 1) {
        // A map key cannot change, so the range is re-entered under its new start; its end is
        // saved before erase invalidates next.
        uint16_t max = next->second;
        m_Ranges.erase(next);
        m_Ranges.emplace(aNumber, max);
        return;
    }
    m_Ranges.emplace(aNumber, aNumber);
}

void CRtRudpAckList::Write(CRtBitStream& aStream, unsigned aMtu) {
    unsigned const limit = aMtu * 8 - 225;
    unsigned bits = 0;
    unsigned count = 0;
    auto end = m_Ranges.begin();
    // With aMtu 100 the limit is 575, so 31 single numbers (527 bits) go out.
    for (; end != m_Ranges.end() && bits + 49 < limit; ++end, ++count)
        bits += end->first == end->second ? kSingleRangeBits : kRangeBits;
    aStream.WriteCompressedUInt16(static_cast<uint16_t>(count));
    for (auto it = m_Ranges.begin(); it != end; ++it) {
        bool single = it->first == it->second;
        aStream.WriteBit(single);
        aStream.WriteUInt16(it->first);
        if (!single) aStream.WriteUInt16(it->second);
    }
    m_Ranges.erase(m_Ranges.begin(), end);
}

bool CRtRudpAckList::Read(CRtBitStream& aStream, std::vector<RtRudpAckRange>& aRanges) {
    uint16_t count = 0;
    if (!aStream.ReadCompressedUInt16(count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        bool single = false;
        RtRudpAckRange range{};
        if (!aStream.ReadBit(single) || !aStream.ReadUInt16(range.m_wMin)) return false;
        range.m_wMax = range.m_wMin;
        if (!single && !aStream.ReadUInt16(range.m_wMax)) return false;
        // On failure, ranges already read stay in aRanges.
        if (range.m_wMax < range.m_wMin) return false;
        aRanges.push_back(range);
    }
    return true;
}
