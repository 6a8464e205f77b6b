// Sessions of a joined conference end to end: created, enrolled, used, detached and closed over the
// fake conference server, their data encrypted with the conference key; a session outliving its
// conference touches nothing freed. The wire is pinned by hand-written bytes.
#include "confsession.h"

#include <stdlib.h>

#include <chrono>
#include <thread>

#include "ConfTestKit.h"
#include "CryptoHex.h"
#include "FakeConfServer.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "RtMd5.h"
#include "TestSupport.h"
#include "conference.h"

namespace {

using namespace conftest;
using rttest::CServerAction;

// The low bits tell a node's sessions apart, so session data is addressed to this value and
// conference messages to kNodeId itself.
unsigned const kSessUser = kNodeId | 1;  // the user's id in session 1
unsigned const kPeer = 0x01200200;        // another user, sub id 0
unsigned const kSessSvr = 0x03400000;

// The wire has the ID before the type, the reverse of the parameters here and of CSessionKey. The
// same wire is returned, so a caller can go on appending the body.
CWireBytes Key(CWireBytes& aWire, unsigned aType = RT_SESS_TYPE_CHAT, unsigned aId = 1) {
    return aWire.U16(aId).U16(aType);
}

std::string CreateRequest(std::string const& aName) {
    CWireBytes wire;
    Header(wire, 120, kTopServerId, kNodeId);
    return Key(wire).Str(aName).U16(0);
}
// Addressed to the node, not to a session user, since no user id exists before the enrolment.
std::string CreateAnswer(int aResult, unsigned aType = RT_SESS_TYPE_CHAT) {
    CWireBytes wire;
    Header(wire, 121, kNodeId, kTopServerId);
    return Key(wire, aType).I32(aResult);
}
// The creator tells whose session it is. With the own node, the notice belongs to the request sent
// before; with kPeer, it announces a session opened by somebody else.
std::string CreateNotice(unsigned aType = RT_SESS_TYPE_CHAT, unsigned aCreator = kNodeId) {
    CWireBytes wire;
    Header(wire, 124, kNodeId, kTopServerId);
    return Key(wire, aType).Sid(kSessSvr).Sid(aCreator).Str("talk").Sid(0).Sid(0).Sid(0);
}
// The 7 and "me" are the roster values the tests pass to Enroll, and the roster flag comes last.
std::string EnrollRequest(unsigned aFlag) {
    CWireBytes wire;
    Header(wire, 201, kSrcServerId, kNodeId);
    return Key(wire).Sid(kNodeId).U32(7).Str("me").U32(aFlag);
}
// Server and top are the same by default. A test passes a different aTop to make the session
// report itself to the top server with a 216.
std::string EnrollAnswer(int aResult, unsigned aSvr = kSrcServerId, unsigned aTop = kSrcServerId) {
    CWireBytes wire;
    Header(wire, 202, kNodeId, kSrcServerId);
    return Key(wire).Sid(kSessUser).Sid(aSvr).Sid(aTop).I32(aResult);
}
// Data has a shorter head than the other messages and no length before the payload, so the payload
// runs to the end of the message.
std::string AppData(unsigned aDst, unsigned aSrc, std::string const& aPayload, unsigned aFlag = 1) {
    return CWireBytes().U16(209).Sid(aDst).Sid(aSrc).U32(aFlag).U16(1).Raw(aPayload);
}
// Sent from the session's user id, which shows that the session still had it when it was detached.
std::string DetachRequest(int aReason, unsigned aSvr = kSrcServerId) {
    CWireBytes wire;
    Header(wire, 205, aSvr, kSessUser);
    return wire.I32(aReason);
}
std::string CloseNotice(int aReason) {
    CWireBytes wire;
    Header(wire, 123, kNodeId, kTopServerId);
    return Key(wire).I32(aReason);
}

class ConfSessionTest : public CConfObjectTest {
protected:
    void SetUp() override {
        CConfObjectTest::SetUp();
        ASSERT_TRUE(m_controller.IsListening());
        ASSERT_TRUE(m_server.IsListening());
        // The join goes through two fakes: the controller's answer names the address of the
        // conference server, which then has to answer 101 and 106 before the join is confirmed.
        m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {m_server.Address()}, 42)}));
        m_server.On(101, CServerAction::Reply({JoinAnswer(0)}));
        // The qualification is needed: in this file the plain name means the session's 202 answer,
        // which hides the conference's own.
        m_server.On(106, CServerAction::Reply({conftest::EnrollAnswer(0)}));
        m_server.On(103, CServerAction::Reply({LeaveAnswer()}));
        // One create request brings both the answer and the notice, so the client has to fold the
        // two into a single session.
        m_server.On(120, CServerAction::Reply({CreateAnswer(0), CreateNotice()}));
        // The notice has a fixed 40600, whatever reason the close request gave.
        m_server.On(122, CServerAction::Reply({CloseNotice(40600)}));
    }

    // The tests need the concrete class for GetSession and for feeding in messages, which the
    // fixture's interface pointer does not offer here.
    CConference* Conf() { return static_cast<CConference*>(m_conf); }

    void Join() {
        OnConf([&] {
            CRtString controller(m_controller.Text());
            m_conf->JoinConference(Detail(), Self(), 1, &controller, 0, 0, 0, CJoinInfo());
        });
        // A failed ASSERT leaves this helper only, so the calling test runs on to its own checks.
        ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
        Kick();
    }

    // Joined, with the chat session created, opened by the component and enrolled.
    void OpenChat(unsigned aFlag = 0x10, std::string const& aAnswer = EnrollAnswer(0)) {
        Join();
        // The enrol answer is scripted per test, so one helper covers success, refusal and a
        // separate top server.
        m_server.On(201, CServerAction::Reply({aAnswer}));
        int rv = -1;
        OnConf([&] { rv = m_conf->CreateSession(CSessionKey(RT_SESS_TYPE_CHAT, 1), 0, nullptr, "talk"); });
        ASSERT_EQ(0, rv);
        ASSERT_TRUE(m_sink.WaitCount(CConfEvent::SESSION_CONFIRM));
        Kick();
        // The session object comes with the confirm event and not from CreateSession, so it exists
        // only after the wait above.
        ASSERT_NE(nullptr, m_session);
        OnConf([&] {
            // The component is attached before the enrolment starts, so the answer has somebody to
            // go to.
            m_session->OpenWith(&m_comp);
            rv = m_session->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), aFlag);
        });
        ASSERT_EQ(0, rv);
        ASSERT_TRUE(m_comp.WaitCount(CSessEvent::ENROLL));
        Kick();
    }

    // Hides the base version to fix the conference. The bytes enter as if the server had sent
    // them, without the fake server taking part.
    void Deliver(std::string const& aBytes) { CConfThreadTest::Deliver(Conf(), aBytes); }

    int Send(std::string const& aData, unsigned aFlag = 1) {
        int rv = -1;
        // SendData takes a writable pointer, so the text is copied first and the caller's string
        // stays as it was.
        std::string data = aData;
        OnConf([&] {
            rv = m_session->SendData(COrvoSID(kPeer), DATA_PRIORITY_NORMAL, aFlag,
                                     static_cast<unsigned>(data.size()), reinterpret_cast<unsigned char*>(&data[0]));
        });
        return rv;
    }

    // The requests of one type once at least aAtLeast of them arrived (5 s at most).
    std::vector<std::string> Sent(unsigned short aType, size_t aAtLeast = 0) {
        // With aAtLeast at 0 the loop does not wait at all: this form is for checking that nothing
        // of a type was sent.
        Kick();
        // 500 turns of 10 ms make the 5 s. After that the requests found so far are returned, so a
        // missing one shows up as a failed comparison and not as a hang.
        for (int i = 0; i < 500 && m_server.RequestsOf(aType).size() < aAtLeast; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_server.RequestsOf(aType);
    }

    int SessionStatus() {
        int status = -1;
        // The status is read on the conference thread, where the session changes it.
        OnConf([&] { status = static_cast<CConfSession*>(m_session)->GetStatus(); });
        return status;
    }

    rttest::CLogCapture m_log;
    rttest::CFakeController m_controller;
    rttest::CFakeConfServer m_server;
    CRecordingSessionSink m_comp;
};

