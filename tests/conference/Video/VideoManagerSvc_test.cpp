// SVC levels of the video component: the level conversions, one scenario per row of the level
// setting's state table driven by ticks on the fake clock (the channel changes and subscription
// resources sent, and where the setting ends), the repeat of a source subscribe that never left,
// and a level channel's packets counted for its source.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "H264Wire.h"
#include "MediaTools.h"
#include "SessionRelay.h"
#include "VideoChannelKit.h"
#include "VideoSvcLevel.h"

using namespace videotest;

namespace {

const unsigned kLevel13 = 13u << 24;

TEST(VideoSvcLevels, ConversionsBetweenSizesAndLevels) {
    struct {
        int width, height, level;
    } const toLevel[] = {{1920, 1080, 3}, {1280, 720, 7}, {1024, 768, 9}, {1000, 700, 13}, {640, 480, 13},
                         {320, 240, 16}, {100, 100, 18}, {0, 0, 0}};
    for (auto const& row : toLevel)
        EXPECT_EQ(row.level, VideoSvcLevel::TransResolutionToLevel(row.width, row.height)) << row.width;
    struct {
        int level, width, height;
    } const toSize[] = {{1, 1920, 1080}, {3, 1920, 1080}, {4, 1280, 720},  {9, 1024, 768}, {13, 640, 480},
                        {16, 320, 240},  {17, 176, 144},  {18, 176, 144}, {19, 0, 0},     {0, 0, 0}};
    for (auto const& row : toSize) {
        int width = -1, height = -1;
        EXPECT_EQ(row.level, VideoSvcLevel::TransLevelToResolution(row.level, width, height));
        EXPECT_EQ(row.width, width) << row.level;
        EXPECT_EQ(row.height, height) << row.level;
    }
    struct {
        int width, height, bitrate, level;
    } const ofStream[] = {{1920, 1080, 3200000, 3}, {640, 480, 0, 13}, {1920, 1200, 1000000, 1}, {160, 120, 0, 1}};
    for (auto const& row : ofStream)
        EXPECT_EQ(row.level, VideoSvcLevel::GetVideoSvcLevel(row.width, row.height, row.bitrate)) << row.width;
}

// The subscription name of a level request by this user for the remote camera.
std::string Request(int aLevel) { return "16777984,16777728,16777985," + std::to_string(aLevel); }

COrvoResource SvcFields(COrvoResource aResource) {
    aResource.DecodeSvc();
    return aResource;
}

COrvoResource SvcResource(unsigned aLevelChannel, int aLevel) {
    COrvoResource resource;
    resource.SetSvcInfo(kRemoteNode, kOwnNode, kRemoteChannel, aLevelChannel, static_cast<unsigned char>(aLevel));
    return resource;
}

class SvcFixture : public ChannelFixture {
public:
    // SVC on, the remote camera sending at level 13 and the SVC user's level channel known.
    void StartSvc() {
        Start();
        m_manager.SetSvcSupportFlag(true);
        Change(Camera(kRemoteChannel, kLevel13), UPDATE_TYPE_ADD);
        Change(Camera(kSvcChannel), UPDATE_TYPE_ADD);
        Forget();
    }
    void Tick(int aTicks = 1) { RunTimers(500, aTicks); }
    CChannelLevelSetting Setting() {
        CChannelLevelSetting setting;
        EXPECT_TRUE(m_manager.GetLevelSetting(kRemoteChannel, setting));
        return setting;
    }
    // Asks for level 16 of the remote camera (the wanted level is above the source's 13).
    void RequestLevel16() {
        m_manager.EnableSvc(true, 320, 240);
        m_manager.OpenVideo(kRemoteNode);
        Tick();
    }
};

struct CStateRow {
    char const* name;
    std::function<void(SvcFixture&)> run;
    char const* channels;   // channel changes sent
    char const* resources;  // resource changes sent
    unsigned state, step;
    int realLevel;
};

std::vector<CStateRow> StateRows() {
    // This user's request carries its id; a held copy goes back with the owner the server gave it.
    std::string request16 = "0 34 " + Request(16) + "/me";
    static std::vector<std::string> texts;  // keeps the joined texts alive for the rows
    texts = {request16, request16 + ", 1 34 " + Request(16) + "/0"};
    return {
        {"0: a tick keeps it idle", [](SvcFixture& f) { f.Tick(2); }, "", "", 0, 0, -1},
        {"1,0: source at the wanted level is asked for itself",
         [](SvcFixture& f) {
             f.Manager().OpenVideo(kRemoteNode);
             f.Tick();
         },
         "3 R1 0xd000001", "", 1, 1, 0},
        {"1,0: wanted level above the source's: unsubscribe and a level request",
         [](SvcFixture& f) { f.RequestLevel16(); }, "4 R1 0xd000001", texts[0].c_str(), 1, 1, 16},
        {"1,1 answer matching, then 1,2 tick subscribes the level channel",
         [](SvcFixture& f) {
             f.RequestLevel16();
             f.Resource(SvcResource(kSvcChannel, 16), UPDATE_TYPE_MODIFY);
             EXPECT_EQ(2u, f.Setting().step);
             f.Tick();
         },
         "4 R1 0xd000001, 3 S1 0x1", texts[0].c_str(), 1, 1, 16},
        {"1,1 answer for another level takes the requests back",
         [](SvcFixture& f) {
             f.RequestLevel16();
             f.Resource(SvcResource(0, 16), UPDATE_TYPE_ADD);  // the server announces the request
             f.Resource(SvcResource(kSvcChannel, 13), UPDATE_TYPE_MODIFY);
         },
         "4 R1 0xd000001", texts[1].c_str(), 1, 1, 16},
        {"1,1 level channel silent for 6 s: the source is asked, and then waited on for good",
         [](SvcFixture& f) {
             f.RequestLevel16();
             f.Tick(11);  // 5.5 s
             EXPECT_FALSE(f.Setting().gaveUp);
             f.Tick();
             EXPECT_TRUE(f.Setting().gaveUp);
             f.Tick();
             f.Tick(40);
         },
         "4 R1 0xd000001, 3 R1 0xd000001", texts[0].c_str(), 1, 1, 0},
        {"3, subscribed: SetChannelSvc unsubscribes, then the next tick asks again",
         [](SvcFixture& f) {
             f.Manager().OpenVideo(kRemoteNode);
             f.Tick();
             f.Manager().SetChannelSvc(kRemoteChannel, true, 320, 240);
             EXPECT_EQ(3u, f.Setting().state);
             f.Tick();
             EXPECT_EQ(1u, f.Setting().state);
             EXPECT_EQ(0u, f.Setting().step);
             f.Tick();
         },
         "3 R1 0xd000001, 4 R1 0xd000001, 4 R1 0xd000001", texts[0].c_str(), 1, 1, 16},
        {"2: closing unsubscribes once, SetChannelSvc keeps it closing",
         [](SvcFixture& f) {
             f.Manager().OpenVideo(kRemoteNode);
             f.Tick();
             f.Manager().CloseVideo(kRemoteNode);
             f.Manager().SetChannelSvc(kRemoteChannel, true, 320, 240);
             f.Tick(4);
         },
         "3 R1 0xd000001, 4 R1 0xd000000", "", 2, 1, -1},
    };
}

}  // namespace

