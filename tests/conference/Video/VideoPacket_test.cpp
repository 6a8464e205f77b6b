/*
 * Pins down how much payload a packet takes on each side and what is left after a refusal. The
 * type of the length picks the overload of SetPayloadPtr: unsigned goes the sending way with room
 * for 2000 bytes, unsigned long the receiving way with room for 1500. A refused sending payload
 * leaves the old bytes in place, a refused received one clears them.
 */
#include "VideoPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Payload(VideoPacket const& aPacket) {
    return std::string(reinterpret_cast<char const*>(aPacket.GetPayloadPtr()), aPacket.GetPayloadLength());
}

std::vector<unsigned char> Filled(size_t aSize, unsigned char aValue) {
    return std::vector<unsigned char>(aSize, aValue);
}

}  // namespace

TEST(VideoPacketTest, SendingSidePayloadLimits) {
    VideoPacket packet;
    std::vector<unsigned char> full = Filled(VideoPacket::MAX_PAYLOAD_SIZE, 'a');
    packet.SetPayloadPtr(full.data(), static_cast<unsigned>(full.size()));
    EXPECT_EQ(2000u, packet.GetPayloadLength());

    std::vector<unsigned char> over = Filled(VideoPacket::MAX_PAYLOAD_SIZE + 1, 'b');
    packet.SetPayloadPtr(over.data(), static_cast<unsigned>(over.size()));
    EXPECT_EQ(std::string(2000, 'a'), Payload(packet)) << "an oversized payload changes nothing";

    unsigned char one = 'c';
    packet.AddData(&one, 1u);
    EXPECT_EQ(2000u, packet.GetPayloadLength()) << "appending past the room changes nothing";

    // Setting replaces the 2000 bytes stored above, so the length falls to 2 and appending has
    // room again: 2 + 1998 fills the packet exactly.
    unsigned char fu[2] = {0x7C, 0x85};
    packet.SetPayloadPtr(fu, 2u);
    std::vector<unsigned char> rest = Filled(1998, 'd');
    packet.AddData(rest.data(), 0u);
    EXPECT_EQ(2u, packet.GetPayloadLength());
    packet.AddData(rest.data(), static_cast<unsigned>(rest.size()));
    EXPECT_EQ(std::string("\x7C\x85") + std::string(1998, 'd'), Payload(packet));
}

TEST(VideoPacketTest, ReceivingSideTakesAtMost1500Bytes) {
    VideoPacket packet;
    std::vector<unsigned char> limit = Filled(1500, 'x');
    packet.SetPayloadPtr(limit.data(), static_cast<unsigned long>(limit.size()));
    EXPECT_EQ(1500u, packet.GetPayloadLength());

    // One byte too many; the 1500 bytes stored just before are gone afterwards as well.
    std::vector<unsigned char> over = Filled(1501, 'y');
    packet.SetPayloadPtr(over.data(), static_cast<unsigned long>(over.size()));
    EXPECT_EQ(0u, packet.GetPayloadLength()) << "an oversized received payload leaves the packet empty";
}
