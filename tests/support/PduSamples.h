// Sample identifiers and headers shared by the tables of the session-server families: A (type 2)
// sends to B (type 3, which needs its virtual IP); C is a third node without one.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include "OrvoSID.h"
#include "PduWire.h"

namespace rttest {

uint32_t const kWordA = 0x01234567;
uint64_t const kVipA = 0x1122334455667788ULL;
uint32_t const kWordB = 0x02345678;
uint64_t const kVipB = 0x8877665544332211ULL;
uint32_t const kWordC = 0x05000101;

inline COrvoSID Sid(uint32_t aWord, uint64_t aVip = 0) {
    COrvoSID id(aWord);
    id.SetVirtualIP(aVip);
    return id;
}
inline COrvoSID const kA = Sid(kWordA, kVipA);
inline COrvoSID const kB = Sid(kWordB, kVipB);
inline COrvoSID const kC = Sid(kWordC);

// The full header of a message sent from A to B with the given id and priority 1.
inline CWireBytes Head(unsigned aType, uint32_t aId = 1) {
    return CWireBytes().U16(aType).Sid(kWordB, kVipB).Sid(kWordA, kVipA).U32(aId).U16(1);
}
// The full header of a message built with empty identifiers.
inline CWireBytes EmptyHead(unsigned aType) {
    return CWireBytes().U16(aType).Sid(0).Sid(0).U32(1).U16(1);
}

inline void ExpectSame(COrvoSID const& aMade, COrvoSID const& aDecoded) {
    EXPECT_EQ(aMade.GetBuffer(), aDecoded.GetBuffer());
    EXPECT_EQ(aMade.GetVirtualIP(), aDecoded.GetVirtualIP());
}

}  // namespace rttest
