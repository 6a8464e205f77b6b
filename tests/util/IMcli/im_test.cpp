// The IM session end to end through the real provider: fake IM controllers and a fake IM server on
// loopback, the session on its own thread, every timer on the fake clock. Login and its failures,
// presence and subscriptions, chat with the broadcast to users coming online, the keep-alive, the
// loss of the command connection, options and the received messages that must raise nothing.
#include "im.h"

#include <string>
#include <vector>

#include "FakeConnection.h"
#include "FakeTransport.h"
#include "IMTestKit.h"
#include "imconnection.h"
#include "improvider.h"

namespace {

using namespace imtest;

class ImSessionTest : public CImFixture {
protected:
    void SetUp() override {
        CImFixture::SetUp();
        OnWorker([&] {
            ASSERT_EQ(0, IIM::CreateInstance(CIM::IM_CONF_ID, CCmUserID(kSite, kUser), 0, &m_sink, m_im));
        });
    }
    void TearDown() override {
        OnWorker([&] {
            if (m_im) IIM::DestoryInstance(m_im);
            m_im = nullptr;
        });
        CImFixture::TearDown();
    }

    CIM* Session() { return static_cast<CIM*>(m_im); }

    int Login(std::vector<rttest::CFakeController*> const& aControllers, int aPingType = 0) {
        int rv = -1;
        OnWorker([&] { rv = LoginHere(aControllers, aPingType); });
        return rv;
    }
    // On the session's thread.
    int LoginHere(std::vector<rttest::CFakeController*> const& aControllers, int aPingType = 0) {
        std::vector<CRtString> texts = Texts(aControllers);
        return m_im->LoginIM_(kCluster, static_cast<int>(texts.size()), texts.data(), kName, "site-a", kUser, kSite,
                              kSecond, kThird, false, aPingType);
    }

    // Logged in on the fake server.
    void LoggedIn() {
        ASSERT_EQ(0, Login({&ControllerToServer()}));
        ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN));
        ASSERT_EQ(std::vector<int>({0}), m_sink.LoginResults());
    }

    // The server pushes one message with its wrap type; the session has handled it when this returns
    // (waits for aKind to reach aCount).
    void Push(unsigned aWrap, std::string const& aMessage, CImEvent::EKind aKind, size_t aCount) {
        m_server.SendToAll(imwire::Wrap(aWrap, aMessage));
        ASSERT_TRUE(m_sink.WaitCount(aKind, aCount));
    }

    // Every chat message the server has by now: a presence sent as a marker is waited for first, so
    // whatever the session sent before it has arrived.
    std::vector<std::string> Chats() {
        size_t const markers = m_server.RequestsOf(262).size() + 1;
        OnWorker([&] { m_im->SetPresence(1); });
        EXPECT_TRUE(ElapseUntil(10, [&] { return m_server.RequestsOf(262).size() == markers; }));
        return m_server.RequestsOf(529);
    }

    std::string ChatTo(uint32_t aUser, std::string const& aText) {
        return imwire::Wrap(imwire::WRAP_CHAT, imwire::Chat(kSite, kUser, kName, kSite, aUser, aText));
    }

    template <class Call>
    int OnSession(Call aCall) {
        int rv = -1;
        OnWorker([&] { rv = aCall(*m_im); });
        return rv;
    }

    IIM* m_im = nullptr;
};

// ---- login

