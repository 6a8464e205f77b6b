// The video session in a joined conference with its data connection bound: frames refused by the
// blocked command connection (the scripted connection answering 10013) stay in the send buffer and
// leave in order with the next frame; a removed channel's buffer waits for a key frame again; the gap
// of received packages per channel; control data bypasses the buffers. Golden bytes by hand.
#include "videosession.h"

#include "MediaTestKit.h"
#include "MediaWire.h"

namespace {

using namespace conftest;

unsigned const kVideo = RT_SESS_TYPE_VIDEO;
unsigned short const kVideoId = 3;
unsigned const kChannel = 0x01200205;  // the destination channel of the frames

class VideoSessionTest : public CScriptedConfTest {
protected:
    void SetUp() override {
        CScriptedConfTest::SetUp();
        Join();
        ASSERT_NE(nullptr, OpenBoundVoice(m_voiceComp));
        m_video = OpenEnrolled(kVideo, kVideoId, m_comp);
        ASSERT_NE(nullptr, m_video);
    }

    // One package of a frame to the channel; the result of the session's send.
    int SendFrame(unsigned aFlag, unsigned short aSequence, unsigned aTimestamp, bool aMarker = true,
                  unsigned aDest = kChannel) {
        std::string payload = rttest::VideoPayload(aSequence, aTimestamp, aMarker);
        int rv = -1;
        OnConf([&] {
            rv = m_video->SendData(COrvoSID(aDest), DATA_PRIORITY_LOW, aFlag, static_cast<unsigned>(payload.size()),
                                   reinterpret_cast<unsigned char*>(&payload[0]));
        });
        return rv;
    }
    static std::string Sent(unsigned aFlag, unsigned short aSequence, unsigned aTimestamp, bool aMarker = true) {
        return AppData(kChannel, SessUser(kVideoId), aFlag, rttest::VideoPayload(aSequence, aTimestamp, aMarker), 2);
    }
    size_t Buffered() {
        size_t count = 0;
        OnConf([&] {
            CVideoBuffer* buffer = static_cast<CConfVideoSession*>(m_video)->GetBuffers().GetBuffer(COrvoSID(kChannel));
            count = buffer->GetPackages().size();
        });
        return count;
    }

