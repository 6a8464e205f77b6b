// The video component on a fake video session: the send path's flags and wrapping, this user's
// channel and size notice (golden bytes), the receive path's dispatch, the key-frame window, when
// the encoder is set up again, and frames that must not reach the encoder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CaptureChannel.h"
#include "OrvoAVCMediaDataPdu.h"
#include "OrvoAVCVideoPdu.h"
#include "PduWire.h"
#include "IVideoComponent.h"
#include "VideoManagerKit.h"
#include "VideoPattern.h"
#include "VideoSvcLevel.h"

using namespace videotest;

namespace {

// A video manager runs here on a fake session, and the bytes it sends and the events its sink
// records are checked against values built by hand. The order is fixed: attach, pump the bus so
// that the enrolment is answered, then hand in the own channel, since size notices need both.
// Outgoing frames are turned into packets that tests wait for and place by RTP timestamp, while
// incoming messages go straight in and are judged by events and log lines. Size notices go to one
// channel of their own, and counting them tells how often the encoder was set up. Time moves only
// on a fake clock, except where real threads are being watched.
const unsigned kAllChannel = 0x0F000001;

// Gives a 12-byte RTP header and the payload. 0x80 is version 2 without padding, extension or
// contributing sources; 0x62 is payload type 98 with the marker clear. Sequence 7 becomes 00 07,
// the timestamp stays 0, and WithSsrc overwrites the last four header bytes.
std::string Rtp(uint16_t aSequence, uint32_t aSsrc, std::string const& aPayload) {
    // The casts are required: a braced list refuses to narrow an integer to char.
    std::string packet = {'\x80', '\x62', static_cast<char>(aSequence >> 8), static_cast<char>(aSequence), 0, 0, 0, 0};
    packet += std::string(4, '\0');
    packet += aPayload;
    return WithSsrc(packet, aSsrc);
}

// A landed message's bytes, for messages whose content the component never reads.
template <class Pdu>
std::string Encoded(Pdu const& aPdu) {
    CRtMessageBlock block(static_cast<unsigned>(aPdu.GetLength()));
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
    // string cannot do.
    EXPECT_EQ(0, aPdu.Encode(block));
    // The bytes are copied out before the chain is destroyed; the other way round there would be
    // nothing left to read.
    std::string bytes = block.FlattenChained();
    block.DestroyChained();
    return bytes;
}

// The size notice as the written format lays it out.
std::string SizeNotice(unsigned aSizeIndex, unsigned aFps, unsigned aClassByte) {
    // Laid out field by field and not through the message class's own Encode, so a change in that
    // encoder shows up as a mismatch.
    return rttest::CWireBytes()
        .U8(32)
        .Sid(kOwnNode)
        .Sid(kOwnChannel)
        .U32(0)           // bit rate
        .U8(aSizeIndex)   // size index
        .U8(aFps)         // frame rate
        .U8(0)            // type
        .U16(0)
        .U8(0).U8(0).U8(0).U8(aClassByte)
        .U8(0)            // variable bit rate
        .U16(0xFFFF);
}

// Packets and notices share one list, so they are split by destination. The order of sending is
// kept, which makes back() the latest message to that destination.
std::vector<rttest::CSentData> SentTo(rttest::CFakeSession& aSession, unsigned aDest) {
    std::vector<rttest::CSentData> out;
    for (rttest::CSentData const& sent : aSession.Sent())
        if (sent.m_dest == aDest) out.push_back(sent);
    return out;
}

}  // namespace