TEST_F(ConfSessionTest, CreateEnrollSendAndCloseAChat) {
    // Scripted before the chat is opened, so the echo is ready for the first data message.
    m_server.On(209, CServerAction::Reply({AppData(kSessUser, kPeer, "pong")}));
    OpenChat();
    EXPECT_EQ(std::vector<std::string>{CreateRequest("talk")}, Sent(120, 1));
    // 121 and then 124 for the key asked for: one confirm and one object.
    ASSERT_EQ(1u, m_sink.Count(CConfEvent::SESSION_CONFIRM));
    EXPECT_EQ(0u, m_sink.Count(CConfEvent::SESSION_INDICATION));
    EXPECT_EQ("talk", m_sink.Of(CConfEvent::SESSION_CONFIRM)[0].m_name);
    // A lookup by key must give the very object the confirm handed out.
    OnConf([&] { EXPECT_EQ(m_session, Conf()->GetSession(CSessionKey(RT_SESS_TYPE_CHAT, 1), 0)); });

    EXPECT_EQ(std::vector<std::string>{EnrollRequest(0x10)}, Sent(201, 1));
    std::vector<CSessEvent> events = m_comp.Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(CSessEvent::ENROLL, events[0].m_Kind);
    EXPECT_EQ((std::vector<unsigned>{kSessUser, kSrcServerId, kSrcServerId}), events[0].m_values);
    // The roster snapshot, empty as the conference roster is.
    EXPECT_EQ(CSessEvent::ROSTER, events[1].m_Kind);
    EXPECT_EQ(0, events[1].m_nResult);
    EXPECT_TRUE(Sent(216).empty());  // server and top are one
    EXPECT_EQ(SESSION_STATUS_ENROLLED, SessionStatus());

    // Echoed by the server to the session's user id.
    EXPECT_EQ(0, Send("ping"));
    ASSERT_TRUE(m_comp.WaitCount(CSessEvent::DATA));
    // The data goes to the peer from the session's user id, not from the node, and the echo comes
    // back to that same id.
    EXPECT_EQ(std::vector<std::string>{AppData(kPeer, kSessUser, "ping")}, Sent(209));
    CSessEvent const data = m_comp.Of(CSessEvent::DATA)[0];
    EXPECT_EQ("pong", data.m_data);
    EXPECT_EQ(kPeer, data.m_values[0]);

    int rv = -1;
    // CloseSession only sends the request. The end comes with the server's notice, which detaches
    // the component first-hand and also tells the conference sink, both with 40600.
    OnConf([&] { rv = m_conf->CloseSession(CSessionKey(RT_SESS_TYPE_CHAT, 1), 40600); });
    EXPECT_EQ(0, rv);
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::SESSION_CLOSE));
    Kick();
    ASSERT_EQ(1u, m_comp.Count(CSessEvent::DETACH));
    EXPECT_EQ(40600, m_comp.Of(CSessEvent::DETACH)[0].m_nResult);
    EXPECT_EQ(40600, m_sink.Of(CConfEvent::SESSION_CLOSE)[0].m_nResult);
    OnConf([&] { EXPECT_EQ(nullptr, Conf()->GetSession(CSessionKey(RT_SESS_TYPE_CHAT, 1), 0)); });
    // Unrouted now: the echo finds nobody.
    Deliver(AppData(kSessUser, kPeer, "late"));
    // Still the one "pong" from before: closing has taken away the session's user id along with
    // the object.
    EXPECT_EQ(1u, m_comp.Count(CSessEvent::DATA));
}

