// The screen sharer end to end on the fake session with the real codec front: raw frames encoded
// by x264 and frames the x264 tool encoded, both reassembled from their chunks and read by ffprobe;
// the announcements around a share; and the thread's pause, continue and stop.
#include "ASSharer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AsBase.h"
#include "AsMgrData.h"
#include "AsTestKit.h"
#include "AsThreadDestopShare.h"
#include "MediaTools.h"
#include "PduWire.h"
#include "TestSupport.h"
#include "VideoPattern.h"
#include "VirtualVideoSource.h"

using namespace astest;
using rttest::CWireBytes;

namespace {

// Joins a real sharer to the attached fake session: m_data and m_a come from CAttachedSide, frames
// go in through Push on the test thread, and what leaves is read back from m_a's record of sent
// messages. Sending happens on the sharer's own thread, so a test has to wait before it looks at
// that record.
class ASSharerTest : public ::testing::Test, protected CAttachedSide {
protected:
    // The sharer gets the address of m_data, which lives in a base class and so is destroyed after
    // m_sharer.
    void SetUp() override { m_sharer.SetDataSource(&m_data); }
    // gtest calls this before the fixture's destructor, so m_sharer still exists here. The call is
    // static: it acts on state outside the fixture that would otherwise carry over to the next
    // test.
    void TearDown() override { IRecorderVideoSource::Destroy(0); }

    // Counts frames put together from their chunks, not messages, and recounts the whole record
    // since the session was set up on each call.
    size_t FramesSent() { return ChunkedFrames(m_a->Sent()).size(); }
    // The count is a lower bound. Tests that need an exact number compare again after the stop,
    // when the thread has had its chance to send too much.
    bool WaitForFrames(size_t aCount) {
        return WaitUntil([&] { return FramesSent() >= aCount; });
    }
    // The fixed 12 is bits per pixel, as I420 needs: a 1280x720 picture is 1280 * 720 * 12 / 8 =
    // 1382400 bytes. aEncoded tells the sharer that the bytes are already H.264 and must not go
    // through the encoder.
    void Push(std::string& aFrame, bool aEncoded, bool aKey, int aWidth = 1280, int aHeight = 720) {
        m_sharer.PushScreenData(aWidth, aHeight, 12, Bytes(aFrame), static_cast<int>(aFrame.size()), aEncoded, aKey);
    }
    // PushScreenData takes a pointer to non-const bytes, hence the non-const reference. The
    // pointer holds until the string is changed or destroyed.
    static unsigned char* Bytes(std::string& aText) { return reinterpret_cast<unsigned char*>(&aText[0]); }

    // ffprobe's frame count, size and key-frame marks of an Annex-B stream.
    struct CProbe {
        std::string m_text;
        // One character per frame in ffprobe's order, '1' for a key frame and '0' otherwise, so it
        // compares directly with the flag strings the tests build.
        std::string m_keys;
    };
    // The nw=1 option drops ffprobe's section wrappers and leaves plain name=value lines, which
    // the tests search for with the closing newline so that 6 can't match 60.
    CProbe Probe(std::string const& aStream) {
        std::string file = m_dir.Path() + "/share.264", info = m_dir.Path() + "/probe.txt";
        rttest::WriteFile(file, aStream);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns a CProbe.
        EXPECT_EQ(0, rttest::RunShell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=codec_name,width,height,nb_read_frames:frame=key_frame -of default=nw=1 " +
                                      file + " > " + info));
        CProbe probe;
        probe.m_text = rttest::ReadFile(info);
        // "key_frame=" is 10 characters long, so the digit stands at at + 10. Searching on from at
        // + 1 finds the next frame's line.
        for (size_t at = probe.m_text.find("key_frame="); at != std::string::npos;
             at = probe.m_text.find("key_frame=", at + 1))
            probe.m_keys += probe.m_text[at + 10];
        return probe;
    }

    rttest::CTempDir m_dir;
    CASSharer m_sharer;
};