// One packet must leave twice: raw through the RTP call, and behind a 0x0e byte through the data
// call. Both copies carry the flag of the packet's priority, and the flags do not rise with the
// priority: 9, 6, 10, 7, 8.
TEST_F(VideoManagerFixture, EveryPacketLeavesRawAndWrappedToTheOwnChannelWithItsPriorityFlag) {
    EnrolWithOwnChannel();
    struct {
        SCALABILITY_PRIORITY priority;
        unsigned flag;
    } const cases[] = {{SCALABILITY_PRIORITY_DISCARDABLE, 9}, {SCALABILITY_PRIORITY_LOW, 6},
                       {SCALABILITY_PRIORITY_MEDIUM, 10},     {SCALABILITY_PRIORITY_HIGH, 7},
                       {SCALABILITY_PRIORITY_SLICE, 8}};
    for (auto const& c : cases) {
        m_pSession->ClearSent();
        // SSRC 100 is a dummy that has to be replaced by the own channel's id before sending.
        std::string packet = Rtp(7, 100, "\x65payload");
        m_manager.SendVideoRtpPacket(packet.data(), static_cast<int>(packet.size()), c.priority);
        std::string expected = WithSsrc(packet, kOwnChannel);
        // Checks the helper itself: bytes 8 to 11 hold the SSRC, and the id's high byte 0x01 must
        // come first. A low byte here would make the comparisons below agree on a wrong order.
        ASSERT_EQ(0x01u, static_cast<unsigned char>(expected[8]));  // big-endian
        std::vector<rttest::CSentData> raw = m_pSession->RtpSent(), wrapped = m_pSession->Sent();
        ASSERT_EQ(1u, raw.size()) << c.priority;
        ASSERT_EQ(1u, wrapped.size()) << c.priority;
        EXPECT_EQ(expected, raw[0].m_bytes);
        EXPECT_EQ(std::string("\x0e") + expected, wrapped[0].m_bytes);
        for (rttest::CSentData const* sent : {&raw[0], &wrapped[0]}) {
            EXPECT_EQ(kOwnChannel, sent->m_dest.GetBuffer()) << c.priority;
            EXPECT_EQ(DATA_PRIORITY_NORMAL, sent->m_priority) << c.priority;
            EXPECT_EQ(c.flag, sent->m_flag) << c.priority;
        }
    }
    // A packet without a whole RTP header has no SSRC to set.
    m_pSession->ClearSent();
    m_manager.SendVideoRtpPacket("\x80\x62\x00\x01", 4, SCALABILITY_PRIORITY_LOW);
    EXPECT_TRUE(m_pSession->RtpSent().empty());
    EXPECT_TRUE(m_pSession->Sent().empty());
}

TEST_F(VideoManagerFixture, OwnChannelIsAnnouncedAfterEnrolmentWithTheLevelOfTheSize) {
    struct {
        int width, height, level;
    } const cases[] = {{0, 0, 1}, {640, 480, 13}, {1280, 720, 7}, {320, 240, 16}};
    for (auto const& c : cases) {
        // Every size needs a fresh enrolment, as that is what triggers the announcement. The
        // manager is declared last and therefore destroyed first, while the sink and session it
        // points to still exist.
        rttest::CFakeSessionBus bus;
        rttest::CFakeSession* session = bus.AddSession(CSessionKey(kVideoSessionType, 1), COrvoSID(kOwnNode));
        rttest::CVideoSinkRecorder sink;
        CVideoManager manager;
        manager.SetSink(&sink);
        COrvoRosterInfo self;
        self.SetNodeId(COrvoSID(0x01000900));  // replaced by the id the enrolment gives
        manager.SetUserInfo(self);
        // The size must be known before attaching, because the announcement made on enrolment
        // already carries its level.
        manager.InitializeMyVideo(c.width, c.height, 15);
        ASSERT_EQ(0, manager.Attach(session));
        // Attach only starts the enrolment; the answer arrives with Pump, and nothing may be
        // announced before it.
        EXPECT_TRUE(session->ChannelChanges().empty());
        bus.Pump();
        std::vector<CUpdateChannel> changes = session->ChannelChanges();
        ASSERT_EQ(1u, changes.size()) << c.width;
        COrvoChannel const& channel = changes[0].GetChannel();
        EXPECT_EQ(UPDATE_TYPE_ADD, changes[0].GetUpdateType());
        EXPECT_EQ(kOwnNode, channel.GetOwnerId().GetBuffer());
        // The channel is asked for with id 0. IsLocalId below nevertheless accepts kOwnChannel,
        // although the test never hands in an add for it.
        EXPECT_EQ(0u, channel.GetChannelId().GetBuffer());
        EXPECT_EQ(5, channel.GetType());
        EXPECT_EQ(std::string("\x01"), channel.GetName());
        // The level sits in the top byte: 640 x 480 is level 13, so the field reads 0x0D000000.
        EXPECT_EQ(static_cast<unsigned>(c.level) << 24, channel.GetReserved()) << c.width << "x" << c.height;
        EXPECT_EQ(1u, sink.Count(CEvent::ENROLL_COMPLETED));
        EXPECT_TRUE(manager.IsLocalId(kOwnChannel));
    }
}

// Size and bit rate count together: 1280 x 720 gives 4 at 2621440, while the announcement test
// expects 7 for that size. 160 x 120 and 1920 x 1200 both give 1.
TEST(VideoSvcLevel, LevelOfASizeAndBitRate) {
    struct {
        int width, height, bitrate, level;
    } const cases[] = {{1920, 1080, 3200000, 3}, {640, 480, 0, 13},     {1920, 1200, 1000000, 1},
                       {160, 120, 0, 1},         {1280, 720, 2621440, 4}, {176, 144, 0, 18}};
    for (auto const& c : cases)
        EXPECT_EQ(c.level, VideoSvcLevel::GetVideoSvcLevel(c.width, c.height, c.bitrate)) << c.width << "x" << c.height;
}

