// The fixture of the end-to-end join tests: a conference on its own thread with a fake controller
// and a fake conference server on loopback, scripted with the hand-written bytes of ConfWire.h.
#pragma once

#include "ConfTestKit.h"
#include "FakeConfServer.h"
#include "FakeController.h"
#include "LogCapture.h"
#include "conference.h"

namespace conftest {

using rttest::CFakeConfServer;
using rttest::CFakeController;
using rttest::CServerAction;

inline std::string const kHandUnit("\xFF\xFE\xFD\x02", 4);
unsigned const kJoinFlag = 0x11;

// Data addresses of the main row's join answer: a pair twice and one address on another IP.
inline std::vector<CAnswerAddress> MainRowAddresses() {
    return {{"127.0.0.1", 9000, 2}, {"127.0.0.1", 9000, 2}, {"10.9.9.9", 9001, 1}};
}

// A message of the joined conference from the top server, or to it.
inline CWireBytes FromTop(unsigned aType) {
    CWireBytes wire;
    Header(wire, aType, kNodeId, kTopServerId);
    return wire;
}
inline CWireBytes ToTop(unsigned aType) {
    CWireBytes wire;
    Header(wire, aType, kTopServerId, kNodeId);
    return wire;
}

class ConferenceJoinTest : public CConfThreadTest {
protected:
    void SetUp() override {
        CConfThreadTest::SetUp();
        ASSERT_TRUE(m_controller.IsListening());
        ASSERT_TRUE(m_server.IsListening());
        OnConf([&] {
            m_createResult = IConference::CreateInstance("1001", CCmUserID(kSiteId, kUserId), m_threshold,
                                                         &m_sink, m_conf);
        });
        ASSERT_EQ(0, m_createResult);
    }

    void TearDown() override {
        OnConf([&] {
            if (m_conf) IConference::DestoryInstance(m_conf);
            m_conf = nullptr;
        });
        CConfThreadTest::TearDown();
    }

    // The controller names aServer; the server answers the join, the enrol and the leave.
    void ScriptSuccess(rttest::CFakeRlbServer& aServer) {
        m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {aServer.Address()}, 42)}));
        m_server.On(101, CServerAction::Reply({JoinAnswer(0, MainRowAddresses())}));
        m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
        m_server.On(103, CServerAction::Reply({LeaveAnswer()}));
    }

    int Join(std::vector<std::string> const& aControllers, CJoinInfo const& aInfo = CJoinInfo(),
             COrvoRosterInfo const& aSelf = Self()) {
        int rv = -1;
        OnConf([&] {
            std::vector<CRtString> texts(aControllers.begin(), aControllers.end());
            rv = m_conf ? m_conf->JoinConference(Detail(), aSelf, static_cast<unsigned short>(texts.size()),
                                                 texts.data(), 0, kJoinFlag, 0, aInfo)
                        : -1;
        });
        return rv;
    }
    int Join() { return Join({m_controller.Text()}); }

    int Status() {
        int status = -1;
        OnConf([&] { status = m_conf ? static_cast<CConference*>(m_conf)->GetStatus() : -1; });
        return status;
    }

    // Joins on the scripted fakes and waits for the confirm.
    void JoinToEnd() {
        ScriptSuccess(m_server);
        ASSERT_EQ(0, Join());
        ASSERT_TRUE(m_sink.WaitCount(CConfEvent::JOIN_CONFIRM));
        Kick();
        ASSERT_EQ(CONF_STATUS_ENROLL_SUCCESS, Status());
    }

    int Leave(unsigned aReason, int aConfClose = 0) {
        int rv = -1;
        OnConf([&] { rv = m_conf->LeaveConference(aReason, aConfClose); });
        return rv;
    }

    bool Logged(std::string const& aText) { return m_log.Text().find(aText) != std::string::npos; }

    // First: it must see the first log line.
    rttest::CLogCapture m_log;
    CFakeController m_controller;
    CFakeController m_other;
    CFakeConfServer m_server;
    CRecordingConfSink m_sink;
    IConference* m_conf = nullptr;
    int m_createResult = -1;
    // The speed threshold the conference is made with; set before SetUp.
    unsigned m_threshold = 0;
};

}  // namespace conftest
