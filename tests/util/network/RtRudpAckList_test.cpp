/*
 * Checks the acknowledgement list of the reliable UDP layer, from inserting packet numbers,
 * through merging them into ranges, to writing and reading the bit block. Most cases insert
 * numbers, write the list with an MTU of 1200 and parse the bytes again, so they test the writer
 * and reader together. One case pins the exact bits, since a matching error on both sides would
 * survive a round trip. Another feeds the reader hand-made malformed blocks.
 */
#include "RtRudpAckList.h"

#include <gtest/gtest.h>

#include <vector>

#include "BitString.h"
#include "RtBitStream.h"

namespace {

std::vector<uint8_t> Bytes(CRtBitStream const& aStream) {
    return std::vector<uint8_t>(aStream.GetData(), aStream.GetData() + aStream.GetNumberOfBytesUsed());
}

// Parses whole bytes, so padding bits may follow the block; its leading count tells the reader
// where to stop. A failed read is recorded but does not end the test.
std::vector<std::pair<unsigned, unsigned>> ReadBack(CRtBitStream const& aStream) {
    CRtBitStream in(aStream.GetData(), aStream.GetNumberOfBytesUsed());
    std::vector<RtRudpAckRange> ranges;
    EXPECT_TRUE(CRtRudpAckList::Read(in, ranges));
    std::vector<std::pair<unsigned, unsigned>> out;
    for (RtRudpAckRange const& r : ranges) out.emplace_back(r.m_wMin, r.m_wMax);
    return out;
}

TEST(RtRudpAckListTest, RangesSevenToNineAndTwelveAreTheGoldenBlock) {
    CRtRudpAckList list;
    for (uint16_t n : {12, 8, 7, 9}) list.Insert(n);
    CRtBitStream stream;
    list.Write(stream, 1200);
    // Count 2 in six bits, then per range a flag: 0 precedes min and max, 1 a lone number. Numbers
    // go low byte first, giving 6 + 33 + 17 = 56 bits.
    std::string const golden = "110010 0 00000111 00000000 00001001 00000000 1 00001100 00000000";
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), rttest::BitCount(golden));
    EXPECT_EQ(Bytes(stream), rttest::BitsToBytes(golden));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(ReadBack(stream), (std::vector<std::pair<unsigned, unsigned>>{{7, 9}, {12, 12}}));
}

TEST(RtRudpAckListTest, InsertMergesNeighboursAndIgnoresRepeats) {
    struct Case {
        std::vector<uint16_t> inserts;
        std::vector<std::pair<unsigned, unsigned>> ranges;
    };
    std::vector<Case> const cases = {
        {{5, 5, 5}, {{5, 5}}},
        {{1, 3, 2}, {{1, 3}}},
        {{10, 9, 8, 20, 21}, {{8, 10}, {20, 21}}},
        {{4, 6, 8, 5, 7}, {{4, 8}}},
        // Packet numbers wrap, the ranges do not: the sender's order is by min.
        {{65535, 0, 65534}, {{0, 0}, {65534, 65535}}},
    };
    for (Case const& c : cases) {
        CRtRudpAckList list;
        for (uint16_t n : c.inserts) list.Insert(n);
        CRtBitStream stream;
        list.Write(stream, 1200);
        EXPECT_EQ(ReadBack(stream), c.ranges);
    }
}

// Ranges go while the bits they take plus 49 stay below MTU x 8 - 225; the rest wait, and what is
// written always fits the datagram behind its hasAcks bit.
TEST(RtRudpAckListTest, WritesAsManyRangesAsTheMtuAllows) {
    struct Case {
        unsigned step;  // 2: single numbers, 3: pairs
        size_t expected;
    };
    // A single takes 17 bits, a pair 33, and the limit is 9375. After 548 singles 9316 + 49 = 9365
    // still admits one more; after 282 pairs 9306 + 49 = 9355 does too.
    for (Case c : {Case{2, 549}, Case{3, 283}}) {
        CRtRudpAckList list;
        for (unsigned n = 0; n < 1000 * c.step; n += c.step) {
            list.Insert(static_cast<uint16_t>(n));
            if (c.step == 3) list.Insert(static_cast<uint16_t>(n + 1));
        }
        CRtBitStream stream;
        list.Write(stream, 1200);
        EXPECT_EQ(ReadBack(stream).size(), c.expected);
        // Written ranges leave the list; the remainder stays for a later write.
        EXPECT_EQ(list.GetRangeCount(), 1000 - c.expected);
        // 28 bytes are the IPv4 and UDP headers; the added 1 is the hasAcks bit.
        EXPECT_LE(stream.GetNumberOfBitsUsed() + 1, (1200u - 28) * 8);
    }
}

TEST(RtRudpAckListTest, ReadRefusesARangeBelowItsMinAndShortBlocks) {
    // count 1; range 9 to 7
    std::vector<uint8_t> inverted = rttest::BitsToBytes("110001 0 00001001 00000000 00000111 00000000");
    CRtBitStream in(inverted.data(), inverted.size());
    std::vector<RtRudpAckRange> ranges;
    EXPECT_FALSE(CRtRudpAckList::Read(in, ranges));

    // count 2, one range only
    std::vector<uint8_t> shortBlock = rttest::BitsToBytes("110010 1 00000111 00000000");
    CRtBitStream in2(shortBlock.data(), shortBlock.size());
    EXPECT_FALSE(CRtRudpAckList::Read(in2, ranges));
}

}  // namespace