TEST_F(VideoManagerFixture, SizeNoticeCarriesSizeIndexAndClassByte) {
    EnrolWithOwnChannel();
    struct {
        int width, height, fps;
        int result;
        unsigned sizeIndex, classByte;
    } const cases[] = {
        {1280, 720, 15, 0, 8, 8},   // 921600 pixels: class 7
        {640, 480, 25, 0, 4, 4},    // 307200 exactly
        {176, 144, 15, 0, 1, 1},    // 25344
        {1920, 1080, 30, 0, 12, 12},
        {800, 600, 15, 10001, 0, 0},  // not in the size table
        {0, 0, 15, 10001, 0, 0},
    };
    for (auto const& c : cases) {
        m_pSession->ClearSent();
        // Initialising sends the notice by itself, so the good rows never call NotifySize.
        m_manager.InitializeMyVideo(c.width, c.height, c.fps);
        std::vector<rttest::CSentData> notices = SentTo(*m_pSession, kAllChannel);
        if (c.result != 0) {
            EXPECT_TRUE(notices.empty()) << c.width << "x" << c.height;
            // The refused rows ask again directly, because only NotifySize hands the error code
            // back.
            EXPECT_EQ(c.result, m_manager.NotifySize());
            // Without a notice, the notices[0] below would read past the end of an empty vector.
            continue;
        }
        ASSERT_EQ(1u, notices.size()) << c.width << "x" << c.height;
        EXPECT_EQ(SizeNotice(c.sizeIndex, c.fps, c.classByte), notices[0].m_bytes) << c.width << "x" << c.height;
        EXPECT_EQ(kAvControlFlag, notices[0].m_flag);
        EXPECT_EQ(DATA_PRIORITY_NORMAL, notices[0].m_priority);
    }
}

TEST_F(VideoManagerFixture, RefusedSendsAreLoggedAndNotRetried) {
    EnrolWithOwnChannel();
    m_manager.InitializeMyVideo(640, 480, 15);
    // Set only after InitializeMyVideo, so that its notice is accepted and the two later sends are
    // refused.
    m_pSession->m_sendDataResult = 10014;
    // The session's own code 10014 is not passed on; the caller gets the general 10001.
    EXPECT_EQ(10001, m_manager.NotifySize());
    std::string packet = Rtp(3, 100, "\x65x");
    m_manager.SendVideoRtpPacket(packet.data(), static_cast<int>(packet.size()), SCALABILITY_PRIORITY_LOW);
    // The raw copy goes through a different session call and still leaves when the wrapped one is
    // refused.
    EXPECT_EQ(1u, m_pSession->RtpSent().size());
    // The notice of InitializeMyVideo went out; the refused notice and packet were tried once each.
    EXPECT_EQ(3u, m_pSession->CountCalls("SendData"));
    // The fake session lists only accepted messages here, hence one entry against three calls.
    EXPECT_EQ(1u, m_pSession->Sent().size());
    std::string log = m_log.Text();
    EXPECT_NE(std::string::npos, log.find("NotifySize, send pdu failed."));
    EXPECT_NE(std::string::npos, log.find("SendComponentData, send data failed."));
}

TEST_F(VideoManagerFixture, NoSizeNoticeWithoutSessionOrOwnChannel) {
    m_manager.InitializeMyVideo(640, 480, 15);
    EXPECT_EQ(10001, m_manager.NotifySize());  // no session
    Enrol();
    // Drops anything enrolment sent, so that the empty check speaks only of the notice.
    m_pSession->ClearSent();
    m_manager.InitializeMyVideo(1280, 720, 15);  // own channel not known yet
    EXPECT_TRUE(m_pSession->Sent().empty());
}

