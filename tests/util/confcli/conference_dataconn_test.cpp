// The conference's data connection against a fake keep-alive TCP data port on 127.0.0.1: made when the
// voice session enrols, bound with the bind request, the sessions told in order, the bind repeated,
// rebuilt after a loss or a failed connect, moved to TCP by option 4103 and the loss notices.
// Timers run on the fake clock; the wire is pinned by hand-written bytes. A reliable-UDP data port is
// reached through a lossy relay, the reliable-UDP connection's cycles moved by the fake clock.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestKit.h"
#include "UdpRelay.h"
#include "confconnection.h"

namespace {

using namespace conftest;

unsigned const kVoice = RT_SESS_TYPE_VOIP_PC;

class DataConnectionTest : public CScriptedConfTest {
protected:
    explicit DataConnectionTest(unsigned aDataType = rttest::CFakeRlbServer::TYPE_KEEPALIVE_TCP)
        : CScriptedConfTest(aDataType) {}

    size_t OptionUpdates() {
        size_t count = 0;
        for (std::string const& name : m_sink.Names()) count += name == "OptionUpdate";
        return count;
    }
    size_t Logged(std::string const& aText) {
        std::string const text = m_log.Text();
        size_t count = 0;
        for (size_t at = text.find(aText); at != std::string::npos; at = text.find(aText, at + 1)) ++count;
        return count;
    }
    int TcpOnly() {
        int value = -1;
        OnConf([&] { Conf()->GetOption(CConference::OPT_TCP_ONLY, &value); });
        return value;
    }
};

// Two voice sessions ask before the bind answer: both hear it in the order they asked and enrol; one
// that asks once the connection is bound is told at once, inside its Enroll.
TEST_F(DataConnectionTest, BindTellsWaitingSessionsInOrderAndLaterOnesAtOnce) {
    Join();
    CRecordingSessionSink& first = NewSink();
    CRecordingSessionSink& second = NewSink();
    CRecordingSessionSink& third = NewSink();
    ISessionClient* a = Open(kVoice, 2, first);
    ISessionClient* b = Open(kVoice, 5, second);
    ASSERT_EQ(0, Enroll(a));
    ASSERT_EQ(0, Enroll(b));
    EXPECT_EQ(SESSION_STATUS_DATA_CONNECTING, StatusOf(a));
    ASSERT_TRUE(m_data.WaitRequests(1));
    EXPECT_EQ(std::vector<std::string>{BindRequest()}, m_data.RequestsOf(203));
    ASSERT_EQ(1u, m_data.HandUnits().size());
    EXPECT_EQ(CConference::DATA_CONN_CONNECTED, DataStatus());
    EXPECT_TRUE(CommandSends(201).empty());

    m_data.SendToAll(BindAnswer(0));
    ASSERT_TRUE(WaitFor([&] { return CommandSends(201).size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{SessionEnrollRequest(kVoice, 2), SessionEnrollRequest(kVoice, 5)}),
              CommandSends(201));
    EXPECT_EQ(CConference::DATA_CONN_BOUND, DataStatus());

    ISessionClient* c = Open(kVoice, 6, third);
    ASSERT_EQ(0, Enroll(c));
    EXPECT_EQ(SESSION_STATUS_ENROLLING, StatusOf(c));
    EXPECT_EQ(3u, CommandSends(201).size());
    EXPECT_EQ(1u, m_data.RequestsOf(203).size());
    // The path came up over TCP: the TCP-only bit is set and reported once.
    EXPECT_EQ(1, TcpOnly());
    EXPECT_EQ(1u, OptionUpdates());
}

// A refused bind drops the path and ends the waiting enrolments with its code; the next session that
// asks starts a new connect.
TEST_F(DataConnectionTest, RefusedBindDropsThePathAndTellsTheWaitingSessions) {
    m_data.On(203, CServerAction::Reply({BindAnswer(7)}));
    m_data.On(203, CServerAction::Reply({BindAnswer(0)}));
    Join();
    CRecordingSessionSink& comp = NewSink();
    ISessionClient* voice = Open(kVoice, 2, comp);
    ASSERT_EQ(0, Enroll(voice));
    ASSERT_TRUE(comp.WaitCount(CSessEvent::ENROLL));
    EXPECT_EQ(7, comp.Of(CSessEvent::ENROLL)[0].m_nResult);
    EXPECT_EQ(SESSION_STATUS_NONE, StatusOf(voice));
    EXPECT_EQ(CConference::DATA_CONN_NONE, DataStatus());
    EXPECT_TRUE(m_data.WaitDisconnects(1));
    EXPECT_TRUE(CommandSends(201).empty());

    ASSERT_EQ(0, Enroll(voice));
    ASSERT_TRUE(WaitFor([&] { return StatusOf(voice) == SESSION_STATUS_ENROLLING; }));
    EXPECT_EQ(2u, m_data.LinkCount());
    EXPECT_EQ(CConference::DATA_CONN_BOUND, DataStatus());
}

// Unanswered, the bind request repeats every 5 s until an answer, voice from the data port or the
// loss of the path stops it.
struct CBindStopRow {
    char const* m_name;
    int m_stopper;  // 0 answer, 1 voice, 2 loss
};

class BindRetryTest : public DataConnectionTest, public ::testing::WithParamInterface<CBindStopRow> {};

TEST_P(BindRetryTest, RepeatsEveryFiveSecondsUntilStopped) {
    Join();
    CRecordingSessionSink& comp = NewSink();
    ISessionClient* voice = Open(kVoice, 2, comp);
    ASSERT_EQ(0, Enroll(voice));
    ASSERT_TRUE(m_data.WaitRequests(1));
    Elapse(4);
    EXPECT_EQ(1u, m_data.RequestsOf(203).size());
    Elapse(1);
    ASSERT_TRUE(m_data.WaitRequests(2));
    Elapse(5);
    ASSERT_TRUE(m_data.WaitRequests(3));
    switch (GetParam().m_stopper) {
        case 0:
            m_data.SendToAll(BindAnswer(0));
            ASSERT_TRUE(WaitFor([&] { return DataStatus() == CConference::DATA_CONN_BOUND; }));
            break;
        case 1:
            m_data.SendToAll(Voice(0x01200300, "hello"));
            break;
        default:
            m_data.CloseLinks();
            ASSERT_TRUE(WaitFor([&] { return DataStatus() == CConference::DATA_CONN_NONE; }));
            // The rebuilt path binds once more, answered this time.
            m_data.On(203, CServerAction::Reply({BindAnswer(0)}));
            break;
    }
    Kick();
    size_t const before = m_data.RequestsOf(203).size();
    Elapse(15);
    size_t const rebound = GetParam().m_stopper == 2 ? 1 : 0;
    EXPECT_EQ(before + rebound, m_data.RequestsOf(203).size());
}

CBindStopRow const kBindStops[] = {{"answer", 0}, {"voice", 1}, {"loss", 2}};

INSTANTIATE_TEST_SUITE_P(Stoppers, BindRetryTest, ::testing::ValuesIn(kBindStops),
                         [](::testing::TestParamInfo<CBindStopRow> const& aInfo) { return aInfo.param.m_name; });

// A lost data connection is rebuilt after 1 s and bound again; the enrolled session is not told.
TEST_F(DataConnectionTest, LossReconnectsAfterOneSecond) {
    Join();
    CRecordingSessionSink& comp = NewSink();
    ISessionClient* voice = OpenBoundVoice(comp);
    ASSERT_NE(nullptr, voice);
    size_t const events = comp.Events().size();
    m_data.CloseLinks();
    ASSERT_TRUE(WaitFor([&] { return DataStatus() == CConference::DATA_CONN_NONE; }));
    EXPECT_EQ(1u, m_data.LinkCount());
    ASSERT_TRUE(ElapseUntil(3, [&] { return DataStatus() == CConference::DATA_CONN_BOUND; }));
    EXPECT_EQ(2u, m_data.LinkCount());
    EXPECT_EQ(2u, m_data.RequestsOf(203).size());
    EXPECT_EQ(events, comp.Events().size());
    EXPECT_EQ(SESSION_STATUS_ENROLLED, StatusOf(voice));
}

// Nothing listens on any candidate: the connect fails and is tried again 5 s later, the session still
// waiting; once the port answers the path is bound and the session enrols.
TEST_F(DataConnectionTest, FailedConnectRetriesAfterFiveSeconds) {
    CAnswerAddress dead = DataPort();
    dead.m_port = rttest::FreeTcpPort();
    Join({dead});
    CRecordingSessionSink& comp = NewSink();
    ISessionClient* voice = Open(kVoice, 2, comp);
    ASSERT_EQ(0, Enroll(voice));
    EXPECT_EQ(CConference::DATA_CONN_CONNECTING, DataStatus());
    ASSERT_TRUE(ElapseUntil(20, [&] { return DataStatus() == CConference::DATA_CONN_NONE; }));
    EXPECT_EQ(SESSION_STATUS_DATA_CONNECTING, StatusOf(voice));
    EXPECT_TRUE(comp.Events().empty());
    Elapse(4);
    EXPECT_EQ(CConference::DATA_CONN_NONE, DataStatus());
    Elapse(1);
    EXPECT_EQ(CConference::DATA_CONN_CONNECTING, DataStatus());
}

// With TCP only and no TCP candidate the provider refuses the connect without a callback: it counts as
// a failed connect, retried every 5 s, and the session keeps waiting.
TEST_F(DataConnectionTest, RefusedConnectCountsAsFailed) {
    TransportAddress command = Tcp("127.0.0.1", kCmdPort);
    command.protocol = NET_PROTOCOL_UDP;
    m_cmd->SetPeer(command);
    int on = 1;
    OnConf([&] { m_conf->SetOption(CConference::OPT_TCP_ONLY, &on); });
    Join({{"127.0.0.1", m_data.Port(), NET_PROTOCOL_UDP}});
    CRecordingSessionSink& comp = NewSink();
    ISessionClient* voice = Open(kVoice, 2, comp);
    ASSERT_EQ(0, Enroll(voice));
    EXPECT_EQ(CConference::DATA_CONN_NONE, DataStatus());
    EXPECT_EQ(SESSION_STATUS_DATA_CONNECTING, StatusOf(voice));
    Elapse(4);
    EXPECT_EQ(1u, Logged("build data connection failed"));
    Elapse(1);
    EXPECT_EQ(2u, Logged("build data connection failed"));
    EXPECT_EQ(SESSION_STATUS_DATA_CONNECTING, StatusOf(voice));
    EXPECT_EQ(0u, m_data.LinkCount());
}

// Option 4103 set to the value it has leaves the path; changed, it resets the path once.
TEST_F(DataConnectionTest, OptionChangeResetsThePathOnce) {
    Join();
    CRecordingSessionSink& comp = NewSink();
    ASSERT_NE(nullptr, OpenBoundVoice(comp));
    int on = 1;
    OnConf([&] { m_conf->SetOption(CConference::OPT_TCP_ONLY, &on); });
    Kick();
    EXPECT_EQ(1u, m_data.LinkCount());
    EXPECT_EQ(CConference::DATA_CONN_BOUND, DataStatus());
    int off = 0;
    OnConf([&] { m_conf->SetOption(CConference::OPT_TCP_ONLY, &off); });
    ASSERT_TRUE(WaitFor([&] { return DataStatus() == CConference::DATA_CONN_BOUND && m_data.LinkCount() == 2; }));
    EXPECT_TRUE(m_data.WaitDisconnects(1));
    Elapse(10);
    EXPECT_EQ(2u, m_data.LinkCount());
}

// Two loss notices in a row set the TCP-only bit and reset the path once; the new connect asks for
// the TCP candidates only.
TEST_F(DataConnectionTest, TwoLossNoticesResetOnce) {
    Join({{"127.0.0.1", 9, NET_PROTOCOL_UDP}, DataPort()});
    EXPECT_EQ(0, TcpOnly());
    rttest::RunOnNet([&] {
        Conf()->OnObserve("loss", nullptr);
        Conf()->OnObserve("loss", nullptr);
    });
    Kick();
    EXPECT_EQ(1, TcpOnly());
    ASSERT_TRUE(m_data.WaitRequests(1));
    Elapse(1);
    EXPECT_EQ(1u, m_data.LinkCount());
    EXPECT_EQ(1u, Logged("CConference::ResetDataConnection"));
}

// The data port speaks reliable UDP behind a relay (1 ms each way, no loss until the test raises it);
// a keep-alive TCP data port is the second candidate.
class RudpDataConnectionTest : public DataConnectionTest {
protected:
    RudpDataConnectionTest()
        : DataConnectionTest(rttest::CFakeRlbServer::TYPE_RELIABLE_UDP), m_relay(m_data.Port(), Faults()) {}

    // The server's reliable-UDP links end with it; the flow control lets go of closed connections at
    // its next cycle, which the fake clock must reach before the threads stop.
    void TearDown() override {
        m_data.CloseLinks();
        RunClock(1, 100, [] { return false; });
        DataConnectionTest::TearDown();
    }

    static rttest::CLinkFaults Faults() {
        rttest::CLinkFaults faults;
        faults.m_DelayUs = 1000;
        faults.m_dwSeed = 27;
        return faults;
    }

    // Moves the fake clock in steps of aStepMs until aDone holds, at most aSeconds of fake time; each
    // step first runs aEachStep (when given) and leaves the relay a little real time to pass what the
    // step's send cycle put out.
    template <class Pred>
    bool RunClock(long aSeconds, long aStepMs, Pred aDone, std::function<void()> aEachStep = nullptr) {
        for (long at = 0; at < aSeconds * 1000 && !aDone(); at += aStepMs) {
            if (aEachStep) aEachStep();
            m_clock.Advance(CRtTimeValue(0, aStepMs * 1000));
            Kick();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            Kick();
        }
        return aDone();
    }

    rttest::CFakeConfServer m_tcp{rttest::CFakeRlbServer::TYPE_KEEPALIVE_TCP};
    rttest::CUdpRelay m_relay;
};

// Bound over reliable UDP, the path starts losing most datagrams while voice flows: the voice packets
// the connection gives up make its loss notice fire (after the resend count has been raised), which
// sets the TCP-only bit and rebuilds the path over the TCP candidate. The bit is set by the notice, so
// the TCP path that follows raises no option update.
TEST_F(RudpDataConnectionTest, HeavyLossMovesThePathToTcp) {
    ASSERT_TRUE(m_relay.IsOk());
    ASSERT_TRUE(m_tcp.IsListening());
    m_data.On(203, CServerAction::Reply({BindAnswer(0)}));
    m_tcp.On(203, CServerAction::Reply({BindAnswer(0)}));
    Join({{"127.0.0.1", m_relay.Port(), NET_PROTOCOL_RUDP}, {"127.0.0.1", m_tcp.Port(), NET_PROTOCOL_TCP}});
    CRecordingSessionSink& comp = NewSink();
    ISessionClient* voice = Open(kVoice, 2, comp);
    ASSERT_EQ(0, Enroll(voice));
    // The handshake needs no timer: with the clock standing still the TCP candidate, due a second
    // after the first, cannot start.
    ASSERT_TRUE(WaitFor([&] { return DataStatus() == CConference::DATA_CONN_CONNECTED; }));
    ASSERT_TRUE(RunClock(10, 20, [&] { return DataStatus() == CConference::DATA_CONN_BOUND; }));
    EXPECT_EQ(1u, m_data.LinkCount());
    EXPECT_EQ(0u, m_tcp.LinkCount());
    EXPECT_EQ(0, TcpOnly());
    Raise(SessionEnrollAnswer(kVoice, 2));
    ASSERT_EQ(SESSION_STATUS_ENROLLED, StatusOf(voice));
    Raise(SessChannelUpdate(SessUser(2), COrvoSvrPduBase::s_AudioDataDestID.GetBuffer(), 0, 3,
                            0xFE00000000000000ULL));
    std::string packet(100, 'a');
    auto sendVoice = [&] {
        rttest::RunOnNet([&] {
            for (int i = 0; i < 5; ++i)
                voice->SendData(COrvoSID(kPeerNode), DATA_PRIORITY_NORMAL, CONF_DATA_FLAG_VOICE,
                                static_cast<unsigned>(packet.size()), reinterpret_cast<unsigned char*>(&packet[0]));
        });
    };
    ASSERT_TRUE(RunClock(5, 100, [&] { return !m_data.RequestsOf(0xD12C).empty(); }, sendVoice));
    EXPECT_EQ(0u, Logged("udp drop pkg much"));

    // Most voice packets and their acknowledgements are lost from now on.
    m_relay.SetLoss(0.7);
    ASSERT_TRUE(RunClock(
        120, 100, [&] { return m_tcp.LinkCount() == 1 && DataStatus() == CConference::DATA_CONN_BOUND; },
        sendVoice));
    EXPECT_EQ(1u, Logged("udp drop pkg much, reset to tcp"));
    EXPECT_EQ(1u, Logged("CConference::ResetDataConnection"));
    EXPECT_EQ(1, TcpOnly());
    EXPECT_EQ(0u, OptionUpdates());
    EXPECT_EQ(1u, m_data.LinkCount());
    EXPECT_EQ(SESSION_STATUS_ENROLLED, StatusOf(voice));
    ASSERT_TRUE(RunClock(5, 100, [&] { return !m_tcp.RequestsOf(0xD12C).empty(); }, sendVoice));
}

// A connect result outside a data connect under way is released and ignored.
TEST_F(DataConnectionTest, StrayConnectResultIsReleased) {
    Join();
    CRtAutoPtr<rttest::CFakeConnection> stray(new rttest::CFakeConnection());
    OnConf([&] { Conf()->OnConnectionReady(0, stray.Get(), nullptr); });
    EXPECT_EQ(1u, stray->Disconnects().size());
    EXPECT_EQ(CConference::DATA_CONN_NONE, DataStatus());
}

// Before the join the data connection is refused with 10015 and nothing starts.
TEST_F(DataConnectionTest, RefusedOutsideTheJoin) {
    int rv = 0;
    OnConf([&] { rv = Conf()->CreateDataConnection(nullptr); });
    EXPECT_EQ(RT_ERROR_INVALID_STATE, rv);
    EXPECT_EQ(CConference::DATA_CONN_NONE, DataStatus());
}

}  // namespace