class SvcStates : public SvcFixture, public ::testing::WithParamInterface<CStateRow> {};

TEST_P(SvcStates, DrivenByTicks) {
    CStateRow const& row = GetParam();
    SCOPED_TRACE(row.name);
    StartSvc();
    row.run(*this);
    EXPECT_EQ(row.channels, Sent());
    EXPECT_EQ(row.resources, SentResources());
    CChannelLevelSetting setting = Setting();
    EXPECT_EQ(row.state, setting.state);
    EXPECT_EQ(row.step, setting.step);
    EXPECT_EQ(row.realLevel, setting.realLevel);
}

INSTANTIATE_TEST_SUITE_P(Table, SvcStates, ::testing::ValuesIn(StateRows()));

// Without SVC every camera is asked for itself; a subscribe that never reached the session is asked
// again once 6 s old, while one that went out is waited on without end.
TEST_F(SvcFixture, AnUnsentSourceSubscribeIsRepeatedAfterSixSeconds) {
    Start();
    Change(Camera(kRemoteChannel, kLevel13), UPDATE_TYPE_ADD);
    Forget();
    m_pSession->m_updateChannelResult = 10001;
    m_manager.OpenVideo(kRemoteNode);
    Tick();
    m_pSession->m_updateChannelResult = 0;
    Tick(11);
    EXPECT_EQ("", Sent());
    Tick();
    EXPECT_EQ("3 R1 0xd000001", Sent());
    CChannelLevelSetting setting = Setting();
    EXPECT_EQ(1u, setting.state);
    EXPECT_EQ(1u, setting.step);
    EXPECT_EQ(0, setting.realLevel);
    Tick(40);
    EXPECT_EQ("3 R1 0xd000001", Sent());
}