TEST_F(VideoManagerFixture, ReceivedMessagesAreHandledByType) {
    EnrolWithOwnChannel();
    CVideoParamFields size13;
    // Index 12 is 1920 x 1080 in the notice test, so 13 is one past it; the receiver then reports
    // 176 x 144 and does not reject the message.
    size13.wSizeIndex = 13;
    CVideoParamFields size8;
    size8.wSizeIndex = 8;
    struct {
        char const* name;
        std::string bytes;
        CEvent::EKind event;  // ENROLL_COMPLETED: none
        unsigned long first, second;
        long third;
        char const* log;
    } const cases[] = {
        {"param", Encoded(COrvoAVCPduVideoParam(COrvoSID(kRemoteNode), COrvoSID(kRemoteChannel), 1, 0, size8)),
         CEvent::RESOLUTION_CHANGED, kRemoteChannel, 1280, 720, "HandleVideoParam, [size]: 8"},
        {"param beyond the table",
         Encoded(COrvoAVCPduVideoParam(COrvoSID(kRemoteNode), COrvoSID(kRemoteChannel), 1, 0, size13)),
         CEvent::RESOLUTION_CHANGED, kRemoteChannel, 176, 144, nullptr},
        {"param with get flag", Encoded(COrvoAVCPduVideoParam(COrvoSID(kRemoteNode), COrvoSID(kRemoteChannel), 0, 1, size8)),
         CEvent::ENROLL_COMPLETED, 0, 0, 0, nullptr},
        {"control of the own channel", Encoded(COrvoAVCPduVideoCtrlIndication(COrvoSID(kOwnChannel), 7)), CEvent::PTZ,
         kOwnChannel, 7, 0, "HandleVideoCtrlIndication"},
        {"control of another channel", Encoded(COrvoAVCPduVideoCtrlIndication(COrvoSID(kRemoteChannel), 7)),
         CEvent::ENROLL_COMPLETED, 0, 0, 0, nullptr},
        {"filter parameters", Encoded(COrvoAVCPduVideoFilterParam()), CEvent::ENROLL_COMPLETED, 0, 0, 0, nullptr},
        {"unknown type", std::string("\x63\x01\x02", 3), CEvent::ENROLL_COMPLETED, 0, 0, 0, "type(99) not support."},
        {"undecodable", std::string("\x19\x01", 2), CEvent::ENROLL_COMPLETED, 0, 0, 0, "DecodePDU() fail. Len:2. Flag:1"},
    };
    // The sink is cleared for each message, so exactly one event, or none, belongs to the row.
    // ENROLL_COMPLETED can mark "none" because no received message raises it.
    for (auto const& c : cases) {
        m_sink.Clear();
        Receive(c.bytes);
        std::vector<CEvent> events = m_sink.Events();
        if (c.event == CEvent::ENROLL_COMPLETED) {
            EXPECT_TRUE(events.empty()) << c.name;
        } else {
            ASSERT_EQ(1u, events.size()) << c.name;
            EXPECT_EQ(c.event, events[0].m_Kind) << c.name;
            EXPECT_EQ(c.first, events[0].m_nFirst) << c.name;
            EXPECT_EQ(c.second, events[0].m_nSecond) << c.name;
            EXPECT_EQ(c.third, events[0].m_nThird) << c.name;
        }
    }
    // The log is read once after all rows; that works because the expected lines differ from row
    // to row.
    std::string log = m_log.Text();
    for (auto const& c : cases)
        if (c.log) EXPECT_NE(std::string::npos, log.find(c.log)) << c.name;
}

// These messages decode properly but have no effect. Two log texts must be absent: the one for
// unknown types and the one for failed decoding, which keeps a dropped type apart from a rejected
// one.
TEST_F(VideoManagerFixture, QuietTypesAreDroppedWithoutAWord) {
    EnrolWithOwnChannel();
    m_sink.Clear();
    std::vector<std::string> quiet = {Encoded(COrvoAVCPduSubScribe()), Encoded(COrvoAVCPduVideoLoop()),
                                      Encoded(COrvoAVCPduVideoH323Indication()),
                                      Encoded(COrvoAVCPduVideoSyncIndication()), Encoded(COrvoAVCPduVideoBanner())};
    for (std::string const& bytes : quiet) {
        // An empty message would make the checks below pass without testing a type.
        ASSERT_FALSE(bytes.empty());
        Receive(bytes);
    }
    EXPECT_TRUE(m_sink.Events().empty());
    std::string log = m_log.Text();
    EXPECT_EQ(std::string::npos, log.find("not support")) << log;
    EXPECT_EQ(std::string::npos, log.find("DecodePDU() fail"));
}

TEST_F(VideoManagerFixture, VideoPayloadsAreFiledOnlyWithAWholeHeader) {
    EnrolWithOwnChannel();
    // No decoder thread is open: a filed packet is logged as unplaceable.
    struct {
        size_t payload;
        bool filed;
    } const cases[] = {{0, false}, {1, false}, {11, false}, {12, true}};
    for (auto const& c : cases) {
        // A capture per row keeps a line written for one length from counting for the next.
        rttest::CLogCapture log;
        std::string rtp = Rtp(1, kRemoteChannel, "").substr(0, 12) + "\x65\x88";
        // The leading 0x0e is the message type and is not counted in the payload length. With 11
        // bytes the header is one short and the packet is ignored; with 12 it is whole and gets
        // filed, even with nothing behind the header.
        Receive("\x0e" + rtp.substr(0, c.payload));
        EXPECT_EQ(c.filed, log.Text().find("Unable to Instert the packet") != std::string::npos) << c.payload;
    }
}

