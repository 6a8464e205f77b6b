/*
 * Checks RTPHeader as a view over packet bytes that the caller owns. The table test compares
 * header and payload sizes, worked out from the CSRC count and the extension, with hand-computed
 * values. The setter test writes through the view and compares the caller's buffer byte by byte.
 * Views over no bytes or too few must report nothing or leave the bytes alone.
 */
#include "RTPHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// payloadPresent is kept apart from payloadSize because both can be 0 sized: a packet that is all
// header has a payload pointer to its end, while a header running past the end has a null one.
struct HeaderSizeCase {
    char const* name;
    Bytes packet;
    unsigned headerSize;
    unsigned payloadSize;
    bool payloadPresent;
};

Bytes WithSize(Bytes aStart, size_t aSize) {
    aStart.resize(aSize, 0xAB);
    return aStart;
}

}  // namespace

TEST(RTPHeaderTest, HeaderSizeFollowsCsrcCountAndExtension) {
    // The low four bits of the first byte count sources of 4 bytes: 0x82 gives 12 + 2 * 4 = 20,
    // and 0x8F gives 12 + 15 * 4 = 72, past a packet of 20. The long extension adds up to 12 + 4 +
    // 4 + 2 * 4 = 28.
    std::vector<HeaderSizeCase> cases = {
        {"plain", WithSize({0x80, 0x62}, 20), 12, 8, true},
        {"two contributing sources", WithSize({0x82, 0x62}, 30), 20, 10, true},
        // Extension whose first word is not 0: two bytes more.
        {"short extension", WithSize({0x90, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0xDE}, 24), 14, 10,
         true},
        // One CSRC, then an extension whose first word is 0: 4 bytes plus 4 x its length word (2).
        {"long extension", WithSize({0x91, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 40),
         28, 12, true},
        {"header only", WithSize({0x80, 0x62}, 12), 12, 0, true},
        // Counts that point past the end leave no payload and are never read beyond the bytes.
        {"contributing sources past the end", WithSize({0x8F, 0x62}, 20), 72, 0, false},
        {"extension word past the end", WithSize({0x90, 0x62}, 13), 16, 0, false},
        {"extension length past the end",
         WithSize({0x90, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 16), 16 + 4 * 65535, 0,
         false},
    };
    for (HeaderSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RTPHeader header(c.packet.data(), static_cast<unsigned>(c.packet.size()));
        EXPECT_EQ(c.headerSize, header.get_header_size());
        EXPECT_EQ(c.payloadSize, header.get_payload_size());
        EXPECT_EQ(c.packet.size(), header.get_packet_size());
        if (c.payloadPresent) {
            EXPECT_EQ(c.packet.data() + c.headerSize, header.get_payload_ptr());
        } else {
            EXPECT_EQ(nullptr, header.get_payload_ptr());
        }
    }
}

TEST(RTPHeaderTest, EmptyViewHasNoSizeAndIgnoresWrites) {
    RTPHeader none;
    EXPECT_EQ(0u, none.get_packet_size());
    EXPECT_EQ(0u, none.get_header_size());
    EXPECT_EQ(0u, none.get_payload_size());
    EXPECT_EQ(nullptr, none.get_payload_ptr());
    none.set_sequence_number(1);  // must not crash

    RTPHeader nullBytes(nullptr, 100);
    EXPECT_EQ(0u, nullBytes.get_packet_size());

    // Eight bytes are fewer than the 12 of the fixed header, so even the version, which lies in
    // byte 0, must not be written.
    Bytes shortPacket(8, 0x11);
    RTPHeader tooShort(shortPacket.data(), 8);
    tooShort.set_version(2);
    tooShort.set_marker_flag(true);
    tooShort.set_timestamp(0xFFFFFFFF);
    EXPECT_EQ(Bytes(8, 0x11), shortPacket);
}

TEST(RTPHeaderTest, SettersWriteNetworkOrderAndKeepNeighbouringBits) {
    Bytes packet(16, 0);
    packet[0] = 0x1F;  // extension and CSRC bits stay
    RTPHeader header(packet.data(), 16);
    header.set_version(2);
    header.set_payload_type(98);
    header.set_marker_flag(true);
    header.set_sequence_number(0x1234);
    header.set_timestamp(0x89ABCDEF);
    header.set_sync_source(100);
    // Version 2 turns 0x1F into 0x9F. Payload type 98 is 0x62, and the marker bit above it makes
    // 0xE2.
    Bytes expected = {0x9F, 0xE2, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x00, 0x00, 0x64, 0, 0, 0, 0};
    EXPECT_EQ(expected, packet);
    EXPECT_TRUE(header.get_extension_flag());
    EXPECT_EQ(15, header.get_contrib_src_count());

    header.set_marker_flag(false);
    EXPECT_EQ(0x62, packet[1]);
    header.set_payload_type(0xFF);  // only 7 bits
    EXPECT_EQ(0x7F, packet[1]);
    header.set_marker_flag(true);
    header.set_payload_type(0);
    EXPECT_EQ(0x80, packet[1]);
    header.set_version(0);
    EXPECT_EQ(0x1F, packet[0]);
}

TEST(RTPHeaderTest, SwapReversesByteOrder) {
    EXPECT_EQ(0x3412, RTPHeader::SwapInt16(0x1234));
    EXPECT_EQ(0xEFCDAB89u, RTPHeader::SwapInt32(0x89ABCDEF));
    EXPECT_EQ(0x000000FFu, RTPHeader::SwapInt32(0xFF000000));
}