// The login carries the identity, the cluster id, the user name, authentication type 0, the third
// text and an empty version; the server saw no hand unit, and the second text went nowhere.
TEST_F(ImSessionTest, LoginReportsTheServersAnswer) {
    rttest::CFakeController& controller = ControllerToServer();
    ASSERT_EQ(0, Login({&controller}));
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN));
    EXPECT_EQ(std::vector<int>({0}), m_sink.LoginResults());
    EXPECT_EQ(imwire::PingRequest(10103, kCluster, kSite, kUser), controller.Requests()[0]);
    ASSERT_EQ(1u, m_server.RequestCount());
    EXPECT_EQ(imwire::Wrap(imwire::WRAP_CONTROL, imwire::Login(kSite, kUser, kCluster, kName, kThird)),
              m_server.Requests()[0]);
    EXPECT_TRUE(m_server.HandUnits().empty());
    EXPECT_EQ(CIM::IM_STATUS_CONNECTED, Session()->GetStatus());
    TransportAddress peer;
    EXPECT_EQ(0, OnSession([&](IIM& aIm) { return aIm.GetOption(CIM::OPT_CMD_ADDRESS, &peer); }));
    EXPECT_EQ("127.0.0.1", peer.ip);
    EXPECT_EQ(m_server.Port(), peer.port);
    EXPECT_EQ(NET_PROTOCOL_TCP, peer.protocol);
    std::string const log = m_log.Text();
    EXPECT_EQ(std::string::npos, log.find(kSecond));
    EXPECT_NE(std::string::npos, log.find("CIM::OnConnectionReady, real command connection: tcp127.0.0.1:"));
}

// The server's answer is reported whatever it is.
TEST_F(ImSessionTest, RefusedLoginIsReported) {
    rttest::CFakeController& controller = NewController();
    controller.Then(CServerAction::Reply({ServerAnswer()}));
    m_server.On(287, CServerAction::Reply({imwire::Wrap(imwire::WRAP_CONTROL, imwire::LoginAnswer(3007))}));
    ASSERT_EQ(0, Login({&controller}));
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN));
    EXPECT_EQ(std::vector<int>({3007}), m_sink.LoginResults());
}

TEST_F(ImSessionTest, UnavailableReportsMinusOneAndTheNextControllerLogsIn) {
    rttest::CFakeController& busy = NewController();
    busy.Then(CServerAction::Reply({imwire::PingAnswer(8004, "", 0)}));
    rttest::CFakeController& good = ControllerToServer();
    ASSERT_EQ(0, Login({&busy, &good}));
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN, 2));
    EXPECT_EQ(std::vector<int>({-1, 0}), m_sink.LoginResults());
}

TEST_F(ImSessionTest, RedirectLogsInThroughTheSecondController) {
    rttest::CFakeController& second = ControllerToServer();
    rttest::CFakeController& first = NewController();
    first.Then(CServerAction::Reply({imwire::PingAnswer(8005, "127.0.0.1", second.Port())}));
    ASSERT_EQ(0, Login({&first}));
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN));
    EXPECT_EQ(std::vector<int>({0}), m_sink.LoginResults());
    EXPECT_EQ(1u, second.RequestCount());
}

struct FailureRow {
    char const* m_name;
    int m_expected;
    // The controller's answer; empty: silent.
    std::string m_answer;
};

void PrintTo(FailureRow const& aRow, std::ostream* aOut) {
    *aOut << aRow.m_name;
}

class ImLoginFailureTest : public ImSessionTest, public ::testing::WithParamInterface<FailureRow> {};

// A final answer other than 0 and a ping that times out end the login in state 0 with their code;
// so does a server address where nothing listens.
TEST_P(ImLoginFailureTest, EndsInStateZeroWithItsCode) {
    FailureRow const& row = GetParam();
    rttest::CFakeController& a = NewController();
    rttest::CFakeController& b = NewController();
    if (!row.m_answer.empty()) a.Then(CServerAction::Reply({row.m_answer}));
    ASSERT_EQ(0, Login({&a, &b}));
    ASSERT_TRUE(ElapseUntil(90, [&] { return m_sink.Count(CImEvent::LOGIN) == 1; }));
    int const result = m_sink.LoginResults()[0];
    if (row.m_expected)
        EXPECT_EQ(row.m_expected, result);
    else
        EXPECT_TRUE(result > 20000 && result < 20028) << result;
    EXPECT_EQ(CIM::IM_STATUS_IDLE, Session()->GetStatus());
    EXPECT_EQ(RT_ERROR_INVALID_STATE, OnSession([](IIM& aIm) { return aIm.SendIMChat(5, "x", 1); }));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ImLoginFailureTest,
    ::testing::Values(FailureRow{"Silent", 40100, ""},
                      FailureRow{"InvalidCluster", 8006, imwire::PingAnswer(8006, "127.0.0.1", 1)},
                      FailureRow{"NothingListens", 0,
                                 imwire::PingAnswer(0, "127.0.0.1", rttest::FreeTcpPort())}),
    [](::testing::TestParamInfo<FailureRow> const& aInfo) { return std::string(aInfo.param.m_name); });