TEST_F(VideoManagerFixture, RawFramesNeedASizeAndAWholePicture) {
    EnrolWithOwnChannel();
    m_manager.InitializeMyVideo(176, 144, 15);
    m_pSession->ClearSent();
    std::string picture = rttest::MakeI420Pattern(176, 144, 0);
    auto data = reinterpret_cast<const unsigned char*>(picture.data());
    // A whole picture is 176 x 144 x 3 / 2 = 38016 bytes, so the first row offers 38015. In the
    // last row 65536 x 65536 is 2^32, which is 0 in 32-bit arithmetic: a check done in 32 bits
    // would accept any length.
    int whole = static_cast<int>(picture.size());
    struct {
        char const* name;
        const unsigned char* data;
        int length, width, height;
    } const cases[] = {
        {"one byte short", data, whole - 1, 176, 144},
        {"no width", data, whole, 0, 144},
        {"negative height", data, whole, 176, -144},
        {"no data", nullptr, whole, 176, 144},
        {"size beyond 32 bits", data, whole, 65536, 65536},
    };
    for (auto const& c : cases) m_manager.SendMyVideoData(c.data, c.length, false, c.width, c.height, false);
    // None set the encoder up (no size notice) or was encoded: the next whole frame is the first.
    EXPECT_TRUE(m_pSession->Sent().empty());
    m_manager.SendMyVideoData(data, whole, false, 176, 144, false);
    std::vector<rttest::CSentData> sent = WaitForFramesOf(*m_pSession, 1, 15);
    ASSERT_FALSE(sent.empty());
    // The first encoded frame is stamped 90000 / 15 = 6000 past the initial value. Had one of the
    // bad frames been encoded, this one would stand at 12000 or more.
    EXPECT_EQ(uint32_t(CaptureChannel::INITIAL_TIMESTAMP + 90000 / 15), TimestampOf(sent.back().m_bytes));
    // The single notice comes from the good frame setting the encoder up.
    EXPECT_EQ(1u, SentTo(*m_pSession, kAllChannel).size());
    std::string log = m_log.Text();
    EXPECT_NE(std::string::npos, log.find("frame dropped, length=" + std::to_string(whole - 1)));
}

namespace {

// Frames of one picture (no scene cuts), one every aStepMs on the fake clock from now; returns the
// indexes of the frames that left as key frames, read from the packets' timestamps.
class OwnVideoFixture : public VideoManagerFixture {
protected:
    // At 15 frames a second one frame is 6000 timestamp ticks, the step by which KeyFrames turns
    // timestamps into indexes.
    static const int kWidth = 176, kHeight = 144, kFps = 15;

    // InitializeMyVideo already sends one notice, so tests compare with an earlier Notices() and
    // not with 0.
    void SetUp() override {
        EnrolWithOwnChannel();
        m_manager.InitializeMyVideo(kWidth, kHeight, kFps);
        m_picture = rttest::MakeI420Pattern(kWidth, kHeight, 0);
    }
    // Each call also raises m_frames, the number of frames AllPackets waits for. A test that hands
    // in a frame which is not encoded must take it off again, or the wait expects a frame that
    // never leaves.
    void Frame(bool aKey = false, int aWidth = kWidth, int aHeight = kHeight, bool aEncoded = false) {
        std::string picture = aWidth == kWidth && aHeight == kHeight ? m_picture
                                                                     : rttest::MakeI420Pattern(aWidth, aHeight, 0);
        // A start code and the beginning of an H.264 key picture (0x65) stand in for encoded
        // input. The explicit length 8 is needed, as the text starts with a zero byte and would
        // otherwise end up empty.
        if (aEncoded) picture = std::string("\0\0\0\x01\x65\x88\x84\x00", 8);
        m_manager.SendMyVideoData(reinterpret_cast<const unsigned char*>(picture.data()),
                                  static_cast<int>(picture.size()), aKey, aWidth, aHeight, aEncoded);
        ++m_frames;
    }
    // Every packet of the frames handed in so far, once the last one's marker is out.
    std::vector<rttest::CSentData> AllPackets() {
        return WaitForFramesOf(*m_pSession, m_frames, kFps);
    }
    // The first frame is stamped one step past the initial value, hence the final minus 1: a
    // distance of 36000 is 6 steps, so index 5. A key picture split over several packets still
    // counts once, because the indexes go into a set.
    std::set<int> KeyFrames() {
        std::set<int> keys;
        for (rttest::CSentData const& sent : AllPackets())
            if (OpensKeyFrame(sent.m_bytes))
                keys.insert(static_cast<int>((TimestampOf(sent.m_bytes) - CaptureChannel::INITIAL_TIMESTAMP) /
                                             (90000 / kFps)) - 1);
        return keys;
    }
    // Serves as a counter of encoder set-ups, since each one sends a notice.
    size_t Notices() { return SentTo(*m_pSession, kAllChannel).size(); }