TEST_F(ASSharerTest, RawFramesReachTheWireAsAStreamFfprobeReads) {
    if (!rttest::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe not installed (Debian package ffmpeg)";
    const int kFrames = 6;
    ASSERT_EQ(0, m_sharer.StartShareDeskTop(SHARE_MODE_DESKTOP));
    // The size is described after the start, so the announcements 119, 119 and 114 follow the 110
    // that the start sends.
    m_sharer.SetScreenInfo(1280, 720, 12);
    for (int i = 0; i < kFrames; ++i) {
        std::string frame = rttest::MakeI420Pattern(1280, 720, i);
        // The key argument is true for each raw frame, but the encoder decides what it produces.
        // The checks below therefore ask for agreement with ffprobe and for a key frame at the
        // front, not for six key frames.
        Push(frame, false, true);
    }
    // Waiting here keeps the second description behind the last chunk. Without it the closing four
    // messages could be mixed with frames still being sent.
    ASSERT_TRUE(WaitForFrames(kFrames));
    // A second description during the share announces the screen again.
    m_sharer.SetScreenInfo(1280, 720, 12);
    m_sharer.StopShareDeskTop();

    std::vector<rttest::CSentData> sent = m_a->Sent();
    std::vector<uint32_t> types = SentTypes(sent);
    // Four opening messages, at least one chunk for each of the 6 frames and four closing ones
    // make 14. A large frame may take several chunks, so this is a minimum; it also keeps the
    // iterator arithmetic and sent[3] below in range.
    ASSERT_GE(types.size(), 4u + kFrames + 4u);
    EXPECT_EQ((std::vector<uint32_t>{110, 119, 119, 114}), std::vector<uint32_t>(types.begin(), types.begin() + 4));
    // The second description gives 119, 119, 114 and the stop gives the final 110, so the closing
    // order differs from the opening one.
    EXPECT_EQ((std::vector<uint32_t>{119, 119, 114, 110}), std::vector<uint32_t>(types.end() - 4, types.end()));
    // The byte after the type tells the two 110 messages apart: 0 at the start of a share, 1 at
    // its end.
    EXPECT_EQ(std::string(CWireBytes().U32(110).U8(0).Sid(kA, VirtualIP(kA))), sent.front().m_bytes);
    EXPECT_EQ(std::string(CWireBytes().U32(110).U8(1).Sid(kA, VirtualIP(kA))), sent.back().m_bytes);
    EXPECT_EQ(std::string(CWireBytes().U32(114).I32(1).I32(12).I32(1280).I32(720).I32(30).Str("")), sent[3].m_bytes);

    std::vector<CChunkedFrame> frames = ChunkedFrames(sent);
    ASSERT_EQ(static_cast<size_t>(kFrames), frames.size());
    std::string stream, flags;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Sequence numbers must rise by one per frame without gaps. They are compared relative to
        // the first, so the starting value is left open.
        EXPECT_EQ(frames[0].m_sequence + i, frames[i].m_sequence);
        stream += frames[i].m_bytes;
        // 13 in the first chunk's flag marks a key frame; other values count as ordinary frames.
        flags += frames[i].m_flags[0] == 13 ? '1' : '0';
    }
    CProbe probe = Probe(stream);
    EXPECT_NE(std::string::npos, probe.m_text.find("codec_name=h264\n"));
    EXPECT_NE(std::string::npos, probe.m_text.find("width=1280\nheight=720\n"));
    EXPECT_NE(std::string::npos, probe.m_text.find("nb_read_frames=" + std::to_string(kFrames) + "\n"));
    // Comparing whole strings also checks the length, so the flags must match ffprobe frame by
    // frame with none missing or extra.
    EXPECT_EQ(flags, probe.m_keys);
    EXPECT_EQ('1', flags[0]);
}

TEST_F(ASSharerTest, EncodedFramesOfTheX264ToolPassUnchanged) {
    if (!rttest::HaveTool("ffprobe") || !rttest::HaveTool("x264")) GTEST_SKIP() << "ffprobe or x264 missing";
    const int kFrames = 8;
    std::string pictures;
    for (int i = 0; i < kFrames; ++i) pictures += rttest::MakeI420Pattern(640, 360, i);
    std::string input = m_dir.Path() + "/in.yuv", output = m_dir.Path() + "/tool.264";
    rttest::WriteFile(input, pictures);
    // A key frame comes at least every third picture, so 8 pictures hold both kinds. Without
    // B-frames the coded order is the picture order, which lets units and sent frames be compared
    // by index.
    ASSERT_EQ(0, rttest::RunShell("x264 --quiet --no-progress --demuxer raw --input-res 640x360 --fps 10 --threads 1"
                                  " --keyint 3 --min-keyint 3 --bframes 0 --muxer raw -o " +
                                  output + " " + input + " 2>/dev/null"));
    std::vector<std::string> units = rttest::SplitAccessUnits(rttest::ReadFile(output));
    // The loop below pushes one unit per frame, so the split has to give exactly one access unit
    // per picture.
    ASSERT_EQ(static_cast<size_t>(kFrames), units.size());

    ASSERT_EQ(0, m_sharer.StartShareDeskTop(SHARE_MODE_DESKTOP));
    std::string keys;
    for (std::string& unit : units) {
        bool key = false;
        // NAL type 5 is a slice of an IDR picture. The key mark is taken from the unit itself,
        // since parameter sets may stand before the slice.
        for (rttest::CNalUnit const& nal : rttest::SplitNalUnits(unit)) key = key || nal.Type() == 5;
        keys += key ? '1' : '0';
        // No SetScreenInfo is called in this test; the size travels with each push.
        Push(unit, true, key, 640, 360);
    }
    ASSERT_TRUE(WaitForFrames(kFrames));
    m_sharer.StopShareDeskTop();

    std::vector<CChunkedFrame> frames = ChunkedFrames(m_a->Sent());
    ASSERT_EQ(static_cast<size_t>(kFrames), frames.size());
    std::string stream, flags;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Byte equality shows that encoded frames are cut and reassembled without being encoded
        // again.
        EXPECT_EQ(units[i], frames[i].m_bytes) << "frame " << i;
        stream += frames[i].m_bytes;
        flags += frames[i].m_flags[0] == 13 ? '1' : '0';
    }
    EXPECT_EQ(keys, flags);
    CProbe probe = Probe(stream);
    EXPECT_NE(std::string::npos, probe.m_text.find("width=640\nheight=360\n"));
    EXPECT_NE(std::string::npos, probe.m_text.find("nb_read_frames=" + std::to_string(kFrames) + "\n"));
    EXPECT_EQ(keys, probe.m_keys);
}

