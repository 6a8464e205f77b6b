/*
 * Shows that the address record travels as one zero byte even when an address is set, and that
 * decoding takes one byte and accepts a nonzero one.
 */
#include "OrvoDataIPAddress.h"

#include <gtest/gtest.h>

#include "RecordBytes.h"

namespace {

TEST(OrvoDataIPAddress, OneZeroByteWhateverTheAddresses) {
    COrvoDataIPAddress address;
    TransportAddress tcp;
    tcp.ip = "10.0.0.1";
    tcp.port = 443;
    tcp.protocol = NET_PROTOCOL_TCP;
    address.SetFirst(tcp);
    EXPECT_EQ(CRtString(1, '\0'), recordtest::Encode(address));

    unsigned left = 0;
    EXPECT_EQ(0, recordtest::Decode(CRtString("\x07\x08", 2), address, &left));
    EXPECT_EQ(1u, left);
    EXPECT_EQ(10001, recordtest::Decode(CRtString(), address));
    // No room even for the single byte.
    CRtMessageBlock full(0u);
    EXPECT_EQ(10001, address.Encode(full));
}

}  // namespace