TEST_F(ConfSessionTest, CreateFailureAndForeignNoticeReachConferenceControlOnce) {
    Join();
    // No create request was sent in this test. The messages are fed in by hand, with session types
    // the client has not asked for.
    Deliver(CreateAnswer(7, RT_SESS_TYPE_FILETRANSFER));
    Deliver(CreateNotice(RT_SESS_TYPE_PD, kPeer));
    std::vector<CConfEvent> confirms = m_sink.Of(CConfEvent::SESSION_CONFIRM);
    ASSERT_EQ(1u, confirms.size());
    EXPECT_EQ(7, confirms[0].m_nResult);
    // A failed creation is still confirmed, with the server's code, a null session and an empty
    // name, so a sink must look at the result before using the session.
    EXPECT_EQ(nullptr, confirms[0].m_session);
    EXPECT_EQ("", confirms[0].m_name);
    std::vector<CConfEvent> notices = m_sink.Of(CConfEvent::SESSION_INDICATION);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(kPeer, notices[0].m_node);
    EXPECT_EQ((std::vector<unsigned>{RT_SESS_TYPE_PD, 1}), notices[0].m_values);
    // A notice from another creator brings a ready session object as an indication, and adds
    // nothing to the confirms.
    EXPECT_NE(nullptr, notices[0].m_session);
}

TEST_F(ConfSessionTest, NotifyOnlyWhenServerIsNotTopAndSilentDetachStillClears) {
    // Server and top differ here, which is the one case where the enrolled session must introduce
    // itself to the top server as well.
    OpenChat(0, EnrollAnswer(0, kSrcServerId, kTopServerId));
    CWireBytes notify;
    Header(notify, 216, kTopServerId, kNodeId);
    EXPECT_EQ(std::vector<std::string>{Key(notify).Sid(kSessUser).U32(7).Str("me")}, Sent(216, 1));
    EXPECT_EQ(0u, m_comp.Count(CSessEvent::ROSTER));  // no roster bits asked for

    // The silent reason keeps the 205 off the wire, but the local state is cleared as in a normal
    // detach.
    OnConf([&] { m_session->Detach(CConfSession::DETACH_REASON_SILENT); });
    EXPECT_TRUE(Sent(205).empty());
    EXPECT_EQ(SESSION_STATUS_NONE, SessionStatus());
    // Unmapped: data for the old user id is dropped.
    Deliver(AppData(kSessUser, kPeer, "x"));
    EXPECT_EQ(0u, m_comp.Count(CSessEvent::DATA));
    // A second enrol is accepted and a normal detach tells the server.
    int rv = -1;
    OnConf([&] { rv = m_session->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), 0); });
    EXPECT_EQ(0, rv);
    // Waits for 2, because the first enrolment in OpenChat has already left one event.
    ASSERT_TRUE(m_comp.WaitCount(CSessEvent::ENROLL, 2));
    Kick();
    OnConf([&] { m_session->Detach(40501); });
    // This list holds one request only, so the silent detach did not send its own late either.
    EXPECT_EQ(std::vector<std::string>{DetachRequest(40501)}, Sent(205, 1));
}

