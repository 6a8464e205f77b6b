/*
 * Checks the bit-level packet format in both directions against hand-written bit strings, then the
 * size limits and the reset of a packet. Fields follow each other without alignment, and only a
 * non-empty payload is moved to a byte boundary, so one field of the wrong width shifts everything
 * after it. Read separates two kinds of failure: READ_FAILED for a packet that is cut short or too
 * long, and READ_INVALID for one with impossible fields, after which the stream stands at the next
 * packet.
 */
#include "RtRudpPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BitString.h"
#include "LogCapture.h"
#include "RtBitStream.h"
#include "RtMessageBlock.h"

namespace {

using rttest::BitsToBytes;

// The byte count includes a partly filled last byte, so 35 bits come out as 5 bytes.
std::vector<uint8_t> Bytes(CRtBitStream const& aStream) {
    return std::vector<uint8_t>(aStream.GetData(), aStream.GetData() + aStream.GetNumberOfBytesUsed());
}

// A packet without a payload block gives an empty string, so callers can compare it with "" and
// need no null check.
std::string Payload(RtRudpPacket const& aPacket) {
    return aPacket.m_pPayload ? std::string(aPacket.m_pPayload->FlattenChained().c_str(), aPacket.m_dwLength)
                              : std::string();
}

// The packet gets its own duplicate of the chain, because the local block ends with this function;
// Recycle later releases what the packet holds.
void SetPayload(RtRudpPacket& aPacket, std::string const& aText) {
    CRtMessageBlock block(static_cast<unsigned>(aText.size()), aText.data(), 0,
                          static_cast<unsigned>(aText.size()));
    aPacket.SetPayload(block.DuplicateChained());
}

// type 7, reliable ordered on channel 3, ordering index 0x0102, packet number 0x0304, fragment 1 of 2
// of split 0x0506, payload "AB".
std::string const kFullPacketBits =
    "00000111 100 00011 00000010 00000001 00000100 00000011 1 00000110 00000101 110001 110010 110010 "
    "00000 01000001 01000010";

TEST(RtRudpPacketTest, KeepAliveDatagramIsTheFiveGoldenBytes) {
    RtRudpPacket keepAlive;
    keepAlive.m_cType = RT_RUDP_PDU_KEEPALIVE;
    keepAlive.m_Reliability = RTRUDP_RELIABLE;
    keepAlive.m_wPacketNo = 5;
    CRtBitStream stream;
    // This flag precedes the packet and is written by the caller, not by Write. It pushes each
    // later field one bit along, which is why type 4 shows up as 02 in the first byte.
    stream.WriteBit(false);  // hasAcks
    keepAlive.Write(stream);
    // 1 flag bit + 8 type + 3 reliability + 16 packet number + 1 split flag + 6 for a zero length
    // = 35. An empty payload adds no alignment bits.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 35u);
    EXPECT_EQ(Bytes(stream), std::vector<uint8_t>({0x02, 0x20, 0x50, 0x06, 0x00}));

    // The reader is given whole bytes, 40 bits, so the 5 unused bits of the last byte look like
    // unread data.
    CRtBitStream in(stream.GetData(), stream.GetNumberOfBytesUsed());
    // Starts as true so that the false checked below must come from the stream.
    bool hasAcks = true;
    ASSERT_TRUE(in.ReadBit(hasAcks));
    EXPECT_FALSE(hasAcks);
    RtRudpPacket read;
    ASSERT_EQ(read.Read(in, this), RtRudpPacket::READ_OK);
    EXPECT_EQ(read.m_cType, RT_RUDP_PDU_KEEPALIVE);
    EXPECT_EQ(read.m_Reliability, RTRUDP_RELIABLE);
    EXPECT_EQ(read.m_wPacketNo, 5);
    EXPECT_FALSE(read.IsSplit());
    EXPECT_EQ(read.m_pPayload, nullptr);
    // Five padding bits are left: too few for another packet.
    EXPECT_LT(in.GetNumberOfUnreadBits(), 8u);
}

TEST(RtRudpPacketTest, WritesEveryFieldInWireOrder) {
    RtRudpPacket packet;
    packet.m_cType = RT_RUDP_PDU_DATA;
    packet.m_Reliability = RTRUDP_RELIABLE_ORDERED;
    packet.m_cChannel = 3;
    packet.m_wOrderingIndex = 0x0102;
    packet.m_wPacketNo = 0x0304;
    packet.m_wSplitId = 0x0506;
    packet.m_wSplitIndex = 1;
    packet.m_wSplitCount = 2;
    SetPayload(packet, "AB");
    CRtBitStream stream;
    packet.Write(stream);
    // The header takes 83 bits, and 5 zero bits bring the payload to bit 88, for 13 bytes in all.
    // 16-bit fields go low byte first, so 0x0102 is 02 01. The compressed values here are two 1
    // bits followed by the value in four bits, so 2 is 110010.
    EXPECT_EQ(Bytes(stream), BitsToBytes(kFullPacketBits));
}

struct ReadCase {
    char const* name;
    std::string bits;
    RtRudpReliability reliability;
    unsigned channel, orderingIndex, packetNo, splitId, splitIndex, splitCount;
    std::string payload;
};

// Each reliability carries exactly its own fields.
TEST(RtRudpPacketTest, ReadsTheFieldsEachReliabilityCarries) {
    // Sequenced and ordered packets carry a channel and ordering index, and reliable ones a packet
    // number. A field that is not carried must read as 0. The padding after the length appears
    // only in the rows that have a payload.
    std::vector<ReadCase> const cases = {
        {"unreliable", "00000111 000 0 110001 000000 01011000", RTRUDP_UNRELIABLE, 0, 0, 0, 0, 0, 0, "X"},
        {"unreliable sequenced", "00000111 001 11111 00001001 00000000 0 110000", RTRUDP_UNRELIABLE_SEQUENCED,
         31, 9, 0, 0, 0, 0, ""},
        {"reliable", "00000111 010 00000001 00000001 0 110000", RTRUDP_RELIABLE, 0, 0, 0x101, 0, 0, 0, ""},
        {"reliable sequenced", "00000011 011 00001 00000010 00000000 00000011 00000000 0 110000",
         RTRUDP_RELIABLE_SEQUENCED, 1, 2, 3, 0, 0, 0, ""},
        {"reliable ordered split", kFullPacketBits, RTRUDP_RELIABLE_ORDERED, 3, 0x102, 0x304, 0x506, 1, 2,
         "AB"},
    };
    for (ReadCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = BitsToBytes(c.bits);
        CRtBitStream in(bytes.data(), bytes.size());
        RtRudpPacket packet;
        ASSERT_EQ(packet.Read(in, this), RtRudpPacket::READ_OK);
        EXPECT_EQ(packet.m_Reliability, c.reliability);
        EXPECT_EQ(packet.m_cChannel, c.channel);
        EXPECT_EQ(packet.m_wOrderingIndex, c.orderingIndex);
        EXPECT_EQ(packet.m_wPacketNo, c.packetNo);
        EXPECT_EQ(packet.m_wSplitId, c.splitId);
        EXPECT_EQ(packet.m_wSplitIndex, c.splitIndex);
        EXPECT_EQ(packet.m_wSplitCount, c.splitCount);
        EXPECT_EQ(Payload(packet), c.payload);
        // Checked separately because Payload returns an empty string for a null block whatever the
        // length says.
        EXPECT_EQ(packet.m_dwLength, c.payload.size());
    }
}

// A datagram cut inside a packet fails on the field it cut, named in the log with the datagram.
TEST(RtRudpPacketTest, ShortPacketNamesTheFieldThatRanOut) {
    rttest::CLogCapture log;
    struct Cut {
        size_t bytes;
        char const* field;
    };
    // Each size ends inside the named field or just before it. With 8 bytes there are 64 bits, but
    // the split id ends at bit 65; with 9 bytes the split index ends at bit 71 and leaves one bit
    // for the count; with 12 bytes one of the two payload bytes is absent.
    std::vector<Cut> const cuts = {{1, "reliability"},   {2, "orderingID"},    {4, "packetNo"},
                                   {6, "isSplitPacket"}, {8, "splitPacketID"}, {9, "splitPacketCount"},
                                   {10, "byteLength"},   {12, "data"}};
    std::vector<uint8_t> const full = BitsToBytes(kFullPacketBits);
    for (Cut const& cut : cuts) {
        CRtBitStream in(full.data(), cut.bytes);
        RtRudpPacket packet;
        EXPECT_EQ(packet.Read(in, this), RtRudpPacket::READ_FAILED) << cut.field;
        EXPECT_EQ(packet.m_pPayload, nullptr);
    }
    std::string text = log.Text();
    for (Cut const& cut : cuts)
        EXPECT_NE(text.find(std::string("[RUDP] CRtRudpConn::CreateInternalPacketFromBitStream, read ") +
                            cut.field + " failed! pduType=7"),
                  std::string::npos)
            << cut.field;
    // Bytes are logged in hex without leading zeros. The dump stops at 41 because the longest cut
    // holds 12 of the 13 bytes.
    EXPECT_NE(
        text.find(
            "CRtRudpConn::CreateInternalPacketFromBitStream, bitStream: 7 83 2 1 4 3 83 2 e3 96 40 41 "),
        std::string::npos);
    EXPECT_NE(text.find("CRtRudpConn::CreateInternalPacketFromBitStream, byteLength=2"), std::string::npos);
}

TEST(RtRudpPacketTest, PayloadLengthOf1500IsInvalid) {
    rttest::CLogCapture log;
    // The body is complete for both lengths, so 1500 is refused for its value and not for lack of
    // data. The refused length must not stay in the packet.
    for (unsigned length : {1499u, 1500u}) {
        CRtBitStream out;
        out.WriteUInt8(RT_RUDP_PDU_DATA);
        out.WriteBits(RTRUDP_UNRELIABLE, 3);
        out.WriteBit(false);
        out.WriteCompressedUInt16(static_cast<uint16_t>(length));
        std::string body(length, 'z');
        out.WriteAlignedBytes(body.data(), body.size());
        CRtBitStream in(out.GetData(), out.GetNumberOfBytesUsed());
        RtRudpPacket packet;
        EXPECT_EQ(packet.Read(in, this), length < 1500 ? RtRudpPacket::READ_OK : RtRudpPacket::READ_FAILED)
            << length;
        EXPECT_EQ(packet.m_dwLength, length < 1500 ? length : 0u);
    }
    std::string text = log.Text();
    EXPECT_NE(text.find("CRtRudpConn::CreateInternalPacketFromBitStream, rv=0 byteLength=1500"),
              std::string::npos);
    EXPECT_NE(text.find("read byteLength failed!"), std::string::npos);
}

// Split fields that no message can have, and reliabilities beyond 4, spoil only their own packet.
TEST(RtRudpPacketTest, ImpossibleFieldsDropThePacketButNotTheRest) {
    struct Bad {
        char const* name;
        unsigned reliability, index, count;
    };
    // The three bits of reliability can hold 0 to 7, so 5 and 7 can arrive on the wire. The last
    // row has a legal split, fragment 0 of 1, which leaves the reliability as its sole fault.
    std::vector<Bad> const cases = {
        {"index equal to count", RTRUDP_RELIABLE, 2, 2},
        {"count zero", RTRUDP_RELIABLE, 0, 0},
        {"count beyond the largest message", RTRUDP_UNRELIABLE, 0, RtRudpMaxSplitCount() + 1},
        {"reliability 5", 5, 0, 0},
        {"reliability 7 split", 7, 0, 1},
    };
    for (Bad const& c : cases) {
        SCOPED_TRACE(c.name);
        CRtBitStream out;
        out.WriteUInt8(RT_RUDP_PDU_DATA);
        out.WriteBits(c.reliability, 3);
        if (c.reliability == RTRUDP_RELIABLE) out.WriteUInt16(9);
        // "count zero" and "reliability 5" have the same zero index and count, so the name decides
        // which of them sets the split flag.
        bool split = c.count != 0 || c.index != 0 || std::string(c.name) == "count zero";
        out.WriteBit(split);
        if (split) {
            out.WriteUInt16(1);
            out.WriteCompressedUInt16(static_cast<uint16_t>(c.index));
            out.WriteCompressedUInt16(static_cast<uint16_t>(c.count));
        }
        out.WriteCompressedUInt16(3);
        out.WriteAlignedBytes("bad", 3);
        RtRudpPacket good;
        good.m_cType = RT_RUDP_PDU_DATA;
        // The good packet starts right after the bad payload, on a byte boundary. It can be read
        // only if the bad one was consumed to its last byte, payload included.
        SetPayload(good, "ok");
        good.Write(out);

        CRtBitStream in(out.GetData(), out.GetNumberOfBytesUsed());
        RtRudpPacket first;
        EXPECT_EQ(first.Read(in, this), RtRudpPacket::READ_INVALID);
        first.Recycle();
        RtRudpPacket second;
        ASSERT_EQ(second.Read(in, this), RtRudpPacket::READ_OK);
        EXPECT_EQ(Payload(second), "ok");
    }
}

TEST(RtRudpPacketTest, SizeRuleOfTheDefaultMtu) {
    // Unreliable needs 8 + 3 + 1 bits plus 17 for the longest compressed length, 29 in all. A
    // packet number adds 16, channel and ordering index add 21, and a split adds 16 + 17 + 17 =
    // 50.
    unsigned const whole[] = {29, 50, 45, 66, 66};
    for (unsigned reliability = 0; reliability <= 4; ++reliability) {
        EXPECT_EQ(RtRudpHeaderBits(reliability, false), whole[reliability]) << reliability;
        EXPECT_EQ(RtRudpHeaderBits(reliability, true), whole[reliability] + 50) << reliability;
    }
    EXPECT_EQ(RtRudpWholeLimit(1200, RTRUDP_RELIABLE_ORDERED), 1163u);
    // Headers round up to whole bytes: 66 bits take 9 and 116 bits take 15, so a fragment holds 6
    // bytes less than an unsplit payload.
    EXPECT_EQ(RtRudpFragmentSize(1200, RTRUDP_RELIABLE_ORDERED), 1157u);
    // The largest MTU still keeps every payload below the receive limit.
    EXPECT_LT(RtRudpWholeLimit(RT_RUDP_MAX_MTU, RTRUDP_UNRELIABLE), unsigned(RT_RUDP_MAX_PAYLOAD_LENGTH));
}

TEST(RtRudpPacketTest, RecycleResetsToPriorityTwoAndFreesThePayload) {
    RtRudpPacket packet;
    packet.m_cPriority = 0;
    packet.m_wPacketNo = 9;
    packet.m_LastSendTime = 5;
    SetPayload(packet, "data");
    // Sampled after SetPayload, so blocks destroyed inside that helper are not counted and the
    // increase of one belongs to Recycle.
    int destroyed = CRtMessageBlock::s_block_destoycount.load();
    packet.Recycle();
    EXPECT_EQ(CRtMessageBlock::s_block_destoycount.load(), destroyed + 1);
    EXPECT_EQ(packet.m_pPayload, nullptr);
    EXPECT_EQ(packet.m_dwLength, 0u);
    EXPECT_EQ(packet.m_cPriority, 2);
    EXPECT_EQ(packet.m_wPacketNo, 0);
    EXPECT_EQ(packet.m_LastSendTime, 0u);
}

}  // namespace