TEST_F(ASSharerTest, RawFrameShorterThanAPictureSendsNoChunk) {
    ASSERT_EQ(0, m_sharer.StartShareDeskTop(SHARE_MODE_DESKTOP));
    m_sharer.SetScreenInfo(320, 240, 12);
    // 320 * 240 = 76800 bytes is the luma plane alone; a full I420 picture of this size needs
    // 115200.
    std::string shortFrame(320 * 240, 'y');
    Push(shortFrame, false, true, 320, 240);
    std::string frame = rttest::MakeI420Pattern(320, 240, 0);
    // The complete frame behind the short one gives the test something to wait for. If the short
    // one had been sent too, the count after the stop would be 2.
    Push(frame, false, true, 320, 240);
    ASSERT_TRUE(WaitForFrames(1));
    m_sharer.StopShareDeskTop();
    EXPECT_EQ(1u, FramesSent());
}

TEST_F(ASSharerTest, FramesWithoutASizeAreQueuedButDescribeNothing) {
    ASSERT_EQ(0, m_sharer.StartShareDeskTop(SHARE_MODE_DESKTOP));
    // The length is passed because the text starts with zero bytes, which would end a plain C
    // string at once. The byte 0x65 makes it an IDR slice: 0x65 & 0x1F = 5.
    std::string unit("\x00\x00\x00\x01\x65\x88", 6);
    Push(unit, true, true, 0, 720);
    ASSERT_TRUE(WaitForFrames(1));
    m_sharer.StopShareDeskTop();
    EXPECT_EQ(0, m_sharer.GetWidth());
    // One zero dimension is enough to suppress the description: the frame goes out as a single
    // 113, with no 119 or 114 between the two notices.
    EXPECT_EQ((std::vector<uint32_t>{110, 113, 110}), SentTypes(m_a->Sent()));
}

TEST_F(ASSharerTest, PausedShareSendsNothingAndStopsPromptly) {
    ASSERT_EQ(0, m_sharer.StartShareDeskTop(SHARE_MODE_DESKTOP));
    m_sharer.PauseShareDeskTop();
    EXPECT_EQ(CASSharer::STATE_PAUSED, m_sharer.GetState());
    std::string unit("\x00\x00\x00\x01\x65\x88", 6);
    Push(unit, true, true);
    // Nothing signals that a frame was held back, so the test can only give the thread time to
    // send it wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0u, FramesSent());
    auto before = std::chrono::steady_clock::now();
    // The thread is paused here, so the stop must wake it before it can end. The frame still
    // waiting is dropped and not sent on the way out.
    m_sharer.StopShareDeskTop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(0u, FramesSent());
    EXPECT_EQ(CASSharer::STATE_STOPPED, m_sharer.GetState());
}

TEST_F(ASSharerTest, ContinueResumesSending) {
    ASSERT_EQ(0, m_sharer.StartShareDeskTop(SHARE_MODE_DESKTOP));
    m_sharer.PauseShareDeskTop();
    std::string unit("\x00\x00\x00\x01\x65\x88", 6);
    // Pushed during the pause, so its arrival after the continue shows that a pause holds frames
    // back without losing them.
    Push(unit, true, true);
    m_sharer.ContinueShareDestop();
    EXPECT_EQ(CASSharer::STATE_SHARING, m_sharer.GetState());
    EXPECT_TRUE(WaitForFrames(1));
    // Continue while sharing changes nothing.
    m_sharer.ContinueShareDestop();
    EXPECT_EQ(CASSharer::STATE_SHARING, m_sharer.GetState());
    m_sharer.StopShareDeskTop();
}