TEST_F(ImSessionTest, LoginWithoutControllersStartsNothing) {
    EXPECT_EQ(0, Login({}));
    EXPECT_EQ(CIM::IM_STATUS_PINGING, Session()->GetStatus());
    Elapse(70);
    EXPECT_TRUE(m_sink.Events().empty());
}

// A new login from inside the report of an unavailable server replaces the ping that is reporting:
// the old one asks no further controller.
TEST_F(ImSessionTest, LoginAgainFromInsideTheUnavailableReport) {
    rttest::CFakeController& busy = NewController();
    rttest::CFakeController& busySecond = NewController();
    busy.Then(CServerAction::Reply({imwire::PingAnswer(8004, "", 0)}));
    rttest::CFakeController& good = ControllerToServer();
    m_sink.m_OnEvent = [&](CImEvent const& aEvent) {
        if (aEvent.m_Kind == CImEvent::LOGIN && aEvent.m_nValue == -1) LoginHere({&good});
    };
    ASSERT_EQ(0, Login({&busy, &busySecond}));
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN, 2));
    m_sink.m_OnEvent = nullptr;
    EXPECT_EQ(std::vector<int>({-1, 0}), m_sink.LoginResults());
    EXPECT_EQ(0u, busySecond.LinkCount());
    EXPECT_EQ(1u, busy.RequestCount());
}

// A second login while the command connection is still being made cancels that connect: one port,
// one login on the server.
TEST_F(ImSessionTest, SecondLoginWhileConnectingLeavesOneConnection) {
    rttest::CFakeController& controller = ControllerToServer();
    OnWorker([&] {
        TransportAddress server;
        server.ip = "127.0.0.1";
        server.port = m_server.Port();
        Session()->OnPingResult(0, server, TransportAddress());
        EXPECT_EQ(CIM::IM_STATUS_CONNECTING, Session()->GetStatus());
        EXPECT_EQ(0, LoginHere({&controller}));
    });
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN));
    Elapse(5);
    EXPECT_EQ(std::vector<int>({0}), m_sink.LoginResults());
    EXPECT_EQ(1u, m_server.RequestsOf(287).size());
    OnWorker([&] {
        ASSERT_NE(nullptr, Session()->GetPort());
        EXPECT_NE(nullptr, Session()->GetPort()->GetCommandConnection());
        EXPECT_EQ(nullptr, Session()->GetPort()->GetAssistantConnection());
    });
}

