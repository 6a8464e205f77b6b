// Test kit of the media paths: a conference joined over a scripted command connection (the fake
// provider connection: every command send recorded, refusals on demand, the server's messages raised
// by the test) with its data port a real fake server (keep-alive TCP, or reliable UDP) on 127.0.0.1;
// the golden bytes of the session, bind and voice messages, written from the layouts.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "ConfTestKit.h"
#include "FakeConfServer.h"
#include "FakeConnection.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "OrvoSvrPduBase.h"
#include "RtAutoPtr.h"
#include "conference.h"
#include "confsession.h"

namespace conftest {

using rttest::CServerAction;

unsigned const kSessSvr = 0x03400000;
unsigned short const kCmdPort = 9;  // nothing listens there: the command address as a data candidate fails
unsigned const kPeerNode = 0x01200200;

// A user's identifier in session aId.
inline unsigned SessUser(unsigned short aId) {
    return kNodeId | aId;
}

inline CWireBytes& Key(CWireBytes& aWire, unsigned aType, unsigned aId) {
    return aWire.U16(aId).U16(aType);
}

inline std::string SessionCreateAnswer(unsigned aType, unsigned aId) {
    CWireBytes wire;
    Header(wire, 121, kNodeId, kTopServerId);
    return Key(wire, aType, aId).I32(0);
}

inline std::string SessionCreateNotice(unsigned aType, unsigned aId) {
    CWireBytes wire;
    Header(wire, 124, kNodeId, kTopServerId);
    return Key(wire, aType, aId).Sid(kSessSvr).Sid(kNodeId).Str("m").Sid(0).Sid(0).Sid(0);
}

// 201 from the node to the source server: the key, the own entry, the enrol flag.
inline std::string SessionEnrollRequest(unsigned aType, unsigned aId, unsigned aFlag = 0) {
    CWireBytes wire;
    Header(wire, 201, kSrcServerId, kNodeId);
    return Key(wire, aType, aId).Sid(kNodeId).U32(7).Str("me").U32(aFlag);
}

inline std::string SessionEnrollAnswer(unsigned aType, unsigned aId, int aResult = 0) {
    CWireBytes wire;
    Header(wire, 202, kNodeId, kSrcServerId);
    return Key(wire, aType, aId).Sid(SessUser(static_cast<unsigned short>(aId))).Sid(kSrcServerId).Sid(kSrcServerId)
        .I32(aResult);
}

// 203 from the node to the source server: the conference ID.
inline std::string BindRequest() {
    CWireBytes wire;
    Header(wire, 203, kSrcServerId, kNodeId);
    return wire.Str("1001");
}

inline std::string BindAnswer(int aResult) {
    CWireBytes wire;
    Header(wire, 204, kNodeId, kSrcServerId);
    return wire.Str("").I32(aResult);
}

// 0xD12C: the type, the identifier the packet is for, the packet as a string.
inline std::string Voice(unsigned aId, std::string const& aData) {
    return CWireBytes().U16(0xD12C).Sid(aId).Str(aData);
}

// 0xC12E: type, destination, source, packet count, each packet as a u16 length and its bytes.
inline std::string CombinedVoice(unsigned aDestination, std::vector<std::string> const& aPackets) {
    CWireBytes wire;
    wire.U16(0xC12E).Sid(aDestination).Sid(kSrcServerId).U8(static_cast<unsigned>(aPackets.size()));
    for (std::string const& packet : aPackets) wire.Str(packet);
    return wire;
}

// 214 to a session user: one channel change (owner the node, the channel, its type, the action).
inline std::string SessChannelUpdate(unsigned aUser, unsigned aChannel, unsigned aChannelType, unsigned aAction,
                                     uint64_t aChannelVip = 0) {
    CWireBytes wire;
    Header(wire, 214, aUser, kSrcServerId);
    return wire.U16(1).Sid(kNodeId).Sid(aChannel, aChannelVip).U8(aChannelType).U32(0).Str("").Sid(kNodeId)
        .U8(aAction);
}

inline std::string AppData(unsigned aDst, unsigned aSrc, unsigned aFlag, std::string const& aPayload,
                           unsigned aPriority = 1) {
    return CWireBytes().U16(209).Sid(aDst).Sid(aSrc).U32(aFlag).U16(aPriority).Raw(aPayload);
}

// A TCP listener that never answers: a command connect to it stays under way until cancelled.
class CSilentListener {
public:
    CSilentListener() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_fd, 8) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~CSilentListener() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CSilentListener(CSilentListener const&) = delete;
    CSilentListener& operator=(CSilentListener const&) = delete;
    unsigned short Port() const { return m_port; }

private:
    int m_fd;
    unsigned short m_port = 0;
};

class CScriptedConfTest : public CConfObjectTest {
protected:
    explicit CScriptedConfTest(unsigned aDataType = rttest::CFakeRlbServer::TYPE_KEEPALIVE_TCP) : m_data(aDataType) {}

