// Test kit of the conference core: a recording conference sink, the conference's own thread (a user
// thread with a timer queue, as the main worker thread), the fake clock, and the golden bytes of the
// session-server and controller-ping messages of a join, written field by field.
#pragma once

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <functional>
#include <string>
#include <vector>

#include "EventLog.h"
#include "IConference.h"
#include "NetworkLoop.h"
#include "PduWire.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"
#include "cmimconn.h"

namespace conftest {

using rttest::CWireBytes;

struct CConfEvent {
    enum EKind { JOIN_CONFIRM, LEAVE_CONFIRM, LEAVE } m_Kind = JOIN_CONFIRM;
    int m_nResult = 0;
    unsigned m_node = 0;
    unsigned m_src = 0;
    unsigned m_top = 0;
    unsigned m_indication = 0;
    std::string m_pubAddr;
    std::string m_userArea;
    std::string m_pingSvrAddr;
};

// Records the join and leave events; m_OnEvent runs inside each, after it was recorded.
class CRecordingConfSink : public IConferenceSink, public rttest::CEventLogT<CConfEvent> {
public:
    std::function<void(CConfEvent const&)> m_OnEvent;

    void OnConferenceJoinConfirm(int aResult, COrvoSID const& aNodeId, COrvoSID const& aSrc, COrvoSID const& aTop,
                                 unsigned aIndication, CRtString aPubAddr, CRtString aUserArea,
                                 CRtString aPingSvrAddr) override {
        Raise({CConfEvent::JOIN_CONFIRM, aResult, aNodeId, aSrc, aTop, aIndication, aPubAddr, aUserArea,
               aPingSvrAddr});
    }
    void OnConferenceLeaveConfirm() override {
        CConfEvent event;
        event.m_Kind = CConfEvent::LEAVE_CONFIRM;
        Raise(event);
    }
    void OnConferenceLeave(int aReason, COrvoSID const& aRequester) override {
        CConfEvent event;
        event.m_Kind = CConfEvent::LEAVE;
        event.m_nResult = aReason;
        event.m_node = aRequester;
        Raise(event);
    }

    void OnSubConferenceUpdate(unsigned, CUpdateSubConference const*) override {}
    void OnRosterUpdate(unsigned, CUpdateRoster const*) override {}
    void OnResourceUpdate(unsigned, CUpdateResource const*) override {}
    void OnChannelUpdate(unsigned, CUpdateChannel const*) override {}
    void OnUserRole(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnUserPriviledge(COrvoSID const&, unsigned, CUpdatePriviledge const*) override {}
    void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnUserDisconnected(COrvoRosterInfo const&, unsigned) override {}
    void OnConferenceStatus(COrvoSID const&, CONF_STATUS_TYPE) override {}
    void OnReceiveData(COrvoSID const&, COrvoSID const&, DATA_Priority, unsigned, unsigned, unsigned char*) override {}
    void OnSessionCreateConfirm(int, CSessionKey const&, CRtString const&, ISessionClient*) override {}
    void OnSessionCreateIndication(COrvoSID const&, CSessionKey const&, CRtString const&, ISessionClient*) override {}
    void OnSessionClose(int, CSessionKey const&, COrvoSID const&) override {}
    void OnInviteH323Response(CRtString const&, CRtString const&, CRtString const&, int) override {}
    void OnDelayTime(unsigned, unsigned) override {}
    void OnBeginRecordFailed(bool) override {}
    void OnRecordNotify(bool) override {}
    void OnInvitePhoneConfirm(int, CRtString const&) override {}
    void OnConferencePhone(CUpdateType, CPhoneInfoList const&) override {}
    void OnReceiveTCSData(unsigned, unsigned char*) override {}
    void OnOptionUpdate(unsigned, void*) override {}
    void OnTransparent_RecvData(unsigned long, unsigned char const*) override {}
    void OnRecordStateResponse(int, int) override {}
    void OnRecordStartRequest(COrvoSID const&, COrvoSID const&, CRtString const&, CRtString const&, CRtString const&,
                              CRtString const&, CRtString const&, unsigned, unsigned, unsigned, unsigned) override {}
    void OnRecordStopRequest(COrvoSID const&, COrvoSID const&) override {}

private:
    void Raise(CConfEvent const& aEvent) {
        Add(aEvent);
        if (m_OnEvent) m_OnEvent(aEvent);
    }
};

// The conference's thread and the fake clock that moves every timer.
class CConfThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pConf)); }

    void TearDown() override {
        OnConf([] { CRtIMConnProvider::Instance()->UnInitialize(); });
        for (int i = 0; i < 3; ++i) Kick();
        rttest::RunOnNet([] { OPENSSL_thread_stop(); });
        m_pConf->Stop();
        m_pConf->Join();
        m_pConf->Destory(RT_OK);
    }

    void OnConf(std::function<void()> aCall) { rttest::RunOn(m_pConf->GetEventQueue(), std::move(aCall)); }

    // Both threads have run what was due by now.
    void Kick() {
        for (int i = 0; i < 2; ++i) {
            OnConf([] {});
            rttest::RunOnNet([] {});
        }
    }

    // In one-second steps, so that timers armed on the way fire in their turn; what is queued now is
    // handled first, at the current time.
    void Elapse(long aSeconds) {
        Kick();
        for (long i = 0; i < aSeconds; ++i) {
            m_clock.Advance(CRtTimeValue(1, 0));
            Kick();
        }
    }

    // Moves time a second at a time until aDone holds, at most aSeconds.
    template <class Pred>
    bool ElapseUntil(long aSeconds, Pred aDone) {
        for (long i = 0; i < aSeconds && !aDone(); ++i) Elapse(1);
        return aDone();
    }

    rttest::CFakeClock m_clock;
    CRtThread* m_pConf = nullptr;
};