    std::string m_picture;
    // Frames expected to come out encoded, not simply the number handed in.
    uint32_t m_frames = 0;
};

}  // namespace

TEST_F(OwnVideoFixture, KeyFramesAreForcedEverySecondForTenSecondsAfterOpening) {
    m_manager.OpenMyVideo();
    EXPECT_EQ(1u, m_sink.Count(CEvent::FORCE_KEY_FRAME));
    // Frame i is handed in at i x 250 ms. Frame 4 comes exactly 1000 ms after the first forced
    // one, which is not yet more than a second, so frame 5 is forced. Frame 40 would be next at
    // 10000 ms, but the window has closed by then.
    for (int i = 0; i < 48; ++i) {
        // Frame 44 falls at 11000 ms, so only the caller's own request can make it a key frame.
        Frame(i == 44);  // the caller's own key frame, outside the window
        m_clock.Advance(CRtTimeValue(0, 250000));
    }
    // Forced more than 1000 ms after the previous one (0, 1250, 2500 ... 8750 ms), none from 10 s on.
    EXPECT_EQ((std::set<int>{0, 5, 10, 15, 20, 25, 30, 35, 44}), KeyFrames());
}

TEST_F(OwnVideoFixture, EncoderIsSetUpAgainOnResetSizeAndInputKind) {
    // Each set-up sends the size notice; its size index says which size the encoder took.
    struct {
        char const* name;
        std::function<void()> step;
        size_t notices;
    } const steps[] = {
        {"first frame after initialising", [this] { Frame(); }, 1},
        {"same size", [this] { Frame(); }, 0},
        {"first frame after opening", [this] { m_manager.OpenMyVideo(); Frame(); }, 1},
        {"new size", [this] { Frame(false, 320, 240); }, 1},
        {"new size again", [this] { Frame(false, 320, 240); }, 0},
        {"encoded input", [this] { Frame(false, 320, 240, true); }, 1},
        {"encoded again", [this] { Frame(false, 320, 240, true); }, 0},
        {"raw again", [this] { Frame(false, 320, 240); }, 1},
    };
    size_t before = Notices();  // the one of InitializeMyVideo
    // The steps build on each other: "same size" means the size of the step before, so they cannot
    // be reordered or run singly.
    for (auto const& s : steps) {
        s.step();
        EXPECT_EQ(before + s.notices, Notices()) << s.name;
        // The baseline moves on after each step, so one failing step does not make the later ones
        // fail too.
        before = Notices();
    }
    std::vector<rttest::CSentData> notices = SentTo(*m_pSession, kAllChannel);
    EXPECT_EQ(SizeNotice(2, kFps, 2), notices.back().m_bytes);  // 320 x 240
}

TEST_F(OwnVideoFixture, FramesAfterClosingAreIgnoredUntilReopened) {
    Frame();
    m_manager.CloseMyVideo();
    Frame();
    Frame();
    // Both frames were handed in while closed. Taking them off leaves 1, the number really encoded
    // so far.
    m_frames -= 2;  // never encoded
    m_manager.OpenMyVideo();
    Frame();
    m_manager.CloseMyVideo();
    Frame();
    --m_frames;
    // Initialising ends the closed state as well, without a call to OpenMyVideo.
    m_manager.InitializeMyVideo(kWidth, kHeight, kFps);
    Frame();
    // Three frames encoded, numbered on without gaps; each reopening sets the encoder up (key frame).
    EXPECT_EQ((std::set<int>{0, 1, 2}), KeyFrames());
}

TEST_F(OwnVideoFixture, SizeChangeStoresTheSizeAndNotifiesIt) {
    Frame();
    size_t before = Notices();
    m_manager.EXchange(kWidth, kHeight);  // unchanged
    EXPECT_EQ(before, Notices());
    // The notice goes out at once, before any frame of the new size arrives.
    m_manager.EXchange(1280, 720);
    ASSERT_EQ(before + 1, Notices());
    EXPECT_EQ(SizeNotice(8, kFps, 8), SentTo(*m_pSession, kAllChannel).back().m_bytes);
    Frame(false, 1280, 720);  // the encoder already has that size
    EXPECT_EQ(before + 1, Notices());
}