    void SetUp() override {
        CConfObjectTest::SetUp();
        ASSERT_TRUE(m_controller.IsListening());
        ASSERT_NE(0, m_silent.Port());
        ASSERT_TRUE(m_data.IsListening());
        m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {Tcp("127.0.0.1", m_silent.Port())}, 42)}));
        m_cmd = new rttest::CFakeConnection(1);
        m_cmd->SetPeer(Tcp("127.0.0.1", kCmdPort));
    }

    CConference* Conf() { return static_cast<CConference*>(m_conf); }

    // The data port's address as the join answer lists it.
    CAnswerAddress DataPort() const {
        return {"127.0.0.1", m_data.Port(), static_cast<unsigned short>(m_data.Address().protocol)};
    }

    // Joined with the scripted command connection taken in place of the real connect, which is
    // cancelled before the join answer lists the data candidates.
    void Join(std::vector<CAnswerAddress> const& aDataAddresses) {
        OnConf([&] {
            CRtString controller(m_controller.Text());
            m_conf->JoinConference(Detail(), Self(), 1, &controller, 0, 0, 0, CJoinInfo());
        });
        ASSERT_TRUE(WaitFor([&] { return Status() == CONF_STATUS_CONNECTING; }));
        OnConf([&] {
            Conf()->OnConnectionReady(0, m_cmd.Get(), nullptr);
            IConnProvider::Instance()->CancelConnect(Conf(), nullptr, 0);
        });
        Raise(JoinAnswer(0, aDataAddresses));
        Raise(conftest::EnrollAnswer(0));
        ASSERT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    }
    void Join() { Join({DataPort()}); }

    // A message of the session server on the command connection.
    void Raise(std::string const& aBytes) {
        OnConf([&] { m_cmd->RaiseReceive(aBytes); });
    }

    // The session of the key, made by the server's creation notice and opened with aSink.
    ISessionClient* Open(unsigned aType, unsigned short aId, CRecordingSessionSink& aSink) {
        m_session = nullptr;
        Raise(SessionCreateNotice(aType, aId));
        EXPECT_NE(nullptr, m_session);
        ISessionClient* session = m_session;
        if (session) OnConf([&] { session->OpenWith(&aSink); });
        return session;
    }

    int Enroll(ISessionClient* aSession) {
        int rv = -1;
        OnConf([&] { rv = aSession->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), 0); });
        return rv;
    }

    // Opened, enrolled and answered: the session's data connection is bound when it has one.
    ISessionClient* OpenEnrolled(unsigned aType, unsigned short aId, CRecordingSessionSink& aSink) {
        ISessionClient* session = Open(aType, aId, aSink);
        if (!session) return nullptr;
        EXPECT_EQ(0, Enroll(session));
        EXPECT_TRUE(WaitFor([&] { return StatusOf(session) == SESSION_STATUS_ENROLLING; }));
        Raise(SessionEnrollAnswer(aType, aId));
        EXPECT_EQ(SESSION_STATUS_ENROLLED, StatusOf(session));
        return session;
    }

    // A share-data session enrolled with the group's join left out (as while the group is lost):
    // the conference has no file service.
    void EnrollWithoutService(ISessionClient* aSession, unsigned aType, unsigned short aId) {
        Enroll(aSession);
        EXPECT_EQ(SESSION_STATUS_SDGP_CONNECTING, StatusOf(aSession));
        OnConf([&] { static_cast<CConfSession*>(aSession)->OnSharedataGroup(0); });
        Raise(SessionEnrollAnswer(aType, aId));
        EXPECT_EQ(SESSION_STATUS_ENROLLED, StatusOf(aSession));
    }
    ISessionClient* EnrolledWithoutService(unsigned aType, unsigned short aId, CRecordingSessionSink& aSink) {
        ISessionClient* session = Open(aType, aId, aSink);
        if (session) EnrollWithoutService(session, aType, aId);
        return session;
    }

    int Status() {
        int status = -1;
        OnConf([&] { status = Conf()->GetStatus(); });
        return status;
    }
    int DataStatus() {
        int status = -1;
        OnConf([&] { status = Conf()->GetDataStatus(); });
        return status;
    }
    int StatusOf(ISessionClient* aSession) {
        int status = -1;
        OnConf([&] { status = static_cast<CConfSession*>(aSession)->GetStatus(); });
        return status;
    }

    // The command sends of one message type, in order.
    std::vector<std::string> CommandSends(unsigned short aType) {
        Kick();
        std::vector<std::string> out;
        for (std::string const& bytes : m_cmd->Taken()) {
            if (rttest::CFakeConfServer::TypeOf(bytes) == aType) out.push_back(bytes);
        }
        return out;
    }

    // The data connection bound over the data port, the bind answered at once.
    ISessionClient* OpenBoundVoice(CRecordingSessionSink& aSink, unsigned short aId = 2) {
        m_data.On(203, CServerAction::Reply({BindAnswer(0)}));
        ISessionClient* voice = OpenEnrolled(RT_SESS_TYPE_VOIP_PC, aId, aSink);
        EXPECT_EQ(CConference::DATA_CONN_BOUND, DataStatus());
        return voice;
    }

    // A component's sink that outlives the conference's teardown, which still tells the sessions.
    CRecordingSessionSink& NewSink() {
        m_comps.emplace_back();
        return m_comps.back();
    }

    rttest::CLogCapture m_log;
    rttest::CFakeController m_controller;
    CSilentListener m_silent;
    rttest::CFakeConfServer m_data;
    CRtAutoPtr<rttest::CFakeConnection> m_cmd;
    std::deque<CRecordingSessionSink> m_comps;
};

}  // namespace conftest
