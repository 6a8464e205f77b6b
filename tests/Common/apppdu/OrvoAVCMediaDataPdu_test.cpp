/*
 * Covers the messages that carry media bytes: combined audio packets, RTP video and the video
 * banner. The audio message copies packets into one packed string and hands them out again by
 * successive GetPacket calls. Video and banner link segments that share the caller's data behind
 * the encoded header, so the tests look at the chain itself and release it with DestroyChained.
 */
#include "OrvoAVCMediaDataPdu.h"

#include <gtest/gtest.h>

#include <string>

#include "AvcConfPduCases.h"
#include "RtByteStream.h"

namespace {

using namespace apppdu;

TEST(OrvoAVCMediaDataPdu, PacketsComeBackInOrder) {
    COrvoAVCPduAudioCombineData combined;
    ASSERT_EQ(combined.AddPacket("first"), RT_OK);
    // The explicit size keeps the leading zero byte, which must survive as packet content.
    ASSERT_EQ(combined.AddPacket(CRtString("\0x", 2)), RT_OK);
    CRtMessageBlock block(static_cast<unsigned>(combined.GetLength()));
    ASSERT_EQ(combined.Encode(block), RT_OK);
    CRtMessageBlock* body = &block;
    // Encode writes the type byte but Decode expects it to be gone, so it is skipped here as the
    // factory would do.
    ASSERT_EQ(body->AdvanceTopLevelReadPtr(1), RT_OK);

    COrvoAVCPduAudioCombineData decoded;
    ASSERT_EQ(decoded.Decode(*body), RT_OK);
    EXPECT_EQ(decoded.GetpackNum(), 2);
    CRtString packet;
    unsigned short length = 0;
    ASSERT_EQ(decoded.GetPacket(packet, length), RT_OK);
    EXPECT_EQ(packet, "first");
    EXPECT_EQ(length, 5);
    ASSERT_EQ(decoded.GetPacket(packet, length), RT_OK);
    EXPECT_EQ(packet, CRtString("\0x", 2));
    // Each call moves on to the next packet, and after the last one the walk fails.
    EXPECT_EQ(decoded.GetPacket(packet, length), RT_ERROR_FAILURE);
}

// The packed string comes from the peer: a packet that claims more than is left, or a lone
// length byte, ends the walk.
TEST(OrvoAVCMediaDataPdu, PacketRunningPastThePackedBytesFails) {
    struct PackCase {
        std::string packed;
        int whole;  // packets before the faulty one
    } const cases[] = {{CWireBytes().U16(3).Raw("ab"), 0}, {CWireBytes().U16(1).Raw("a").U8(0), 1}};
    for (PackCase const& c : cases) {
        SCOPED_TRACE(c.whole);
        COwnedBlock block(CWireBytes().U8(2).Str(c.packed));
        COrvoAVCPduAudioCombineData decoded;
        // Decode takes the packed string as it stands; the faulty length only comes to light when
        // GetPacket reaches it.
        ASSERT_EQ(decoded.Decode(block.Get()), RT_OK);
        CRtString packet;
        unsigned short length = 0;
        for (int i = 0; i < c.whole; ++i) EXPECT_EQ(decoded.GetPacket(packet, length), RT_OK);
        EXPECT_EQ(decoded.GetPacket(packet, length), RT_ERROR_FAILURE);
    }
}

// The source is the big-endian synchronisation source at bytes 8 to 11, even across segments.
TEST(OrvoAVCMediaDataPdu, VideoSourceIsTheRtpSynchronisationSource) {
    std::string const rtp = std::string("\x80\x60\x00\x07\x00\x00\x04\xD2\x00\x00\x01\x02", 12) + "payload";
    // The offsets count the type byte. A cut at 9 puts the whole source at the start of the second
    // segment, while one at 12 leaves three of its bytes in the first segment and the last in the
    // second.
    for (size_t split : {0u, 9u, 12u}) {
        SCOPED_TRACE(split);
        CSplitBlock block(CWireBytes().U8(14).Raw(rtp), split);
        COrvoAVCPduBase* pdu = nullptr;
        ASSERT_EQ(COrvoAVCPduBase::DecodePDU(block.Get(), pdu), RT_OK);
        std::unique_ptr<COrvoAVCPduBase> owned(pdu);
        ASSERT_EQ(pdu->GetType(), COrvoAVCPduVideoData::PDU_TYPE);
        auto const& video = static_cast<COrvoAVCPduVideoData const&>(*pdu);
        COrvoSID source(7);
        // Both halves start with other values, so the checks prove that GetSrcId overwrites the
        // word with 0x0102, which is 258, and clears the virtual IP.
        source.SetVirtualIP(9);
        ASSERT_EQ(video.GetSrcId(source), RT_OK);
        EXPECT_EQ(source.GetBuffer(), 258u);
        EXPECT_EQ(source.GetVirtualIP(), 0u);
        EXPECT_EQ(video.GetVideoDataLen(), rtp.size());
    }
}

TEST(OrvoAVCMediaDataPdu, VideoSourceOfAShortPacketFails) {
    // The source ends at byte 11, so 12 bytes are the least that works; 11 is the longest packet
    // that must fail, and the caller's identifier then stays as it was.
    for (std::string const& packet : {std::string(), std::string(11, '\x01')}) {
        COwnedBlock data(packet);
        COrvoAVCPduVideoData video(data.Get());
        COrvoSID source(7);
        EXPECT_EQ(video.GetSrcId(source), RT_ERROR_FAILURE);
        EXPECT_EQ(source.GetBuffer(), 7u);
    }
}

// The encoded chain holds its own segments on the packet's data block: freeing it leaves the
// message's packet intact, and nothing was copied.
TEST(OrvoAVCMediaDataPdu, EncodedVideoSharesThePacketWithoutLendingIt) {
    COwnedBlock data("0123456789ABCDEF");
    COrvoAVCPduVideoData video(data.Get());
    // A second round shows that encoding leaves the message able to be encoded again after the
    // first chain was freed.
    for (int round = 0; round < 2; ++round) {
        // GetLength counts only the type byte here; the packet is linked and takes no room in this
        // block.
        CRtMessageBlock block(static_cast<unsigned>(video.GetLength()));
        ASSERT_EQ(video.Encode(block), RT_OK);
        ASSERT_NE(block.GetNext(), nullptr);
        EXPECT_NE(block.GetNext(), video.GetData());
        EXPECT_EQ(block.GetNext()->GetDataBlock(), video.GetData()->GetDataBlock());
        // The type byte stands in its own literal, because a hex escape would take the digits
        // after it as well.
        EXPECT_EQ(std::string(block.FlattenChained()),
                  "\x0E"
                  "0123456789ABCDEF");
        block.DestroyChained();
    }
    EXPECT_EQ(Bytes(video.GetData()), "0123456789ABCDEF");
}

TEST(OrvoAVCMediaDataPdu, BannerTravelsAsLengthSegmentsAndSharedRuns) {
    COwnedBlock first("top");
    COwnedBlock second("");
    COrvoAVCPduVideoBanner banner(kA, kB, 5, first.Get(), second.Get());
    CRtMessageBlock block(static_cast<unsigned>(banner.GetLength()));
    ASSERT_EQ(banner.Encode(block), RT_OK);
    std::vector<std::string> segments;
    for (CRtMessageBlock* mb = &block; mb; mb = mb->GetNext())
        segments.push_back(std::string(mb->GetTopLevelReadPtr(), mb->GetTopLevelLength()));
    block.DestroyChained();
    // The fixed part comes first, then a length segment for each run with the run behind it. The
    // empty second run leaves only its zero length, which makes four segments and not five.
    std::vector<std::string> const expected = {
        CWireBytes().U8(33).Sid(kWordA, kVipA).Sid(kWordB, kVipB).U32(5), CWireBytes().U16(3), "top",
        CWireBytes().U16(0)};
    EXPECT_EQ(segments, expected);
}

TEST(OrvoAVCMediaDataPdu, BannerRunTooLongForItsLengthFailsWithoutLinking) {
    // 0x10000 is one more than a 16-bit length can hold. The first run would fit, so both must be
    // checked before either is linked.
    COwnedBlock longRun(std::string(0x10000, 'x'));
    COwnedBlock shortRun("ok");
    COrvoAVCPduVideoBanner banner(kA, kB, 5, shortRun.Get(), longRun.Get());
    CRtMessageBlock block(static_cast<unsigned>(banner.GetLength()));
    EXPECT_EQ(banner.Encode(block), RT_ERROR_FAILURE);
    EXPECT_EQ(block.GetNext(), nullptr);
}

// Decoding takes exactly the announced runs; what follows stays in the block.
TEST(OrvoAVCMediaDataPdu, BannerDecodeTakesExactlyTheAnnouncedRuns) {
    // Identifiers and value take 12 + 12 + 4 = 28 bytes and the first length 2, so the cut at 30
    // falls right between that length and its run.
    CSplitBlock block(CWireBytes().Sid(kWordA).Sid(kWordC).U32(1).Str("ab").Str("cde").Raw("tail"), 30);
    COrvoAVCPduVideoBanner banner;
    ASSERT_EQ(banner.Decode(block.Get()), RT_OK);
    EXPECT_EQ(Bytes(banner.GetFirstData()), "ab");
    EXPECT_EQ(Bytes(banner.GetSecondData()), "cde");
    EXPECT_EQ(Bytes(&block.Get()), "tail");
}

}  // namespace