// A connection reported ready outside the connect is dropped while there is no port, and becomes the
// port's assistant connection once there is one: a TCP one tells the sink of option 4103, once.
TEST_F(ImSessionTest, ConnectionReadyOutsideTheConnect) {
    CRtAutoPtr<rttest::CFakeConnection> stray(new rttest::CFakeConnection());
    OnWorker([&] { Session()->OnConnectionReady(0, stray.Get(), nullptr); });
    EXPECT_EQ(1u, stray->Disconnects().size());

    LoggedIn();
    CRtAutoPtr<rttest::CFakeTransport> lower;
    rttest::RunOnNet([&] { lower = new rttest::CFakeTransport(); });
    CRtAutoPtr<rttest::CFakeConnection> data(new rttest::CFakeConnection());
    TransportAddress peer;
    peer.ip = "10.4.4.4";
    peer.port = 9600;
    peer.protocol = NET_PROTOCOL_TCP;
    data->SetPeer(peer);
    data->SetLower(lower.Get());
    OnWorker([&] { Session()->OnConnectionReady(0, data.Get(), nullptr); });
    EXPECT_TRUE(data->Disconnects().empty());
    ASSERT_EQ(1u, m_sink.Count(CImEvent::OPTION));
    EXPECT_EQ(4103, m_sink.Of(CImEvent::OPTION)[0].m_nValue);
    EXPECT_EQ(1u, m_sink.Of(CImEvent::OPTION)[0].m_user);
    int tcp = 0;
    EXPECT_EQ(0, OnSession([&](IIM& aIm) { return aIm.GetOption(CIM::OPT_TCP_DATA, &tcp); }));
    EXPECT_EQ(1, tcp);
    OnWorker([&] {
        IIM::DestoryInstance(m_im);
        m_im = nullptr;
    });
    rttest::RunOnNet([&] { lower = nullptr; });
    rttest::Settle();
    EXPECT_EQ(1u, data->Disconnects().size());
}

// ---- presence and subscriptions

TEST_F(ImSessionTest, StatusListBecomesThePresenceText) {
    LoggedIn();
    Push(imwire::WRAP_CONTROL, imwire::StatusList({{kSite, 17, 1}, {kSite, 9, 0}}), CImEvent::USER_STATUS, 1);
    std::string const expected =
        "<users><user><userid>17</userid><status>1</status></user>"
        "<user><userid>9</userid><status>0</status></user></users>";
    CImEvent const event = m_sink.Of(CImEvent::USER_STATUS)[0];
    EXPECT_EQ(expected, event.m_text);
    EXPECT_EQ(static_cast<int>(expected.size()), event.m_nValue);
}

TEST_F(ImSessionTest, PresenceSubscriptionAndLogoffOnTheWire) {
    LoggedIn();
    struct Row {
        int m_presence;
        unsigned m_sent;
    } const rows[] = {{7, 0}, {-1, 0}, {0, 0}, {1, 1}, {3, 3}, {4, 0}};
    uint32_t const now = static_cast<uint32_t>(m_clock.Now().GetSec());
    for (Row const& row : rows) {
        EXPECT_EQ(0, OnSession([&](IIM& aIm) { return aIm.SetPresence(row.m_presence); }));
        ASSERT_TRUE(m_server.WaitRequests(1 + (&row - rows) + 1));
        EXPECT_EQ(imwire::Wrap(imwire::WRAP_CONTROL, imwire::Status(kSite, kUser, row.m_sent, now)),
                  m_server.Requests().back())
            << row.m_presence;
    }
    std::vector<im_User> users = {{"17"}, {"abc"}, {"9"}};
    EXPECT_EQ(0, OnSession([&](IIM& aIm) { return aIm.SubscribeUserStatus(users); }));
    EXPECT_EQ(0, OnSession([](IIM& aIm) { return aIm.Logoff(); }));
    ASSERT_TRUE(m_server.WaitRequests(9));
    EXPECT_EQ(imwire::Wrap(imwire::WRAP_CONTROL, imwire::Subscribe(kSite, kUser, {{kSite, 17}, {kSite, 0}, {kSite, 9}})),
              m_server.Requests()[7]);
    EXPECT_EQ(imwire::Wrap(imwire::WRAP_CONTROL, imwire::Logoff(kSite, kUser)), m_server.Requests()[8]);
    // The session stays after its own logoff.
    EXPECT_EQ(CIM::IM_STATUS_CONNECTED, Session()->GetStatus());
}

TEST_F(ImSessionTest, PresenceAndOfflineNoticeFromTheServer) {
    LoggedIn();
    Push(imwire::WRAP_CONTROL, imwire::Status(kSite, 42, 2), CImEvent::PRESENCE, 1);
    CImEvent const presence = m_sink.Of(CImEvent::PRESENCE)[0];
    EXPECT_EQ(42u, presence.m_user);
    EXPECT_EQ(2, presence.m_nValue);
    Push(imwire::WRAP_CONTROL, imwire::Logoff(kSite, kUser, 5), CImEvent::OFFLINE, 1);
    EXPECT_EQ(CIM::IM_STATUS_CONNECTED, Session()->GetStatus());
}

