/*
 * Checks that RTPPacket holds its own bytes, copied from a source or zeroed for a given length,
 * and that its header view reads and writes that storage. A null source or a length of 0 gives an
 * empty packet.
 */
#include "RTPPacket.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
typedef std::vector<unsigned char> Bytes;
}  // namespace

TEST(RTPPacketTest, OwnsACopyOrZeroBytes) {
    Bytes source = {0x80, 0x62, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0x41, 0x9A};
    RTPPacket copy(source.data(), static_cast<unsigned>(source.size()));
    // Byte 12 is the first payload byte; the packet must still show 0x41 there.
    source[12] = 0;
    RTPHeader& header = copy.GetHeader();
    ASSERT_EQ(14u, header.get_packet_size());
    EXPECT_NE(source.data(), header.get_buffer());
    EXPECT_EQ(2u, header.get_payload_size());
    EXPECT_EQ(0x41, header.get_payload_ptr()[0]);

    RTPPacket zeros(20);
    ASSERT_EQ(20u, zeros.GetHeader().get_packet_size());
    EXPECT_EQ(Bytes(20, 0), Bytes(zeros.GetHeader().get_buffer(), zeros.GetHeader().get_buffer() + 20));
    zeros.GetHeader().set_sequence_number(7);
    EXPECT_EQ(7, zeros.GetHeader().get_buffer()[3]);

    RTPPacket nothing(nullptr, 10);
    EXPECT_EQ(0u, nothing.GetHeader().get_packet_size());
    RTPPacket empty(0u);
    EXPECT_EQ(0u, empty.GetHeader().get_packet_size());
}