TEST_F(VideoManagerFixture, AttachingNoSessionAnswers10005AndTouchesNothing) {
    EXPECT_EQ(10005, m_manager.Attach(nullptr));
    EXPECT_EQ(CVideoManager::STATE_NONE, m_manager.GetEnrollState());
    // RunTimers answers how many times a timer fired; 0 means that the failed attach started none.
    EXPECT_EQ(0, RunTimers(500, 3));
    EXPECT_EQ(10001, m_manager.NotifySize());
    // The answer is 0 here, and it is the log line that tells of the failure.
    EXPECT_EQ(0, m_manager.CreateLocalChannel(0));
    EXPECT_NE(std::string::npos, m_log.Text().find("add a channnel failed."));
}

TEST_F(VideoManagerFixture, FailedEnrolmentDetachesAndALaterAttachWorks) {
    size_t threads = ThreadCount();
    m_pSession->m_enrollResult = 10003;
    m_manager.SetSink(&m_sink);
    // Attach succeeds even so, because the refusal only arrives with the enrolment answer during
    // Pump.
    ASSERT_EQ(0, m_manager.Attach(m_pSession));
    m_bus.Pump();
    EXPECT_EQ(CVideoManager::STATE_NONE, m_manager.GetEnrollState());
    std::vector<std::string> calls = m_pSession->Calls();
    // Fatal, because the comparison below takes the first four calls and would run past the end of
    // a shorter list.
    ASSERT_GE(calls.size(), 4u);
    // The second OpenWith follows the detach and leaves the session without a sink, so it cannot
    // call back into a manager that gave it up.
    EXPECT_EQ((std::vector<std::string>{"OpenWith", "Enroll", "Detach", "OpenWith"}),
              std::vector<std::string>(calls.begin(), calls.begin() + 4));
    EXPECT_EQ(nullptr, m_pSession->m_pSink);
    EXPECT_EQ(0u, m_sink.Count(CEvent::ENROLL_COMPLETED));
    // The refused enrolment must end the threads that attaching started, back to the count taken
    // before it.
    EXPECT_TRUE(ThreadCountFallsTo(threads));

    m_pSession->m_enrollResult = 0;
    ASSERT_EQ(0, m_manager.Attach(m_pSession));
    m_bus.Pump();
    EXPECT_EQ(CVideoManager::STATE_ENROLLED, m_manager.GetEnrollState());
    EXPECT_EQ(1u, m_sink.Count(CEvent::ENROLL_COMPLETED));
    Change(OwnChannel(), UPDATE_TYPE_ADD);
    m_manager.InitializeMyVideo(176, 144, 15);
    std::string picture = rttest::MakeI420Pattern(176, 144, 0);
    m_manager.SendMyVideoData(reinterpret_cast<const unsigned char*>(picture.data()), static_cast<int>(picture.size()),
                              false, 176, 144, false);
    // A packet getting out shows that sending works again on the same manager and session, not
    // just that the state reads enrolled.
    EXPECT_FALSE(WaitForRtp([](std::vector<rttest::CSentData> const& aSent) { return !aSent.empty(); }).empty());
}

TEST_F(VideoManagerFixture, TimerRunsFromAttachUntilTheSessionDetaches) {
    Enrol();
    EXPECT_EQ(4, RunTimers(500, 4));
    m_manager.Detach(0);
    EXPECT_EQ(2, RunTimers(500, 2));  // a detach by the component keeps it
    ASSERT_EQ(0, m_manager.Attach(m_pSession));
    m_bus.Pump();
    // A second timer started by attaching again would make this 4.
    EXPECT_EQ(2, RunTimers(500, 2));  // still one timer
    // This time the session ends the connection, and that stops the timer which the component's
    // own Detach left running.
    m_manager.OnDetach(5);
    EXPECT_EQ(0, RunTimers(500, 4));
    EXPECT_EQ(CVideoManager::STATE_NONE, m_manager.GetEnrollState());
    EXPECT_NE(std::string::npos, m_log.Text().find("CVideoManager::OnDetach , reason = 5"));
}