TEST_F(SvcFixture, LevelChannelPacketsCountForTheirSource) {
    StartSvc();
    RequestLevel16();
    Resource(SvcResource(kSvcChannel, 16), UPDATE_TYPE_MODIFY);
    CLevelChannelInfo level;
    ASSERT_TRUE(m_manager.GetLevelChannel(kSvcChannel, level));
    EXPECT_EQ(kRemoteChannel, level.sourceChannelId.GetBuffer());
    EXPECT_EQ(16u, level.level);
    Tick();
    m_clock.Advance(CRtTimeValue(1, 0));
    uint64_t atLevel = GetTickCountEx();
    std::string packet = WithSsrc(std::string("\x80\x62\x00\x01", 4) + std::string(8, '\0') + "\x09\xf0", kSvcChannel);
    Receive("\x0e" + packet);
    EXPECT_EQ(atLevel, Setting().levelPacketTime);
    EXPECT_EQ(0u, Setting().sourcePacketTime);
    m_clock.Advance(CRtTimeValue(1, 0));
    Receive("\x0e" + WithSsrc(packet, kRemoteChannel));
    EXPECT_EQ(atLevel + 1000, Setting().sourcePacketTime);
    // A level channel that delivers keeps the request alive past 6 s.
    for (int i = 0; i < 16; ++i) {
        Tick();
        Receive("\x0e" + packet);
    }
    EXPECT_FALSE(Setting().gaveUp);
    EXPECT_EQ(16, Setting().realLevel);
}

TEST_F(SvcFixture, SvcAnswersFollowTheSupportFlags) {
    StartSvc();
    bool enable = false;
    int width = 0, height = 0;
    m_manager.SetChannelSvc(kRemoteChannel, true, 640, 480);
    EXPECT_EQ(1, m_manager.IsSvcEnable(kRemoteChannel));
    EXPECT_EQ(0, m_manager.GetChannelSvc(kRemoteChannel, enable, width, height));
    EXPECT_TRUE(enable);
    EXPECT_EQ(640, width);
    EXPECT_EQ(-1, m_manager.GetChannelSvc(kOwnChannel, enable, width, height));
    EXPECT_EQ(-1, m_manager.GetChannelSvc(0x01000999, enable, width, height));
    m_manager.SetMixVideoFlag(true);  // mixed video turns SVC off
    EXPECT_EQ(0, m_manager.IsSvcEnable(kRemoteChannel));
    EXPECT_EQ(-1, m_manager.GetChannelSvc(kRemoteChannel, enable, width, height));
    m_manager.SetMixVideoFlag(false);
    m_manager.DisableSVC();
    m_manager.SetSvcSupportFlag(true);
    EXPECT_EQ(0, m_manager.IsSvcEnable(kRemoteChannel));
}