// ---- golden bytes

// Identifiers of the join answer (valid words: type 2 node, type 4 servers).
unsigned const kNodeId = 0x01200100;
unsigned const kSrcServerId = 0x01400000;
unsigned const kTopServerId = 0x02400000;

inline CWireBytes& Header(CWireBytes& aWire, unsigned aType, unsigned aDestination = 0, unsigned aSource = 0) {
    return aWire.U16(aType).Sid(aDestination).Sid(aSource).U32(1).U16(1);
}

// The detail of the main row: conference "1001", password "pw".
inline CConfDetailInfo Detail(std::string const& aId = "1001", std::string const& aMainId = "") {
    CConfDetailInfo detail;
    detail.ID = aId;
    detail.cluster = "c1";
    detail.name = "weekly";
    detail.pass = "pw";
    detail.flag = 0x80000000u;
    detail.attendee = 9;
    detail.start = 1000;
    detail.duration = 60;
    detail.type = 2;
    detail.license = "lic";
    detail.area = "north";
    detail.extend = "";
    detail.mainID = aMainId;
    detail.siteId = 7;
    return detail;
}

inline CWireBytes& DetailBytes(CWireBytes& aWire, CConfDetailInfo const& aDetail) {
    return aWire.Str(aDetail.ID)
        .Str(aDetail.cluster)
        .Str(aDetail.name)
        .Str(aDetail.pass)
        .U32(aDetail.flag)
        .U16(aDetail.attendee)
        .U32(aDetail.start)
        .U32(aDetail.duration)
        .U32(aDetail.type)
        .Str(aDetail.license)
        .Str(aDetail.area)
        .Str(aDetail.extend)
        .Str(aDetail.mainID)
        .U32(aDetail.siteId)
        .U32(0);
}

unsigned const kSiteId = 5;
unsigned const kUserId = 77;
unsigned const kRole = 0x10000080;

inline COrvoRosterInfo Self() {
    COrvoRosterInfo self(COrvoSID(), CCmUserID(kSiteId, kUserId), "ann", kRole, 3, "x");
    self.SetArea("east");
    return self;
}

// 10111 of the main row: the detail, the user, its area and role, server type 1, main server id.
inline std::string ConfPingRequest(CConfDetailInfo const& aDetail, unsigned aMainServerId = 0) {
    CWireBytes wire;
    wire.U16(10111);
    DetailBytes(wire, aDetail);
    return wire.U32(kSiteId).U32(kUserId).Str("east").U32(kRole).U16(1).U32(aMainServerId);
}

inline TransportAddress Tcp(std::string const& aIp, unsigned short aPort) {
    TransportAddress address;
    address.ip = aIp;
    address.port = aPort;
    address.protocol = NET_PROTOCOL_TCP;
    return address;
}

// 10112: two strings, the servers and the top server with their protocols, the result, the server id.
inline std::string ConfPingAnswer(int aResult, std::vector<TransportAddress> const& aServers = {},
                                  unsigned aServerId = 0) {
    CWireBytes wire;
    wire.U16(10112).Str("").Str("").U32(static_cast<uint32_t>(aServers.size()));
    for (TransportAddress const& address : aServers) wire.U16(address.port).Str(address.ip).U32(address.protocol);
    return wire.U16(9100).Str("10.0.0.9").U32(2).I32(aResult).U32(aServerId);
}

// 101: the detail, password included; both identifiers empty.
inline std::string JoinRequest(CConfDetailInfo const& aDetail) {
    CWireBytes wire;
    Header(wire, 101);
    return DetailBytes(wire, aDetail);
}

struct CAnswerAddress {
    std::string m_ip;
    unsigned short m_port;
    unsigned short m_protocol;
};

// 102: conference ID, result, node, source and top server, u16 count, each port, IP and u16 protocol.
inline std::string JoinAnswer(int aResult, std::vector<CAnswerAddress> const& aAddresses = {}) {
    CWireBytes wire;
    Header(wire, 102, kNodeId);
    wire.Str("1001").I32(aResult).Sid(kNodeId).Sid(kSrcServerId).Sid(kTopServerId);
    wire.U16(static_cast<unsigned>(aAddresses.size()));
    for (CAnswerAddress const& address : aAddresses) wire.U16(address.m_port).Str(address.m_ip).U16(address.m_protocol);
    return wire;
}

// 106 from the node to the source server: the own entry with the node ID, then the join flag.
inline std::string EnrollRequest(unsigned aJoinFlag) {
    CWireBytes wire;
    Header(wire, 106, kSrcServerId, kNodeId);
    return wire.Sid(kNodeId).U32(kSiteId).U32(kUserId).U32(kRole).U32(3).Str("ann").Str("east").Str("x").U32(0).U32(0)
        .U32(aJoinFlag);
}

// 107: result, indication.
inline std::string EnrollAnswer(int aResult, unsigned aIndication = 0x55) {
    CWireBytes wire;
    Header(wire, 107, kNodeId, kSrcServerId);
    return wire.I32(aResult).U32(aIndication);
}

// 103 from the node to the source server: the close flag and reason 40501.
inline std::string LeaveRequest(int aConfClose) {
    CWireBytes wire;
    Header(wire, 103, kSrcServerId, kNodeId);
    return wire.I32(aConfClose).I32(40501);
}

// 104: the header alone.
inline std::string LeaveAnswer() {
    CWireBytes wire;
    return Header(wire, 104, kNodeId, kSrcServerId);
}

}  // namespace conftest