// ---- chat

TEST_F(ImSessionTest, BroadcastReachesOnlineUsersButNotItself) {
    LoggedIn();
    Push(imwire::WRAP_CONTROL,
         imwire::StatusList({{kSite, 5, 0}, {kSite, 6, 1}, {kSite, 7, 3}, {kSite, 8, 4}, {kSite, kUser, 1}}),
         CImEvent::USER_STATUS, 1);
    std::string const text = "greetings-xyz";
    EXPECT_EQ(0, OnSession([&](IIM& aIm) { return aIm.SendIMChat(0, text.data(), static_cast<int>(text.size())); }));
    std::vector<std::string> const expected = {ChatTo(6, text), ChatTo(7, text)};
    EXPECT_EQ(expected, Chats());
    EXPECT_TRUE(Logged("CIM::SendIMChat userid is myself"));
    EXPECT_FALSE(Logged(text));
}

// The first user coming online after a broadcast gets it, the next one does not until the next
// broadcast, and a user served once never again; a private message is neither the broadcast text nor
// a reason to send it again.
TEST_F(ImSessionTest, BroadcastGoesToTheFirstUserComingOnline) {
    LoggedIn();
    size_t presences = 0;
    auto comesOnline = [&](uint32_t aUser, unsigned aStatus) {
        Push(imwire::WRAP_CONTROL, imwire::Status(kSite, aUser, aStatus), CImEvent::PRESENCE, ++presences);
    };
    EXPECT_EQ(0, OnSession([](IIM& aIm) { return aIm.SendIMChat(0, "A", 1); }));
    EXPECT_TRUE(Chats().empty());
    EXPECT_EQ(0, OnSession([](IIM& aIm) { return aIm.SendIMChat(9, "P", 1); }));
    comesOnline(5, 0);
    comesOnline(5, 1);
    comesOnline(6, 2);
    EXPECT_EQ(0, OnSession([](IIM& aIm) { return aIm.SendIMChat(0, "B", 1); }));
    comesOnline(5, 3);
    comesOnline(7, 1);
    comesOnline(6, 1);
    std::vector<std::string> const expected = {ChatTo(9, "P"), ChatTo(5, "A"), ChatTo(7, "B")};
    EXPECT_EQ(expected, Chats());
}

TEST_F(ImSessionTest, ReceivedChatAndWrapTypeIgnored) {
    LoggedIn();
    std::string const text("incoming-abc\0", 13);
    Push(imwire::WRAP_CHAT, imwire::Chat(kSite, 5, "bob", kSite, kUser, text), CImEvent::MESSAGE, 1);
    Push(imwire::WRAP_CHAT, imwire::Chat(kSite, 5, "bob", kSite, kUser, ""), CImEvent::MESSAGE, 2);
    std::vector<CImEvent> const messages = m_sink.Of(CImEvent::MESSAGE);
    EXPECT_EQ(text, messages[0].m_text);
    EXPECT_EQ(13, messages[0].m_nValue);
    EXPECT_EQ("", messages[1].m_text);
    EXPECT_EQ(0, messages[1].m_nValue);
    // Behind the chat wrap type, a login answer is a login answer.
    Push(imwire::WRAP_CHAT, imwire::LoginAnswer(42), CImEvent::LOGIN, 2);
    EXPECT_EQ(42, m_sink.LoginResults()[1]);
    EXPECT_FALSE(Logged("incoming-abc"));
}