TEST_F(ConfSessionTest, FailedEnrolAnswerReturnsToNoneAndSendsNothingElse) {
    OpenChat(0x10, EnrollAnswer(5));
    // The flag 0x10 asked for a roster snapshot, but a refused enrolment delivers just its result:
    // one event with the code 5.
    ASSERT_EQ(1u, m_comp.Events().size());
    EXPECT_EQ(5, m_comp.Events()[0].m_nResult);
    EXPECT_EQ(SESSION_STATUS_NONE, SessionStatus());
    EXPECT_TRUE(Sent(216).empty());
    // Back in the none state the session has no user id to send from, so the data is refused
    // before it reaches the wire.
    EXPECT_EQ(RT_ERROR_INVALID_STATE, Send("x"));
}

TEST_F(ConfSessionTest, LeaveDetachesEverySessionWith40501) {
    OpenChat();
    int rv = -1;
    OnConf([&] { rv = m_conf->LeaveConference(40501, 0); });
    EXPECT_EQ(0, rv);
    // Checked without a wait: the sessions are detached inside LeaveConference, before the server
    // has confirmed the leave.
    ASSERT_EQ(1u, m_comp.Count(CSessEvent::DETACH));
    EXPECT_EQ(40501, m_comp.Of(CSessEvent::DETACH)[0].m_nResult);
    ASSERT_TRUE(m_sink.WaitCount(CConfEvent::LEAVE_CONFIRM));
}

// A component keeps its session past the deletion of its conference and the making of another.
TEST_F(ConfSessionTest, SessionOutlivingItsConferenceTouchesNothingFreed) {
    OpenChat();
    IConference* other = nullptr;
    OnConf([&] {
        // A main conference deleted first: the session is told of the second deletion but keeps its state.
        IConference* first = nullptr;
        // Created and destroyed while the joined conference still lives, so that its own deletion
        // below is the second one.
        IConference::CreateInstance("3003", CCmUserID(kSiteId, kUserId), 0, &m_sink, first);
        IConference::DestoryInstance(first);
        // The component's own reference. It has to be taken before the conference goes, since the
        // deletion would otherwise be free to take the session along.
        m_session->AddReference();
        IConference::DestoryInstance(m_conf);
        // Cleared because the object is gone and the fixture's pointer must not be used again.
        m_conf = nullptr;
        // Every count back to 0: the counts alone would let the session call back.
        IConference::CreateInstance("2002", CCmUserID(kSiteId, kUserId), 0, &m_sink, other);
    });
    // The component hears of the deletion once, even though the session's status below does not
    // change.
    ASSERT_EQ(1u, m_comp.Count(CSessEvent::DETACH));
    EXPECT_EQ(0, CConference::m_ReleaseMainConfTime);
    // The status still says enrolled, so it cannot tell whether the conference is there. The calls
    // below have to find that out in another way.
    EXPECT_EQ(SESSION_STATUS_ENROLLED, SessionStatus());
    std::string data = "after";
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&data[0]);
    OnConf([&] {
        // A detach has nobody left to tell and still counts as done, so a component can tidy up in
        // its usual order.
        EXPECT_EQ(0, m_session->Detach(40501));
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_session->Enroll(0, nullptr, CSessRosterInfo(), 0x10));
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_session->SendData(COrvoSID(kPeer), DATA_PRIORITY_NORMAL, 1, 5, bytes));
        // This call returns 0 where SendData refuses, so its result does not show that anything
        // was sent.
        EXPECT_EQ(0, m_session->SendRtpData(COrvoSID(kPeer), DATA_PRIORITY_NORMAL, 1, 5, bytes));
        // Starts at 1, so the 0 read below must have been written by GetOption: without a
        // conference, security reads as off.
        int security = 1;
        EXPECT_EQ(0, m_session->GetOption(SESSION_OPTION_CONF_SECURITY, &security));
        EXPECT_EQ(0, security);
        // Given back while another conference exists, so the end of the old session is also tried
        // with a stranger in place.
        m_session->ReleaseReference();
        IConference::DestoryInstance(other);
    });
}

// Sends from another thread arrive in order, each returning 0 once posted.
TEST_F(ConfSessionTest, ForeignThreadSendsArriveInOrder) {
    OpenChat();
    // The count is taken after the opening, whose own requests would otherwise be counted among
    // the 20.
    size_t const before = m_server.RequestCount();
    for (int i = 0; i < 20; ++i) {
        // Each text is gone at the end of its turn, when the posted send may still be waiting.
        std::string data = "m" + std::to_string(i);
        EXPECT_EQ(0, m_session->SendData(COrvoSID(kPeer), DATA_PRIORITY_NORMAL, 1, static_cast<unsigned>(data.size()),
                                         reinterpret_cast<unsigned char*>(&data[0])));
    }
    ASSERT_TRUE(m_server.WaitRequests(before + 20));
    std::vector<std::string> sent = Sent(209);
    ASSERT_EQ(20u, sent.size());
    // The payloads run from m0 to m19, so a swapped or repeated message shows up at its index.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(AppData(kPeer, kSessUser, "m" + std::to_string(i)), sent[i]);
}