    CRecordingSessionSink m_voiceComp;
    CRecordingSessionSink m_comp;
    ISessionClient* m_video = nullptr;
};

TEST_F(VideoSessionTest, FramesRefusedWhileBlockedLeaveInOrderWithTheNextFrame) {
    m_cmd->Refuse();
    EXPECT_EQ(0, SendFrame(7, 100, 1000));
    EXPECT_EQ(0, SendFrame(10, 101, 2000));
    EXPECT_EQ(2u, Buffered());
    EXPECT_TRUE(CommandSends(209).empty());
    // Writable again: the connection's own queues flush, the frames wait for the next frame's call.
    OnConf([&] { m_cmd->RaiseSend(); });
    EXPECT_TRUE(CommandSends(209).empty());
    EXPECT_EQ(0, SendFrame(10, 102, 3000));
    EXPECT_EQ((std::vector<std::string>{Sent(7, 100, 1000), Sent(10, 101, 2000), Sent(10, 102, 3000)}),
              CommandSends(209));
    EXPECT_EQ(0u, Buffered());
    // Direct sends went without the connection's queues: reliable ordered, flushed.
    for (rttest::CConnSend const& send : m_cmd->Sends()) {
        if (rttest::CFakeConfServer::TypeOf(send.m_Data) != 209) continue;
        EXPECT_EQ(1, send.m_nFlush);
        EXPECT_EQ(RTRUDP_RELIABLE_ORDERED, send.m_nReliability);
    }
}

TEST_F(VideoSessionTest, RemovedChannelWaitsForAKeyFrameAgain) {
    EXPECT_EQ(0, SendFrame(7, 1, 1000));
    EXPECT_EQ(0, SendFrame(10, 2, 2000));
    ASSERT_EQ(2u, CommandSends(209).size());
    Raise(SessChannelUpdate(SessUser(kVideoId), kChannel, CConfVideoSession::CHANNEL_TYPE_VIDEO, 1));
    OnConf([&] { EXPECT_EQ(0u, static_cast<CConfVideoSession*>(m_video)->GetBuffers().GetBufferCount()); });
    EXPECT_EQ(1u, m_comp.Count(CSessEvent::CHANNEL));
    EXPECT_EQ(0, SendFrame(10, 3, 3000));
    EXPECT_EQ(2u, CommandSends(209).size());
    EXPECT_EQ(0, SendFrame(7, 4, 4000));
    EXPECT_EQ(Sent(7, 4, 4000), CommandSends(209).back());
    // Another channel type leaves the buffer.
    Raise(SessChannelUpdate(SessUser(kVideoId), kChannel, 4, 1));
    OnConf([&] { EXPECT_EQ(1u, static_cast<CConfVideoSession*>(m_video)->GetBuffers().GetBufferCount()); });
}

// The gap reported with each received package of a channel.
struct CLostRow {
    char const* m_name;
    std::vector<unsigned> m_sequences;
    std::vector<unsigned> m_lost;
};

TEST_F(VideoSessionTest, LostCountsPerChannel) {
    CLostRow const rows[] = {
        {"gap", {7, 8, 10, 0}, {1, 1, 2, 1}},
        {"wrap", {65535, 1}, {1, 2}},
        {"older", {10, 8, 9}, {1, 1, 1}},
        {"wrap to zero", {65534, 65535, 0, 1}, {1, 1, 1, 1}},
    };
    unsigned channel = 0x01200A05;
    for (CLostRow const& row : rows) {
        channel += 0x100;
        // The server maps the channel to the session; its packages come addressed to it.
        Raise(SessChannelUpdate(SessUser(kVideoId), channel, CConfVideoSession::CHANNEL_TYPE_VIDEO, 0));
        size_t const before = m_comp.Count(CSessEvent::DATA);
        unsigned timestamp = 100;
        for (unsigned sequence : row.m_sequences)
            Raise(AppData(channel, kPeerNode, 10, rttest::VideoPayload(static_cast<unsigned short>(sequence),
                                                                     timestamp += 10, true)));
        std::vector<CSessEvent> const data = m_comp.Of(CSessEvent::DATA);
        ASSERT_EQ(before + row.m_lost.size(), data.size()) << row.m_name;
        std::vector<unsigned> lost;
        for (size_t i = before; i < data.size(); ++i) lost.push_back(data[i].m_values[4]);
        EXPECT_EQ(row.m_lost, lost) << row.m_name;
    }
    // Other flags pass their value through untouched.
    Raise(AppData(SessUser(kVideoId), kPeerNode, 1, "ctl"));
    EXPECT_EQ(0u, m_comp.Of(CSessEvent::DATA).back().m_values[4]);
}

TEST_F(VideoSessionTest, ControlDataBypassesTheBuffers) {
    m_cmd->Refuse();
    std::string control = "ctl";
    int rv = -1;
    OnConf([&] {
        rv = m_video->SendData(COrvoSID(kChannel), DATA_PRIORITY_NORMAL, 1, 3,
                               reinterpret_cast<unsigned char*>(&control[0]));
    });
    EXPECT_EQ(0, rv);  // queued by the command connection
    OnConf([&] { EXPECT_EQ(0u, static_cast<CConfVideoSession*>(m_video)->GetBuffers().GetBufferCount()); });
    OnConf([&] { m_cmd->RaiseSend(); });
    EXPECT_EQ(std::vector<std::string>{AppData(kChannel, SessUser(kVideoId), 1, "ctl")}, CommandSends(209));
}

TEST_F(VideoSessionTest, DropSwitchOptionAndUpdateVideo) {
    int off = 0;
    int rv = -1;
    OnConf([&] { rv = m_video->SetOption(CConfVideoSession::SESSION_OPTION_VIDEO_DROP, &off); });
    EXPECT_EQ(0, rv);
    OnConf([&] { EXPECT_FALSE(static_cast<CConfVideoSession*>(m_video)->GetBuffers().GetDropSwitch()); });
    OnConf([&] { rv = m_video->UpdateVideo(COrvoSID(kPeerNode), 0x77); });
    EXPECT_EQ(0, rv);
    CWireBytes wire;
    Header(wire, 215, kPeerNode, SessUser(kVideoId));
    EXPECT_EQ(std::vector<std::string>{wire.U32(0x77)}, CommandSends(215));
    CWireBytes notice;
    Header(notice, 215, SessUser(kVideoId), kSrcServerId);
    Raise(notice.U32(5));
    ASSERT_EQ(1u, m_comp.Count(CSessEvent::VIDEO));
    EXPECT_EQ(5u, m_comp.Of(CSessEvent::VIDEO)[0].m_values[0]);
}

}  // namespace