// Lost wake-ups would freeze a round or make its stop hang.
TEST_F(ASSharerTest, HundredRoundsOfStartPauseContinueStop) {
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(0, m_sharer.StartShareDeskTop(SHARE_MODE_DESKTOP));
        m_sharer.PauseShareDeskTop();
        m_sharer.ContinueShareDestop();
        // Pausing again right after the continue makes the stop meet a thread that is paused or
        // still on its way between the two states.
        m_sharer.PauseShareDeskTop();
        auto before = std::chrono::steady_clock::now();
        m_sharer.StopShareDeskTop();
        // ASSERT ends the test at the first slow round, so a broken wake-up isn't repeated for the
        // remaining rounds.
        ASSERT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << "round " << round;
    }
}

TEST_F(ASSharerTest, ModesWithoutAKindStartNothing) {
    // 5 is a mode for which no kind exists: the start fails with 10001 and leaves GetKind null, so
    // callers must check the result before they use the kind.
    EXPECT_EQ(10001, m_sharer.StartShareDeskTop(static_cast<SHARE_MODE>(5)));
    EXPECT_EQ(nullptr, m_sharer.GetKind());
    // The same sharer serves the three modes in turn, after the failed start above, so neither a
    // failure nor a stop may leave state that blocks the next start.
    for (SHARE_MODE mode : {SHARE_MODE_APP, SHARE_MODE_CONF_APP, SHARE_MODE_DESKTOP}) {
        ASSERT_EQ(0, m_sharer.StartShareDeskTop(mode));
        ASSERT_NE(nullptr, m_sharer.GetKind());
        EXPECT_NE(nullptr, m_sharer.GetKind()->GetThread());
        m_sharer.StopShareDeskTop();
    }
}

// The session side drops its session on this thread while the sharer thread sends chunks: once
// Detach has returned, nothing more reaches that session.
TEST_F(ASSharerTest, DetachWhileTheSharerThreadSends) {
    ASSERT_EQ(0, m_sharer.StartShareDeskTop(SHARE_MODE_DESKTOP));
    std::string unit = std::string("\x00\x00\x00\x01\x65", 5) + std::string(20000, 'u');
    // Twenty frames are pushed but only two awaited, so Detach is likely to arrive while the
    // thread is still working through the rest.
    for (int i = 0; i < 20; ++i) Push(unit, true, true);
    ASSERT_TRUE(WaitForFrames(2));
    m_data.Detach(0);
    // The baseline is read after Detach has returned; any later growth is a send to a session
    // already given up.
    size_t calls = m_a->Sent().size();
    for (int i = 0; i < 5; ++i) Push(unit, true, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(calls, m_a->Sent().size());
    // A stop normally announces itself with 110. With the session gone, that message must not
    // reach it either.
    m_sharer.StopShareDeskTop();
    EXPECT_EQ(calls, m_a->Sent().size());
}

TEST(ASSharerProcessIds, TypeZeroKeepsTheFirstTypeOneTheList) {
    CASSharer sharer;
    unsigned ids[] = {7, 8, 9};
    sharer.SetProcessID(WND_HANDLE_ONE, ids, 3);
    EXPECT_EQ(7, sharer.GetProcessId());
    sharer.SetProcessID(WND_HANDLE_LIST, ids, 3);
    EXPECT_EQ((std::vector<unsigned>{7, 8, 9}), sharer.GetProcessIds());
    // A null pointer empties the list whatever the count says; the 3 must not lead to a read.
    sharer.SetProcessID(WND_HANDLE_LIST, nullptr, 3);
    EXPECT_TRUE(sharer.GetProcessIds().empty());
    sharer.SetProcessID(WND_HANDLE_ONE, nullptr, 0);
    // -1 stands for no process, also after an earlier call had set one.
    EXPECT_EQ(-1, sharer.GetProcessId());
}

TEST(AsBaseImageSize, RowsRoundUpToWords) {
    // A row of 3 pixels at 8 bits is 3 bytes and is padded to 4, so three rows take 12.
    EXPECT_EQ(4u * 3, CAsBase::ImageSize(3, 3, 8));
    // A row of 1280 * 3 = 3840 bytes is already a multiple of 4 and gets no padding.
    EXPECT_EQ(1280u * 720 * 3, CAsBase::ImageSize(1280, 720, 24));
    EXPECT_EQ(0u, CAsBase::ImageSize(0, 720, 24));
}

}  // namespace