// Cut messages and unknown types raise nothing; a cut chat message is refused by both factories.
TEST_F(ImSessionTest, CutAndUnknownMessagesRaiseNothing) {
    std::string const chat = imwire::Chat(kSite, 5, "bob", kSite, kUser, "");
    std::vector<std::string> blocks;
    for (size_t length = 0; length < chat.size(); ++length) blocks.push_back(chat.substr(0, length));
    blocks.push_back(imwire::LoginAnswer(0).substr(0, 13));
    blocks.push_back(imwire::StatusList({{kSite, 1, 1}}).substr(0, 20));
    blocks.push_back(imwire::KeepAlive(kSite, kUser));
    blocks.push_back(rttest::CWireBytes().U16(999).U32(0).U32(0));
    OnWorker([&] {
        for (std::string const& bytes : blocks) {
            rttest::COwnedBlock block(bytes);
            Session()->OnReceiveData(block.Get());
        }
    });
    EXPECT_TRUE(m_sink.Events().empty());
    EXPECT_TRUE(Logged("CIM::OnReceiveData, receive wrong pdu, pdu type=260"));
}

// ---- keep-alive and loss

TEST_F(ImSessionTest, KeepAliveEveryTwentySecondsWarnsWhenLate) {
    LoggedIn();
    std::string const keepAlive = imwire::Wrap(imwire::WRAP_CONTROL, imwire::KeepAlive(kSite, kUser));
    Elapse(19);
    EXPECT_EQ(0u, m_server.RequestsOf(260).size());
    Elapse(1);
    ASSERT_TRUE(m_server.WaitRequests(2));
    EXPECT_EQ(keepAlive, m_server.Requests()[1]);
    // 31 s since the last one in a single jump (missed periods are not fired), then 9, then 30.
    for (long step : {31L, 9L, 30L}) {
        m_clock.Advance(CRtTimeValue(step, 0));
        Kick();
    }
    ASSERT_TRUE(m_server.WaitRequests(5));
    EXPECT_EQ(4u, m_server.RequestsOf(260).size());
    std::string const log = m_log.Text();
    EXPECT_NE(std::string::npos, log.find("keep-alive late, seconds=31"));
    EXPECT_EQ(std::string::npos, log.find("keep-alive late, seconds=30"));
}

TEST_F(ImSessionTest, LostCommandConnectionEndsTheSession) {
    LoggedIn();
    m_server.CloseLinks();
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN, 2));
    int const reason = m_sink.LoginResults()[1];
    EXPECT_TRUE(reason > 20000 && reason < 20028) << reason;
    EXPECT_EQ(CIM::IM_STATUS_IDLE, Session()->GetStatus());
    EXPECT_EQ(RT_ERROR_INVALID_STATE, OnSession([](IIM& aIm) { return aIm.SendIMChat(5, "x", 1); }));
    EXPECT_EQ(RT_ERROR_INVALID_STATE, OnSession([](IIM& aIm) { return aIm.SetPresence(1); }));
    // The keep-alive stopped with it: no send is even tried.
    Elapse(45);
    std::string const log = m_log.Text();
    size_t asserts = 0;
    for (size_t at = log.find("Assert failed: m_conn.Get()"); at != std::string::npos;
         at = log.find("Assert failed: m_conn.Get()", at + 1))
        ++asserts;
    // The two refused sends; a level-0 line stands in the info file and in the error file.
    EXPECT_EQ(2u * 2u, asserts);
    // The application logs in again.
    ASSERT_EQ(0, Login({&ControllerToServer()}));
    ASSERT_TRUE(m_sink.WaitCount(CImEvent::LOGIN, 3));
    EXPECT_EQ(0, m_sink.LoginResults()[2]);
}

// ---- the session's other operations