// A scripted SVC user answers the level request with a level channel and sends a real x264 stream
// on it through the relay thread; the viewer decodes it on its source's decoder thread. When the
// script stops, the viewer asks for the source itself after 6 s.
TEST_F(SvcFixture, AScriptedSvcUsersLevelChannelIsDecodedForItsSource) {
    if (!rttest::HaveTool("x264") && !rttest::HaveTool("ffmpeg")) GTEST_SKIP() << "no x264 encoder tool";
    rttest::CTempDir dir;
    std::string stream = rttest::MakeX264Stream(dir.Path() + "/level.264", "testsrc", 320, 240, 8);
    ASSERT_FALSE(stream.empty());
    rttest::CFakeSession* svcUser = m_bus.AddSession(CSessionKey(kVideoSessionType, 1), COrvoSID(kSvcNode));
    ASSERT_EQ(0, svcUser->Enroll(0, nullptr, CSessRosterInfo(), 17));
    StartSvc();
    const unsigned kVideoFlag = 6;
    rttest::CSessionRelay relay(m_bus, kVideoFlag);

    RequestLevel16();
    // The SVC user reads the request and answers it with its level channel.
    ASSERT_EQ("0 34 " + Request(16) + "/me", SentResources());
    COrvoResource request = SvcFields(m_pSession->m_resources.back().GetRecord());
    EXPECT_EQ(kRemoteChannel, request.GetSvcSrcChannelId());
    Resource(SvcResource(kSvcChannel, 16), UPDATE_TYPE_MODIFY);
    Tick();
    EXPECT_EQ("4 R1 0xd000001, 3 S1 0x1", Sent());

    uint16_t sequence = 1;
    uint32_t timestamp = 9000;
    size_t packets = 0;
    for (std::string const& unit : rttest::SplitAccessUnits(stream)) {
        for (std::string const& packet : rttest::AccessUnitPackets(unit, sequence, timestamp, 1000)) {
            std::string message = "\x0e" + WithSsrc(packet, kSvcChannel);
            ASSERT_EQ(0, svcUser->SendData(COrvoSID(kOwnNode), DATA_PRIORITY_NORMAL, kVideoFlag,
                                           static_cast<unsigned>(message.size()),
                                           reinterpret_cast<unsigned char*>(&message[0])));
            ++packets;
        }
        timestamp += 6000;
    }
    // An access unit delimiter closes the last picture.
    std::string closing = "\x0e" + WithSsrc(rttest::RtpPacket(sequence, timestamp, std::string("\x09\xf0", 2)),
                                            kSvcChannel);
    svcUser->SendData(COrvoSID(kOwnNode), DATA_PRIORITY_NORMAL, kVideoFlag, static_cast<unsigned>(closing.size()),
                      reinterpret_cast<unsigned char*>(&closing[0]));
    ASSERT_TRUE(m_sink.WaitCount(CEvent::VIDEO_DATA, 8));
    for (CEvent const& frame : m_sink.Of(CEvent::VIDEO_DATA)) {
        EXPECT_EQ(kRemoteNode, frame.m_nFirst);  // the source's decoder
        EXPECT_EQ(size_t(320) * 240 * 2, frame.m_Data.size());
        EXPECT_FALSE(pthread_equal(frame.m_Thread, pthread_self()));
    }
    std::vector<CEvent> sizes = m_sink.Of(CEvent::DECODER_RESOLUTION_CHANGED);
    ASSERT_EQ(1u, sizes.size());
    EXPECT_EQ(kRemoteNode, sizes[0].m_nFirst);
    EXPECT_EQ(320u, sizes[0].m_nSecond);
    EXPECT_NE(0u, Setting().levelPacketTime);

    // The script stops: 6 s later the source is asked for itself.
    Tick(12);
    EXPECT_EQ("4 R1 0xd000001, 3 S1 0x1", Sent());
    Tick(2);
    EXPECT_EQ("4 R1 0xd000001, 3 S1 0x1, 4 S1 0x0, 3 R1 0xd000001", Sent());
    EXPECT_EQ(0, Setting().realLevel);
    EXPECT_GT(packets, 8u);
}