// ---- encryption

TEST_F(ConfSessionTest, EncryptedDataOnTheWireIsAesOfbUnderTheConferenceKey) {
    // The first half comes from the password option set below, the second from the conference ID
    // 1001 joined with the conference's join password.
    std::string const key = Md5("secret") + Md5("1001pw");
    std::string const plain = "meet at noon, room 4";
    std::string const cipher = OpensslOfb(key, plain);
    // OFB makes a stream cipher of AES, so there is no padding: 20 characters give 20 bytes.
    ASSERT_EQ(plain.size(), cipher.size());
    // The reply is encrypted afresh under the same key, so reading it does not depend on how much
    // was sent before.
    m_server.On(209, CServerAction::Reply({AppData(kSessUser, kPeer, OpensslOfb(key, "fine"))}));
    OpenChat();
    OnConf([&] {
        unsigned on = 1;
        int encrypt = 1;
        // Three settings have to come together: security on and a password for the conference, and
        // encryption for this session.
        EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_SECURITY, &on));
        EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_PASSWORD, const_cast<char*>("secret")));
        EXPECT_EQ(0, m_session->SetOption(SESSION_OPTION_DATA_ENCRYPT, &encrypt));
        // Starts at 0, so the 1 below is read from the conference's option and not left over.
        int security = 0;
        EXPECT_EQ(0, m_session->GetOption(SESSION_OPTION_CONF_SECURITY, &security));
        EXPECT_EQ(1, security);
    });
    EXPECT_EQ(0, Send(plain));
    ASSERT_TRUE(m_comp.WaitCount(CSessEvent::DATA));
    // The whole message is compared, which shows that only the payload is encrypted while the
    // addresses stay readable for the server.
    EXPECT_EQ(std::vector<std::string>{AppData(kPeer, kSessUser, cipher)}, Sent(209));
    EXPECT_EQ("fine", m_comp.Of(CSessEvent::DATA)[0].m_data);
    // The password must not turn up in the log on any path run so far.
    EXPECT_EQ(std::string::npos, m_log.Text().find("secret"));
}

TEST_F(ConfSessionTest, FailedEncryptionSendsNothingAndFailedDecryptionDeliversNothing) {
    OpenChat();
    int encrypt = 1;
    // The session asks for encryption while the conference has security off, a pair of settings
    // that cannot be met.
    OnConf([&] { m_session->SetOption(SESSION_OPTION_DATA_ENCRYPT, &encrypt); });
    // Security off: 10004; on without a key: the cipher refuses the key.
    EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, Send("clear text"));
    unsigned on = 1;
    OnConf([&] { m_conf->SetOption(CConference::OPT_SECURITY, &on); });
    EXPECT_EQ(RT_ERROR_INVALID_ARG, Send("clear text"));
    // Neither failed send may fall back to clear text, so no data message at all has gone out.
    EXPECT_TRUE(Sent(209).empty());
    // Received with security off again: dropped, never handed on.
    unsigned off = 0;
    // The session's own encryption setting is still on, so incoming data is taken for encrypted
    // and cannot be opened.
    OnConf([&] { m_conf->SetOption(CConference::OPT_SECURITY, &off); });
    Deliver(AppData(kSessUser, kPeer, "cipher"));
    EXPECT_EQ(0u, m_comp.Count(CSessEvent::DATA));
    EXPECT_NE(std::string::npos, m_log.Text().find("dropped undecryptable data"));
}

// ---- routing by destination

CWireBytes To(unsigned aType, unsigned aDst) {
    // A message from the server with a free choice of destination, so the same body can be sent to
    // a mapped and an unmapped id.
    CWireBytes wire;
    Header(wire, aType, aDst, kSrcServerId);
    return wire;
}
std::string ChannelNotice(unsigned aType, unsigned aChannel, unsigned aAction, unsigned aDst = kSessUser) {
    // One channel entry with the action as its last byte. The channel test shows the effect: 0 and
    // 3 route data to the channel, 1 stops it.
    return To(aType, aDst).U16(1).Sid(kPeer).Sid(aChannel).U8(2).U32(0).Str("cam").Sid(kPeer).U8(aAction);
}