TEST_F(VideoManagerFixture, DetachWaitsForThePacketInFlightAndNothingIsSentAfterIt) {
    EnrolWithOwnChannel();
    m_manager.InitializeMyVideo(320, 240, 15);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    // A camera thread that keeps handing frames in while the main thread detaches.
    std::thread camera([&] {
        // The limit of 2000 frames ends the thread even if stop is never set.
        for (int i = 0; !stop && i < 2000; ++i) {
            std::string picture = rttest::MakeI420Pattern(320, 240, i);
            m_manager.SendMyVideoData(reinterpret_cast<const unsigned char*>(picture.data()),
                                      static_cast<int>(picture.size()), i % 10 == 0, 320, 240, false);
            ++frames;
        }
    });
    // Waiting for 20 packets makes sure that the detach falls into running traffic and not before
    // the first frame.
    WaitForRtp([](std::vector<rttest::CSentData> const& aSent) { return aSent.size() >= 20; });
    m_manager.Detach(0);
    // Counted as soon as Detach returns: a packet still in flight then would raise the later
    // count.
    size_t sentAtDetach = m_pSession->RtpSent().size();
    // The camera keeps handing in frames for these 200 ms, which gives a late send the time to
    // show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    // The thread must be joined before the function ends, as destroying a running std::thread
    // terminates the program. For that reason no fatal assertion may stand between its start and
    // this line.
    camera.join();
    EXPECT_GE(sentAtDetach, 20u);
    EXPECT_EQ(0u, m_pSession->SendsAfterDetach());
    EXPECT_EQ(sentAtDetach, m_pSession->RtpSent().size());
}

TEST_F(VideoManagerFixture, DetachLeavesNoThreadAndReopeningWithNewSizesLeaksNothing) {
    // Taken before enrolment, so that it includes none of the component's threads.
    size_t threads = ThreadCount();
    EnrolWithOwnChannel();
    Change(Camera(kRemoteChannel), UPDATE_TYPE_ADD);
    m_manager.OpenVideo(kRemoteNode);
    // Opening the remote video has to raise the count, or the fall checked later would prove
    // nothing.
    EXPECT_GT(ThreadCount(), threads);
    struct {
        int width, height;
    } const sizes[] = {{176, 144}, {320, 240}, {352, 288}, {640, 480}};
    for (int round = 0; round < 20; ++round) {
        auto size = sizes[round % 4];
        // Reopening makes the next frame set the encoder up again. Over 20 rounds each of the four
        // sizes comes up five times, always after a different one.
        m_manager.OpenMyVideo();
        std::string picture = rttest::MakeI420Pattern(size.width, size.height, round);
        m_manager.SendMyVideoData(reinterpret_cast<const unsigned char*>(picture.data()),
                                  static_cast<int>(picture.size()), false, size.width, size.height, false);
    }
    m_manager.Detach(0);
    EXPECT_TRUE(ThreadCountFallsTo(threads));
    // Nothing is encoded any more.
    size_t sent = m_pSession->RtpSent().size();
    m_manager.OpenMyVideo();
    // The temporary picture lives until the end of this statement, long enough for the call
    // itself. Its length is given as 176 x 144 x 3 / 2 = 38016 bytes.
    m_manager.SendMyVideoData(reinterpret_cast<const unsigned char*>(rttest::MakeI420Pattern(176, 144, 0).data()),
                              176 * 144 * 3 / 2, false, 176, 144, false);
    EXPECT_EQ(sent, m_pSession->RtpSent().size());
}

TEST(VideoComponentFacade, ForwardsToItsManagerAndIsDeletedByDestoryInstance) {
    IVideoComponent* video = nullptr;
    ASSERT_EQ(0, IVideoComponent::CreateInstance(&video));
    ASSERT_NE(nullptr, video);
    EXPECT_EQ(COMPONENT_TYPE_VIDEO, video->GetComponentType());
    EXPECT_EQ(COMPONENT_TYPE_VIDEO, static_cast<IComponentBase*>(video)->GetComponentType());
    // The same 10005 the manager gives for a null session, so the facade passes the answer through
    // unchanged.
    EXPECT_EQ(10005, video->Attach(nullptr));
    bool enable = true;
    int width = 1, height = 1;
    EXPECT_EQ(-1, video->GetChannelSvc(kRemoteChannel, enable, width, height));
    EXPECT_EQ(0, static_cast<IVideo*>(video)->SetConfData(nullptr));
    // Takes the pointer's address so that it can set the caller's pointer to null after deleting.
    EXPECT_EQ(0, IVideoComponent::DestoryInstance(&video));
    EXPECT_EQ(nullptr, video);
    // With nowhere to put the new object, creation has to answer an error.
    EXPECT_NE(0, IVideoComponent::CreateInstance(nullptr));
}
