// The video session in a joined conference with its data connection bound: frames refused by the
// blocked command connection (the scripted connection answering 10013) stay in the send buffer and
// leave in order with the next frame; a removed channel's buffer waits for a key frame again; the gap
// of received packages per channel; control data bypasses the buffers. Once end to end, the command
// connection blocked by a held relay to the fake conference server. Golden bytes by hand.
#include "videosession.h"

#include "MediaTestKit.h"
#include "MediaWire.h"
#include "TcpRelay.h"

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

// Without a voice session the conference has no data connection, and its block send refuses media:
// a frame stays in its buffer, control data is refused outright, and nothing reaches the command
// connection. Once voice has bound the data connection, the held frame leaves with the next one.
class VideoBeforeDataTest : public VideoSessionTest {
protected:
    void SetUp() override {
        CScriptedConfTest::SetUp();
        Join();
        m_video = OpenEnrolled(kVideo, kVideoId, m_comp);
        ASSERT_NE(nullptr, m_video);
    }
};

TEST_F(VideoBeforeDataTest, MediaWaitsForTheDataConnection) {
    ASSERT_EQ(CConference::DATA_CONN_NONE, DataStatus());
    EXPECT_EQ(0, SendFrame(7, 100, 1000));
    EXPECT_EQ(1u, Buffered());
    std::string control = "ctl";
    int rv = 0;
    OnConf([&] {
        rv = m_video->SendData(COrvoSID(kChannel), DATA_PRIORITY_NORMAL, 1, 3,
                               reinterpret_cast<unsigned char*>(&control[0]));
    });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, rv);
    EXPECT_TRUE(CommandSends(209).empty());

    ASSERT_NE(nullptr, OpenBoundVoice(m_voiceComp));
    EXPECT_TRUE(CommandSends(209).empty());
    EXPECT_EQ(0, SendFrame(10, 101, 2000));
    EXPECT_EQ((std::vector<std::string>{Sent(7, 100, 1000), Sent(10, 101, 2000)}), CommandSends(209));
    EXPECT_EQ(0u, Buffered());
}

// End to end: the command connection runs through a relay to the fake conference server; held, the
// relay stops reading until the command connection refuses frames, which then wait in the send buffer
// (the drop switch off, so none is dropped) and reach the server in order once it reads again.
class VideoEndToEndTest : public CConfObjectTest {
protected:
    VideoEndToEndTest() : m_relay(m_server.Port()), m_data(rttest::CFakeRlbServer::TYPE_KEEPALIVE_TCP) {}

    void SetUp() override {
        CConfObjectTest::SetUp();
        ASSERT_TRUE(m_relay.IsOk());
        TransportAddress command = Tcp("127.0.0.1", m_relay.Port());
        m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {command}, 42)}));
        m_server.On(101, CServerAction::Reply({JoinAnswer(0, {{"127.0.0.1", m_data.Port(), NET_PROTOCOL_TCP}})}));
        m_server.On(106, CServerAction::Reply({conftest::EnrollAnswer(0)}));
        m_server.On(120, CServerAction::Reply({SessionCreateAnswer(RT_SESS_TYPE_VOIP_PC, 2),
                                               SessionCreateNotice(RT_SESS_TYPE_VOIP_PC, 2)}));
        m_server.On(120, CServerAction::Reply({SessionCreateAnswer(kVideo, kVideoId), SessionCreateNotice(kVideo, kVideoId)}));
        m_server.On(201, CServerAction::Reply({SessionEnrollAnswer(RT_SESS_TYPE_VOIP_PC, 2)}));
        m_server.On(201, CServerAction::Reply({SessionEnrollAnswer(kVideo, kVideoId)}));
        m_data.On(203, CServerAction::Reply({BindAnswer(0)}));
        OnConf([&] {
            CRtString controller(m_controller.Text());
            m_conf->JoinConference(Detail(), Self(), 1, &controller, 0, 0, 0, CJoinInfo());
        });
        ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
        m_voice = Create(RT_SESS_TYPE_VOIP_PC, 2, m_voiceComp);
        m_video = Create(kVideo, kVideoId, m_comp);
        ASSERT_NE(nullptr, m_video);
        int off = 0;
        OnConf([&] { m_video->SetOption(CConfVideoSession::SESSION_OPTION_VIDEO_DROP, &off); });
    }

    ISessionClient* Create(unsigned aType, unsigned short aId, CRecordingSessionSink& aSink) {
        size_t const confirms = m_sink.Count(CConfEvent::SESSION_CONFIRM);
        OnConf([&] { m_conf->CreateSession(CSessionKey(static_cast<unsigned short>(aType), aId), 0, nullptr, "m"); });
        if (!m_sink.WaitCount(CConfEvent::SESSION_CONFIRM, confirms + 1)) return nullptr;
        Kick();
        ISessionClient* session = m_sink.Of(CConfEvent::SESSION_CONFIRM).back().m_session;
        OnConf([&] {
            session->OpenWith(&aSink);
            session->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), 0);
        });
        return aSink.WaitCount(CSessEvent::ENROLL) ? session : nullptr;
    }

    size_t Buffered() {
        size_t count = 0;
        OnConf([&] {
            count = static_cast<CConfVideoSession*>(m_video)->GetBuffers().GetBuffer(COrvoSID(kChannel))->GetPackages().size();
        });
        return count;
    }

    rttest::CFakeController m_controller;
    rttest::CFakeConfServer m_server;
    rttest::CTcpRelay m_relay;
    rttest::CFakeConfServer m_data;
    CRecordingSessionSink m_voiceComp;
    CRecordingSessionSink m_comp;
    ISessionClient* m_voice = nullptr;
    ISessionClient* m_video = nullptr;
};

TEST_F(VideoEndToEndTest, FramesHeldByABlockedConnectionLeaveInOrder) {
    std::string const body(1000, 'f');
    unsigned short sequence = 0;
    auto sendFrame = [&](unsigned aFlag) {
        unsigned const timestamp = 1000u * (sequence + 1);
        OnConf([&] {
            for (int k = 0; k < 10; ++k) {
                std::string payload = rttest::VideoPayload(++sequence, timestamp, k == 9, body);
                m_video->SendData(COrvoSID(kChannel), DATA_PRIORITY_LOW, aFlag, static_cast<unsigned>(payload.size()),
                                  reinterpret_cast<unsigned char*>(&payload[0]));
            }
        });
    };
    m_relay.Hold(true);
    sendFrame(7);
    for (int frame = 0; frame < 3000 && Buffered() == 0; ++frame) sendFrame(10);
    ASSERT_GT(Buffered(), 0u);
    m_relay.Hold(false);
    // What the connection refused waits for the next frame's call.
    for (int i = 0; i < 1000 && (Buffered() > 0 || m_server.RequestsOf(209).size() < sequence); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Buffered() > 0) sendFrame(10);
    }
    std::vector<std::string> const frames = m_server.RequestsOf(209);
    ASSERT_EQ(static_cast<size_t>(sequence), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        unsigned const got = (static_cast<unsigned char>(frames[i][32 + 3]) << 8) | static_cast<unsigned char>(frames[i][32 + 4]);
        ASSERT_EQ(i + 1, got) << "package " << i;
    }
}

}  // namespace
