/*
 * Pins the byte layout of the handshake datagrams by comparing encoded output with hand-written
 * bytes and feeding altered bytes back to the decoders. Decode and IsValid divide the work: a
 * wrong length makes Decode return nonzero, while a wrong constant still decodes and is left for
 * IsValid to reject, so a receiver needs both checks.
 */
#include "RtRudpHandshake.h"

#include <gtest/gtest.h>

#include <string>

#include "RtMessageBlock.h"

namespace {

TEST(RtRudpHandshakeTest, ControlDatagramsAreTwoBytesEndingInFF) {
    char sync[RT_RUDP_CONTROL_LENGTH];
    RtRudpMakeControl(RT_RUDP_CONTROL_SYNC, sync);
    // The explicit length matters because the leading zero byte would otherwise end the string.
    EXPECT_EQ(std::string(sync, 2), std::string("\x00\xFF", 2));
    char reset[RT_RUDP_CONTROL_LENGTH];
    RtRudpMakeControl(RT_RUDP_CONTROL_RESET, reset);
    EXPECT_EQ(std::string(reset, 2), std::string("\x05\xFF", 2));

    EXPECT_EQ(RtRudpControlKind("\x00\xFF", 2), RT_RUDP_CONTROL_SYNC);
    EXPECT_EQ(RtRudpControlKind("\x05\xFF", 2), RT_RUDP_CONTROL_RESET);
    EXPECT_EQ(RtRudpControlKind("\x09\xFF", 2), RT_RUDP_CONTROL_IGNORED);
    EXPECT_EQ(RtRudpControlKind("\x01\x02", 2), -1);
    EXPECT_EQ(RtRudpControlKind("\x00\xFF\x00", 3), -1);
}

TEST(RtRudpHandshakeTest, ConnectRequestIsElevenBytesInByteOrder) {
    CRtRudpConnReq request;
    request.m_Ip[0] = 192;
    request.m_Ip[1] = 168;
    request.m_Ip[2] = 1;
    request.m_Ip[3] = 20;
    request.m_wPort = 0x1F90;
    CRtMessageBlock block(32);
    ASSERT_EQ(request.Encode(block), 0);
    uint32_t c = RT_RUDP_HANDSHAKE_CONSTANT;
    // Integers go low byte first, so port 0x1F90 becomes 90 1F, while the address keeps its array
    // order. 1 + 4 + 4 + 2 bytes give 11.
    std::string golden = std::string("\x01", 1) + char(c & 0xFF) + char(c >> 8 & 0xFF) +
                         char(c >> 16 & 0xFF) + char(c >> 24) + "\xC0\xA8\x01\x14" + "\x90\x1F";
    EXPECT_EQ(std::string(block.FlattenChained().c_str(), block.GetChainedLength()), golden);

    CRtRudpConnReq decoded;
    // Cleared so that IsValid can pass only if Decode stored the constant from the block.
    decoded.m_dwConstant = 0;
    ASSERT_EQ(decoded.Decode(block), 0);
    EXPECT_TRUE(decoded.IsValid());
    EXPECT_EQ(decoded.m_wPort, 0x1F90);
    EXPECT_EQ(decoded.m_Ip[3], 20);

    std::string wrong = golden;
    // Index 1 is the low byte of the constant, just after the leading 01.
    wrong[1] ^= 1;
    CRtMessageBlock wrongBlock(11, wrong.data(), 0, 11);
    ASSERT_EQ(decoded.Decode(wrongBlock), 0);
    EXPECT_FALSE(decoded.IsValid());
    CRtMessageBlock tooLong(12, (golden + "x").data(), 0, 12);
    EXPECT_NE(decoded.Decode(tooLong), 0);
}

TEST(RtRudpHandshakeTest, ConnectResponseIsVersionAndResult) {
    CRtRudpConnResp refused;
    refused.m_cResult = RT_RUDP_CONN_REFUSED;
    CRtMessageBlock block(8);
    ASSERT_EQ(refused.Encode(block), 0);
    EXPECT_EQ(std::string(block.FlattenChained().c_str(), 2), std::string("\x01\x35", 2));
    CRtRudpConnResp decoded;
    ASSERT_EQ(decoded.Decode(block), 0);
    EXPECT_EQ(decoded.m_cResult, 53);
    CRtMessageBlock oneByte(1, "\x01", 0, 1);
    EXPECT_NE(decoded.Decode(oneByte), 0);
}

}  // namespace