TEST_F(ImSessionTest, SendsBeforeTheConnectionAreRefused) {
    EXPECT_EQ(RT_ERROR_INVALID_STATE, OnSession([](IIM& aIm) { return aIm.SetPresence(1); }));
    EXPECT_EQ(RT_ERROR_INVALID_STATE, OnSession([](IIM& aIm) { return aIm.Logoff(); }));
    EXPECT_EQ(RT_ERROR_INVALID_STATE, OnSession([](IIM& aIm) { return aIm.SendIMChat(0, "x", 1); }));
    EXPECT_EQ(RT_ERROR_INVALID_ARG, OnSession([](IIM& aIm) { return aIm.SendIMChat(5, nullptr, 3); }));
    EXPECT_TRUE(Logged("Assert failed: m_conn.Get()"));
}

TEST_F(ImSessionTest, Options) {
    struct SetRow {
        unsigned m_option;
        unsigned m_value;
        int m_result;
    } const sets[] = {{4098, 2, RT_ERROR_INVALID_ARG}, {4098, 1, 0}, {4102, 0, 0}, {4104, 1, 0}, {4099, 1, 10004}};
    for (SetRow const& row : sets) {
        unsigned value = row.m_value;
        EXPECT_EQ(row.m_result, OnSession([&](IIM& aIm) { return aIm.SetOption(row.m_option, &value); }))
            << row.m_option;
    }
    struct GetRow {
        unsigned m_option;
        int m_result;
        int m_value;
    } const gets[] = {{4098, 0, 1}, {4103, 0, 0}, {117, RT_ERROR_INVALID_STATE, -7},
                      {4100, RT_ERROR_INVALID_STATE, -7}, {4353, RT_ERROR_INVALID_STATE, -7}, {4110, 10004, -7}};
    for (GetRow const& row : gets) {
        int value = -7;
        EXPECT_EQ(row.m_result, OnSession([&](IIM& aIm) { return aIm.GetOption(row.m_option, &value); }))
            << row.m_option;
        EXPECT_EQ(row.m_value, value) << row.m_option;
    }
    EXPECT_TRUE(Logged("CIM::SetOpt, conference support security"));
}

// Application data goes bare (no wrap type) as a session-server data message.
TEST_F(ImSessionTest, SendDataGoesUnwrapped) {
    EXPECT_EQ(RT_ERROR_INVALID_ARG, OnSession([](IIM& aIm) {
                  return aIm.SendData(COrvoSID(), DATA_PRIORITY_NORMAL, 1, 0, nullptr);
              }));
    EXPECT_TRUE(Logged("Assert failed: length && lpData"));
    LoggedIn();
    unsigned char data[] = {'d', 'a', 't', 'a'};
    EXPECT_EQ(0, OnSession([&](IIM& aIm) { return aIm.SendData(COrvoSID(), DATA_PRIORITY_NORMAL, 1, 4, data); }));
    ASSERT_TRUE(m_server.WaitRequests(2));
    std::string const sent = m_server.Requests()[1];
    EXPECT_EQ(115, rttest::CFakeImServer::WrapOf(sent));
    EXPECT_EQ("data", sent.substr(sent.size() - 4));
}

// The provider keeps one session per (conference id, user).
TEST_F(ImSessionTest, ProviderFindsTheSessionOfAPair) {
    OnWorker([&] {
        IIM* same = nullptr;
        EXPECT_EQ(RT_ERROR_FOUND, IIM::CreateInstance(CIM::IM_CONF_ID, CCmUserID(kSite, kUser), 0, &m_sink, same));
        EXPECT_EQ(m_im, same);
        IIM* other = nullptr;
        EXPECT_EQ(0, IIM::CreateInstance(CIM::IM_CONF_ID, CCmUserID(kSite, kUser + 1), 0, &m_sink, other));
        EXPECT_NE(m_im, other);
        EXPECT_EQ(Session(), CIMProvider::Instance()->GetIM(CIM::IM_CONF_ID, CCmUserID(kSite, kUser), 0));
        EXPECT_EQ(nullptr, CIMProvider::Instance()->GetIM("85693213", CCmUserID(kSite, kUser), 0));
        IIM::DestoryInstance(other);
        same->ReleaseReference();
        EXPECT_EQ(1u, CIMProvider::Instance()->GetIMCount());
    });
}

}  // namespace