TEST_F(ConfSessionTest, SessionMessagesFollowTheirDestinationAndUnmappedOnesCallNothing) {
    OpenChat(0);
    // With the flag 0 there is no roster snapshot, but the enrolment event is already there, so
    // later events are counted from here.
    size_t const before = m_comp.Events().size();
    std::vector<std::string> const unmapped = {
        To(207, kPeer).U16(1).U16(4).U16(1).Sid(kPeer).U32(1).Str("").U8(0),
        To(208, kPeer).Sid(kPeer).U32(0).U32(1),
        To(211, kPeer).Sid(kPeer | 1),
        To(212, kPeer).U16(0),
        ChannelNotice(214, kPeer | 9, 0, kPeer),
        To(215, kPeer).U32(3),
        AppData(kPeer, kSrcServerId, "x"),
    };
    // The messages are well formed and only their destination is foreign, so it must be the
    // routing that stops them.
    for (std::string const& message : unmapped) Deliver(message);
    EXPECT_EQ(before, m_comp.Events().size());
    EXPECT_NE(std::string::npos, m_log.Text().find("Assert failed: session.Get()"));

    // The same kinds of message again, now to the session's own user id.
    Deliver(To(207, kSessUser).U16(1).U16(4).U16(1).Sid(kPeer).U32(1).Str("").U8(0));
    Deliver(To(208, kSessUser).Sid(kPeer).U32(0).U32(1));
    Deliver(To(211, kSessUser).Sid(kPeer | 1));
    Deliver(To(212, kSessUser).U16(0));
    Deliver(To(215, kSessUser).U32(3));  // the plain session has no video
    std::vector<CSessEvent> events = m_comp.Events();
    // Five messages give four events, because the video one has no receiver in this session.
    ASSERT_EQ(before + 4, events.size());
    EXPECT_EQ(CSessEvent::ROSTER, events[before].m_Kind);
    EXPECT_EQ(CSessEvent::STATUS, events[before + 1].m_Kind);
    // The values are the sender of the message, then the body in its order: the peer, 0 and 1.
    EXPECT_EQ((std::vector<unsigned>{kSrcServerId, kPeer, 0, 1}), events[before + 1].m_values);
    EXPECT_EQ(CSessEvent::QUERY, events[before + 2].m_Kind);
    EXPECT_EQ((std::vector<unsigned>{kPeer, kPeer | 1}), events[before + 2].m_values);
    EXPECT_EQ(CSessEvent::RESOURCE, events[before + 3].m_Kind);
    // Combined audio: each packet with data as voice, the empty one skipped; unmapped, nothing.
    auto combined = [](unsigned aDst) {
        // Three packets with a length before each: 3 bytes, 0 bytes, 2 bytes. The empty one in the
        // middle shows that the reading goes on after a length of 0.
        return std::string(
            CWireBytes().U16(0xC12E).Sid(aDst).Sid(kSrcServerId).U8(3).U16(3).Raw("abc").U16(0).U16(2).Raw("de"));
    };
    Deliver(combined(kPeer));
    Deliver(combined(kSessUser));
    std::vector<CSessEvent> voice = m_comp.Of(CSessEvent::DATA);
    // Two events from the mapped message and none from the one to the peer, which would have made
    // it four.
    ASSERT_EQ(2u, voice.size());
    EXPECT_EQ("abc", voice[0].m_data);
    EXPECT_EQ("de", voice[1].m_data);
    EXPECT_EQ(3u, voice[1].m_values[3]);
}

TEST_F(ConfSessionTest, ChannelsAreMappedByTheServerNotByTheOwnRequest) {
    OpenChat(0);
    // The node's own bits with another low part than the user id, so data to it cannot reach the
    // session by way of kSessUser.
    unsigned const channel = kNodeId | 0x21;
    auto delivered = [&] { return m_comp.Count(CSessEvent::DATA); };
    int rv = -1;
    OnConf([&] {
        // The last ID is left empty by the caller. On the wire below, the session's user id stands
        // in its place.
        CUpdateChannel change(COrvoChannel(COrvoSID(channel), COrvoSID(kNodeId), 2, "cam", 0), COrvoSID(), 0);
        rv = m_session->UpdateChannel(1, &change);
    });
    EXPECT_EQ(0, rv);
    CWireBytes request;
    Header(request, 213, kSrcServerId, kSessUser);
    EXPECT_EQ(std::vector<std::string>{request.U16(1).Sid(kNodeId).Sid(channel).U8(2).U32(0).Str("cam").Sid(kSessUser).U8(0)},
              Sent(213, 1));
    Deliver(AppData(channel, kPeer, "a"));
    EXPECT_EQ(0u, delivered());  // the own request maps nothing
    // Only the server's notice sets up the route: "b" arrives where "a" did not, with the same
    // destination.
    Deliver(ChannelNotice(214, channel, 0));
    EXPECT_EQ(1u, m_comp.Count(CSessEvent::CHANNEL));
    Deliver(AppData(channel, kPeer, "b"));
    EXPECT_EQ(1u, delivered());
    // The action 1 takes the route away again, so "c" is dropped and the count stays at 1.
    Deliver(ChannelNotice(214, channel, 1));
    Deliver(AppData(channel, kPeer, "c"));
    EXPECT_EQ(1u, delivered());
    // The action 3 routes the channel as 0 did, and "d" makes the count 2.
    Deliver(ChannelNotice(214, channel, 3));
    Deliver(AppData(channel, kPeer, "d"));
    EXPECT_EQ(2u, delivered());
    EXPECT_EQ("d", m_comp.Of(CSessEvent::DATA).back().m_data);
}

TEST_F(ConfSessionTest, RosterChangesReachSessionsThatAskedReAddressed) {
    OpenChat(0x20);
    CWireBytes update;
    Header(update, 110, kNodeId, kTopServerId);
    // Two records follow, which end in different bytes, 0 and 1, so that the events can be told
    // apart.
    update.U16(2);
    update.Sid(kPeer).U32(1).U32(2).U32(0x80).U32(0).Str("bo").Str("").Str("").U32(6).U32(0).U8(0);
    update.Sid(kPeer | 0x300).U32(1).U32(3).U32(0x80).U32(0).Str("cy").Str("").Str("").U32(6).U32(0).U8(1);
    Deliver(update);
    std::vector<CSessEvent> rosters = m_comp.Of(CSessEvent::ROSTER);
    ASSERT_EQ(2u, rosters.size());  // the snapshot, then the change
    EXPECT_EQ(0, rosters[0].m_nResult);
    // A conference roster names nodes, a session roster session users: 0x01200200 turns into
    // 0x01200201 by the session's number 1. The byte at the end of each record comes through
    // unchanged.
    EXPECT_EQ((std::vector<unsigned>{kPeer | 1, 0, kPeer | 0x301, 1}), rosters[1].m_values);
}

// A sub-conference whose main conference is present keys its data with the main conference's
// ID and password.
TEST_F(ConfSessionTest, SubConferenceKeySharesTheMainConferencesSecondHalf) {
    OpenChat();
    CRecordingConfSink subSink;
    CRecordingSessionSink subComp;
    ISessionClient* subSession = nullptr;
    // Keeps the session from whichever event carries one. Events without a session must not
    // overwrite it with null.
    subSink.m_OnEvent = [&](CConfEvent const& aEvent) {
        if (aEvent.m_session) subSession = aEvent.m_session;
    };
    IConference* sub = nullptr;
    OnConf([&] {
        COrvoSubConference info;
        info.GetDetail().ID = "1001_sub";
        // The sub-conference is made through its main conference, and as a separate object it
        // still has to join on its own.
        EXPECT_EQ(0, m_conf->CreateSubConference(info, CCmUserID(kSiteId, kUserId), &subSink, sub));
        ASSERT_NE(nullptr, sub);
        CConfDetailInfo detail = Detail("1001_sub", "1001");
        // A password unlike the main one. If the sub-conference keyed with its own, the ciphertext
        // at the end would not match.
        detail.pass = "other";
        CRtString controller(m_controller.Text());
        CJoinInfo kind;
        // The join has to say that it is for a sub-conference, along with the main ID in the
        // details.
        kind.m_confKind = CJoinInfo::CONF_KIND_SUB;
        EXPECT_EQ(0, sub->JoinConference(detail, Self(), 1, &controller, 0, 0, 0, kind));
    });
    ASSERT_TRUE(subSink.WaitCount(CConfEvent::JOIN_CONFIRM));
    Kick();
    OnConf([&] { sub->CreateSession(CSessionKey(RT_SESS_TYPE_CHAT, 1), 0, nullptr, "talk"); });
    ASSERT_TRUE(subSink.WaitCount(CConfEvent::SESSION_CONFIRM));
    Kick();
    ASSERT_NE(nullptr, subSession);
    OnConf([&] {
        // The same order as in OpenChat: component first, then the enrolment.
        subSession->OpenWith(&subComp);
        subSession->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), 0);
    });
    ASSERT_TRUE(subComp.WaitCount(CSessEvent::ENROLL));
    Kick();
    std::string data = "sub text";
    int rv = -1;
    OnConf([&] {
        unsigned on = 1;
        int encrypt = 1;
        sub->SetOption(CConference::OPT_SECURITY, &on);
        // The option is set on the sub-conference alone, so the first half of the key is its own
        // and only the second half comes from the main conference.
        sub->SetOption(CConference::OPT_PASSWORD, const_cast<char*>("secret"));
        subSession->SetOption(SESSION_OPTION_DATA_ENCRYPT, &encrypt);
        rv = subSession->SendData(COrvoSID(kPeer), DATA_PRIORITY_NORMAL, 1, static_cast<unsigned>(data.size()),
                                  reinterpret_cast<unsigned char*>(&data[0]));
    });
    EXPECT_EQ(0, rv);
    std::vector<std::string> sent = Sent(209, 1);
    ASSERT_EQ(1u, sent.size());
    // The second half is made from 1001 and pw, not from 1001_sub and other.
    EXPECT_EQ(AppData(kPeer, kSessUser, OpensslOfb(Md5("secret") + Md5("1001pw"), data)), sent[0]);
    // Destroyed here because its sink and component are locals of this test and must outlive it.
    OnConf([&] { IConference::DestoryInstance(sub); });
}

struct SessionRequestRow {
    char const* m_name;
    // Makes one request on the given session and returns its result, so the same rows can be run
    // both enrolled and detached.
    std::function<int(ISessionClient&)> m_call;
    // The complete expected message. Its type is also read back from here to find the request
    // among the others.
    std::string m_bytes;
};

std::vector<SessionRequestRow> SessionRequestRows() {
    CWireBytes resource;
    // The fields after the count follow the object built in the row below: type 8, name r, value
    // 5.
    Header(resource, 206, kSrcServerId, kSessUser).U16(1).U8(8).Str("r").U32(5).U32(0).U32(0).U8(0);
    CWireBytes roster;
    Header(roster, 207, kSrcServerId, kSessUser);
    Key(roster);
    // The SID is left empty in the call and goes out as 0. The session's user id is in the header
    // only.
    roster.U16(1).Sid(0).U32(9).Str("busy").U8(2);
    CWireBytes status;
    // This one goes to the top server, since the call names that as its target. The others go to
    // the session's server.
    Header(status, 208, kTopServerId, kSessUser).Sid(kPeer).U32(0).U32(3);
    CWireBytes query;
    Header(query, 210, kSrcServerId, kSessUser).Sid(kPeer);
    return {
        {"UpdateResource",
         [](ISessionClient& s) {
             COrvoResource r;
             r.SetType(static_cast<RESOURCE_TYPE>(8));
             r.SetName("r");
             r.SetValue(5);
             CUpdateResource u(r, 0);
             return s.UpdateResource(1, &u);
         },
         resource},
        {"UpdateRoster", [](ISessionClient& s) { return s.UpdateRoster(CSessRosterInfo(COrvoSID(), 9, "busy")); },
         roster},
        {"SetUseStatus",
         [](ISessionClient& s) { return s.SetUseStatus(0, 3, COrvoSID(kPeer), COrvoSID(kTopServerId)); }, status},
        {"QueryUserID", [](ISessionClient& s) { return s.QueryUserID(COrvoSID(kPeer)); }, query},
    };
}

TEST_F(ConfSessionTest, SessionRequestsLeaveFromTheUserIdOnlyWhenEnrolled) {
    OpenChat(0);
    for (SessionRequestRow const& row : SessionRequestRows()) {
        int rv = -1;
        OnConf([&] { rv = row.m_call(*m_session); });
        EXPECT_EQ(0, rv) << row.m_name;
        // Taken from the expected bytes, so a row needs no separate field that could disagree with
        // them.
        unsigned short const type = rttest::CFakeConfServer::TypeOf(row.m_bytes);
        std::vector<std::string> sent = Sent(type, 1);
        ASSERT_FALSE(sent.empty()) << row.m_name;
        // The latest request of the type is compared, which is the one this row has just caused.
        EXPECT_EQ(row.m_bytes, sent.back()) << row.m_name;
    }
    OnConf([&] {
        // These refusals are checked while the session is enrolled, so the codes come from the
        // arguments or the missing feature and not from the state.
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_session->UpdateResource(0, nullptr));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, m_session->UpdateChannel(1, nullptr));
        // A plain chat session has no video to update, which is a failure of its own and not
        // RT_ERROR_NOT_IMPLEMENTED.
        EXPECT_EQ(RT_ERROR_FAILURE, m_session->UpdateVideo(COrvoSID(kPeer), 1));
        EXPECT_EQ(RT_ERROR_INVALID_STATE, m_session->GetOption(SESSION_OPTION_REFUSED, nullptr));
        EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, m_session->SetOption(SESSION_OPTION_SHARE_ENCRYPT, nullptr));
        unsigned handle = 0;
        EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, m_session->AllocFileHandle(handle, "f", 0, 1));
        EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, m_session->CancelRetriveData(1, 0, 1, 0));
        // The silent reason is used so that the detach adds no request of its own to the count
        // below.
        m_session->Detach(CConfSession::DETACH_REASON_SILENT);
    });
    size_t const before = m_server.RequestCount();
    for (SessionRequestRow const& row : SessionRequestRows()) {
        int rv = -1;
        OnConf([&] { rv = row.m_call(*m_session); });
        // The same calls that returned 0 above are now refused, because without an enrolment there
        // is no user id to send from.
        EXPECT_EQ(RT_ERROR_INVALID_STATE, rv) << row.m_name;
    }
    Kick();
    // The refusals are complete: nothing was sent in spite of the error code.
    EXPECT_EQ(before, m_server.RequestCount());
}

}  // namespace
