#include "RtRudpConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConnectorRecorder.h"
#include "FakeTransport.h"
#include "LogCapture.h"
#include "NetworkLoop.h"
#include "RtBitStream.h"
#include "RtMessageBlock.h"
#include "RtObserver.h"
#include "RtRudpFlowControl.h"
#include "RtRudpHandshake.h"
#include "RtThreadManager.h"
#include "RudpWire.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

using rttest::CConnectorRecorder;
using rttest::CFakeTransportSink;
using Kind = CFakeTransportSink::CEvent;
using rttest::Bytes;
using rttest::RunOnNet;
using rttest::Settle;

uint64_t NowUs() {
    return static_cast<uint64_t>(CRtTimeValue::GetTimeOfDay().GetTotalInUsec());
}

std::string const kSync = rttest::RudpSync();
std::string const kReset = rttest::RudpReset();

// A UDP transport stand-in that knows its two addresses.
class CAddrTransport : public rttest::CFakeTransport {
public:
    CAddrTransport(CRtInetAddr const& aLocal, CRtInetAddr const& aPeer) : m_Local(aLocal), m_Peer(aPeer) {}
    int GetOption(unsigned aCommand, void* aArg) override {
        if (aCommand == RT_OPT_TRANSPORT_LOCAL_ADDR) *static_cast<CRtInetAddr*>(aArg) = m_Local;
        if (aCommand == RT_OPT_TRANSPORT_PEER_ADDR) *static_cast<CRtInetAddr*>(aArg) = m_Peer;
        return CFakeTransport::GetOption(aCommand, aArg);
    }

    // The datagrams sent since the last call.
    std::vector<std::string> Drain() {
        std::vector<rttest::CFakeSend> const sends = Sends();
        std::vector<std::string> out;
        for (; m_nSeen < sends.size(); ++m_nSeen) out.push_back(sends[m_nSeen].m_Data);
        return out;
    }

private:
    CRtInetAddr m_Local;
    CRtInetAddr m_Peer;
    size_t m_nSeen = 0;
};

// The base connector and listener beneath the templates: they keep the sink, and the test plays
// the UDP layer's answer.
class CFakeBase : public IRtConnector,
                  public IRtAcceptor,
                  public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }
    int IsConnector() override { return 1; }
    int AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const&, CRtTimeValue*,
                    CRtInetAddr*) override {
        m_pSink = aSink;
        return RT_OK;
    }
    int CancelConnect() override {
        m_pSink = nullptr;
        return RT_OK;
    }
    int StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const&) override {
        m_pSink = aSink;
        return RT_OK;
    }
    int StopListen(int) override {
        m_pSink = nullptr;
        return RT_OK;
    }

    IRtAcceptorConnectorId* Id() { return static_cast<IRtConnector*>(this); }

    IRtAcceptorConnectorSink* m_pSink = nullptr;
};

// A client connector over a scripted base whose UDP path is handed over at once; network thread.
struct CClientRig {
    void Start(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aLocal, CRtInetAddr const& aRemote,
               CRtTimeValue* aTimeout = nullptr, int aKeepAlive = 1) {
        m_pBase = new CFakeBase();
        m_pConnector = new CConnConnectorT<CRtRudpConnClient>(m_pBase.Get(), RT_RUDP_CONN_TYPE, aKeepAlive);
        ASSERT_EQ(RT_OK, m_pConnector->AsycConnect(aSink, aRemote, aTimeout));
        m_pTrpt = new CAddrTransport(aLocal, aRemote);
        m_pBase->m_pSink->OnConnectIndication(RT_OK, m_pTrpt.Get(), m_pBase->Id());
    }

    CRtAutoPtr<CFakeBase> m_pBase;
    CRtAutoPtr<CConnConnectorT<CRtRudpConnClient> > m_pConnector;
    CRtAutoPtr<CAddrTransport> m_pTrpt;
};

struct CPacket {
    unsigned m_nType;
    std::string m_Payload;
};

// The remote side made of the engine alone: it acknowledges what it is handed, and the test carries
// what it sends.
class CPeer : public IRtRudpEngineSink {
public:
    CPeer() : m_Pool("peer"), m_Engine(this, m_Pool) {}

    unsigned short GetRudpState() const override { return RT_RUDP_STATE_CONNECTED; }
    int SendRudpDatagram(CRtMessageBlock& aDatagram) override {
        m_Out.push_back(aDatagram.FlattenChained());
        return RT_OK;
    }
    void HandleReceivedPacket(RtRudpPacket& aPacket) override {
        m_Packets.push_back(
            {aPacket.m_cType, aPacket.m_pPayload ? aPacket.m_pPayload->FlattenChained() : ""});
    }
    void OnRudpSendReady() override {}

    void Receive(std::string const& aDatagram) {
        if (aDatagram.size() <= RT_RUDP_CONTROL_LENGTH) return;
        CRtMessageBlock block(static_cast<unsigned>(aDatagram.size()), aDatagram.data(), 0,
                              static_cast<unsigned>(aDatagram.size()));
        m_Engine.OnReceive_i(block);
    }
    void Unit(uint8_t aType, std::string const& aPayload, RtRudpReliability aReliability = RTRUDP_RELIABLE) {
        CRtMessageBlock block(static_cast<unsigned>(aPayload.size()), aPayload.data(), 0,
                              static_cast<unsigned>(aPayload.size()));
        m_Engine.SendPdu(aType, aPayload.empty() ? nullptr : &block, aReliability, 2, 0, -1, true);
    }
    // Everything due now, as datagrams.
    std::vector<std::string> Flush() {
        m_Engine.RunSendCycle(NowUs());
        std::vector<std::string> out;
        out.swap(m_Out);
        return out;
    }
    size_t Count(unsigned aType) const {
        size_t n = 0;
        for (CPacket const& p : m_Packets) n += p.m_nType == aType;
        return n;
    }

    RtRudpPacketPool m_Pool;
    CRtRudpEngine m_Engine;
    std::vector<std::string> m_Out;
    std::vector<CPacket> m_Packets;
};

// A datagram of one reliable data packet without payload, with a packet number of our choice.
std::string ReliableNumbered(uint16_t aPacketNo) {
    RtRudpPacket packet;
    packet.m_cType = RT_RUDP_PDU_DATA;
    packet.m_Reliability = RTRUDP_RELIABLE;
    packet.m_wPacketNo = aPacketNo;
    CRtBitStream stream(16);
    stream.WriteBit(false);
    packet.Write(stream);
    return std::string(reinterpret_cast<char const*>(stream.GetData()), stream.GetNumberOfBytesUsed());
}

class CObserver : public IRtObserver {
public:
    void OnObserve(char const* aTopic, void* aData) override {
        m_Topics.push_back(aTopic);
        m_bDataNull = m_bDataNull && aData == nullptr;
    }
    std::vector<std::string> m_Topics;
    bool m_bDataNull = true;
};

std::string Response(int aVersion, int aResult) {
    return Bytes({aVersion, aResult});
}

// Connections over scripted transports on the network thread, with the clock in the test's hand.
class RudpConnTest : public ::testing::Test {
public:
    void TearDown() override {
        RunOnNet([&] {
            if (m_pConnected) m_pConnected->Disconnect(RT_OK);
            if (m_pAccepted) m_pAccepted->Disconnect(RT_OK);
            m_Client.DropTransport();
            m_Accepted.DropTransport();
            // A handshake still under way ends silently.
            if (m_pConnector) m_pConnector->CancelConnect();
            m_pConnector = nullptr;
            if (m_pAcceptor) m_pAcceptor->StopListen(RT_OK);
            m_pAcceptor = nullptr;
            m_pBase = nullptr;
            m_pTrpt = nullptr;
        });
        // The flow control lets go of closed connections at its next tick.
        Step(CRtTimeValue(0, 30000));
    }

    // A client whose UDP path is up, with its SYNC on the wire.
    void StartClient(long aTimeoutSec = 10, int aKeepAlive = 1) {
        RunOnNet([&] {
            CClientRig rig;
            CRtTimeValue timeout(aTimeoutSec, 0);
            rig.Start(&m_Client, m_Local, m_Remote, &timeout, aKeepAlive);
            m_pBase = rig.m_pBase;
            m_pConnector = rig.m_pConnector;
            m_pTrpt = rig.m_pTrpt;
        });
    }

    // A client through the whole handshake with the peer; its sink is Sink().
    void ConnectClient(int aKeepAlive = 1) {
        m_Client.m_OnIndication = [&](int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
            if (aReason == RT_OK) aTrpt->OpenWithSink(&Sink());
        };
        StartClient(10, aKeepAlive);
        Deliver({kSync});
        CarryToPeer();
        Peer().Unit(RT_RUDP_PDU_CONN_RESP, Response(1, 0));
        Deliver(Peer().Flush());
        ASSERT_EQ(1, m_Client.Count());
        ASSERT_EQ(RT_OK, m_Client.Reason());
        m_pConnected = m_Client.Transport();
    }

    // A server made by the listener template for a new peer; its sink is Sink() once accepted.
    void StartServer(int aKeepAlive = 0) {
        m_Accepted.m_OnIndication = [&](int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
            if (aReason == RT_OK) aTrpt->OpenWithSink(&Sink());
        };
        RunOnNet([&] {
            m_pBase = new CFakeBase();
            CRtAutoPtr<CConnAcceptorSinkT<CRtRudpConnServer> > pSink(
                new CConnAcceptorSinkT<CRtRudpConnServer>(aKeepAlive));
            m_pAcceptor =
                new CConnAcceptorT<CRtRudpConnServer>(pSink.Get(), RT_RUDP_CONN_TYPE, m_pBase.Get());
            ASSERT_EQ(RT_OK, m_pAcceptor->StartListen(&m_Accepted, m_Local));
            m_pTrpt = new CAddrTransport(m_Local, m_Remote);
            m_pBase->m_pSink->OnConnectIndication(RT_OK, m_pTrpt.Get(), m_pBase->Id());
        });
    }

    void ConnectServer(int aKeepAlive = 0) {
        StartServer(aKeepAlive);
        Deliver({kSync});
        ASSERT_EQ(std::vector<std::string>{kSync}, m_pTrpt->Drain());
        Peer().Unit(RT_RUDP_PDU_CONN_REQ, ValidRequest());
        Deliver(Peer().Flush());
        ASSERT_EQ(1, m_Accepted.Count());
        m_pAccepted = m_Accepted.Transport();
        CarryToPeer();
    }

    static std::string ValidRequest() {
        CRtRudpConnReq request;
        CRtMessageBlock block(CRtRudpConnReq::LENGTH);
        EXPECT_EQ(RT_OK, request.Encode(block));
        return block.FlattenChained();
    }

    void Deliver(std::vector<std::string> const& aDatagrams) {
        RunOnNet([&] {
            for (std::string const& d : aDatagrams) m_pTrpt->RaiseReceive(d);
        });
    }
    void CarryToPeer() {
        for (std::string const& d : m_pTrpt->Drain()) Peer().Receive(d);
    }
    // Time moves on by aStep and the network thread runs what came due; then each side hears the
    // other once, when it is listening.
    void Step(CRtTimeValue const& aStep, bool aPeerHears = true, bool aConnHears = true) {
        m_Clock.Advance(aStep);
        Settle();
        if (!m_pTrpt) return;
        std::vector<std::string> const toPeer = m_pTrpt->Drain();
        if (aPeerHears)
            for (std::string const& d : toPeer) Peer().Receive(d);
        std::vector<std::string> const toConn = Peer().Flush();
        if (aConnHears) Deliver(toConn);
    }
    // Time moves on; nothing is carried.
    void Wait(CRtTimeValue const& aStep) {
        m_Clock.Advance(aStep);
        Settle();
    }
    void Seconds(int aCount, bool aPeerHears = true, bool aConnHears = true) {
        for (int i = 0; i < aCount; ++i) Step(CRtTimeValue(1, 0), aPeerHears, aConnHears);
    }
    int Send(IRtTransport* aTrpt, std::string const& aData) {
        int rv = RT_ERROR_FAILURE;
        RunOnNet([&] {
            CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(), 0,
                                  static_cast<unsigned>(aData.size()));
            rv = aTrpt->SendData(block);
        });
        return rv;
    }

    rttest::CLogCapture m_Log;
    rttest::CFakeClock m_Clock;
    CRtInetAddr m_Local{"127.0.0.1", 0x1234};
    CRtInetAddr m_Remote{"127.0.0.2", 0x4321};
    CConnectorRecorder m_Client;
    CConnectorRecorder m_Accepted;
    CPeer& Peer() { return *m_pPeer; }
    CFakeTransportSink& Sink() { return *m_pSink; }

    std::unique_ptr<CFakeTransportSink> m_pSink{new CFakeTransportSink()};
    std::unique_ptr<CPeer> m_pPeer{new CPeer()};
    CRtAutoPtr<CFakeBase> m_pBase;
    CRtAutoPtr<CConnConnectorT<CRtRudpConnClient> > m_pConnector;
    CRtAutoPtr<CConnAcceptorT<CRtRudpConnServer> > m_pAcceptor;
    CRtAutoPtr<CAddrTransport> m_pTrpt;
    IRtTransport* m_pConnected = nullptr;
    IRtTransport* m_pAccepted = nullptr;
};

// ---- client handshake ----

// SYNC goes out at once and again every second; with no answer the connect ends at its time-out.
TEST_F(RudpConnTest, ClientRepeatsSyncUntilItsTimeout) {
    StartClient(5);
    EXPECT_EQ(std::vector<std::string>{kSync}, m_pTrpt->Drain());
    for (int second = 1; second < 5; ++second) {
        Wait(CRtTimeValue(1, 0));
        EXPECT_EQ(std::vector<std::string>{kSync}, m_pTrpt->Drain()) << second;
    }
    EXPECT_EQ(0, m_Client.Count());
    Wait(CRtTimeValue(1, 0));
    ASSERT_EQ(1, m_Client.Count());
    EXPECT_EQ(RT_ERROR_NETWORK_CONNECT_TIMEOUT, m_Client.Reason());
    EXPECT_EQ(nullptr, m_Client.Transport());
    m_pTrpt->Drain();
    Wait(CRtTimeValue(2, 0));
    EXPECT_TRUE(m_pTrpt->Drain().empty());
    EXPECT_EQ(1u, m_pTrpt->Disconnects().size());
}

// The server's SYNC brings the connect request, bit for bit: no acknowledgements; type 1,
// reliable, packet number 0, not split, 11 bytes; version, constant, our address and port.
TEST_F(RudpConnTest, ClientSendsConnectRequestOnServerSync) {
    StartClient();
    m_pTrpt->Drain();
    Deliver({Bytes({0x09, 0xFF})});  // ignored while waiting
    EXPECT_TRUE(m_pTrpt->Drain().empty());
    Deliver({kSync});
    std::string const expected = rttest::RudpConnectRequest(0x5A17C3E9, {127, 0, 0, 1}, 0x1234);
    EXPECT_EQ(std::vector<std::string>{expected}, m_pTrpt->Drain());
    RunOnNet([&] { EXPECT_EQ(1u, CRtRudpFlowControl::Instance()->GetConnCount()); });
}

// What the client makes of the server's answer to its request.
TEST_F(RudpConnTest, ClientTakesOnlyAnAcceptingResponse) {
    struct CCase {
        char const* m_pName;
        std::string m_Payload;
        int m_nReason;
    };
    std::vector<CCase> const cases = {
        {"accepted", Response(1, 0), RT_OK},
        {"refused", Response(1, 53), RT_RUDP_REASON_CONN_RESULT},
        {"other version", Response(2, 0), RT_RUDP_REASON_REFUSED},
        {"too long", Bytes({1, 0, 0}), RT_RUDP_REASON_REFUSED},
        {"empty", "", RT_RUDP_REASON_REFUSED},
    };
    for (CCase const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CConnectorRecorder recorder;
        CPeer peer;
        RunOnNet([&] {
            CClientRig rig;
            rig.Start(&recorder, m_Local, m_Remote);
            CAddrTransport* trpt = rig.m_pTrpt.Get();
            trpt->RaiseReceive(kSync);
            for (std::string const& d : trpt->Drain()) peer.Receive(d);
            peer.Unit(RT_RUDP_PDU_CONN_RESP, c.m_Payload);
            for (std::string const& d : peer.Flush()) trpt->RaiseReceive(d);
            ASSERT_EQ(1, recorder.Count());
            EXPECT_EQ(c.m_nReason, recorder.Reason());
            EXPECT_EQ(c.m_nReason == RT_OK, recorder.Transport() != nullptr);
            EXPECT_EQ(c.m_nReason == RT_OK ? 0u : 1u, trpt->Disconnects().size());
            if (recorder.Transport()) recorder.Transport()->Disconnect(RT_OK);
            recorder.DropTransport();
        });
    }
}

// Anything but the server's SYNC, or a RESET while connecting, ends the connect with its reason.
TEST_F(RudpConnTest, ClientHandshakeFailures) {
    struct CCase {
        char const* m_pName;
        bool m_bAfterSync;  // the datagram comes in the connecting state
        std::string m_Datagram;
        int m_nReason;
    };
    std::vector<CCase> const cases = {
        {"RESET for SYNC", false, kReset, RT_RUDP_REASON_INVALID_SYNC},
        {"data for SYNC", false, Bytes({0x02, 0x20, 0x50, 0x06, 0x00}), RT_RUDP_REASON_INVALID_SYNC},
        {"one byte for SYNC", false, Bytes({0x00}), RT_RUDP_REASON_INVALID_SYNC},
        {"RESET while connecting", true, kReset, RT_RUDP_REASON_RESET},
    };
    for (CCase const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CConnectorRecorder recorder;
        RunOnNet([&] {
            CClientRig rig;
            rig.Start(&recorder, m_Local, m_Remote);
            CAddrTransport* trpt = rig.m_pTrpt.Get();
            if (c.m_bAfterSync) trpt->RaiseReceive(kSync);
            trpt->RaiseReceive(c.m_Datagram);
            ASSERT_EQ(1, recorder.Count());
            EXPECT_EQ(c.m_nReason, recorder.Reason());
            EXPECT_EQ(1u, trpt->Disconnects().size());
        });
    }
}

// Data the server sends right after accepting, arriving before the response, is handed up after the
// connect's indication and before anything that arrives later.
TEST_F(RudpConnTest, DataBeforeTheResponseIsDeliveredAfterTheIndication) {
    size_t eventsAtIndication = 99;
    m_Client.m_OnIndication = [&](int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
        eventsAtIndication = Sink().Events().size();
        if (aReason == RT_OK) aTrpt->OpenWithSink(&Sink());
    };
    StartClient();
    Deliver({kSync});
    CarryToPeer();
    Peer().Unit(RT_RUDP_PDU_CONN_RESP, Response(1, 0));
    std::vector<std::string> const response = Peer().Flush();
    Peer().Unit(RT_RUDP_PDU_DATA, "early one");
    Peer().Unit(RT_RUDP_PDU_DATA, "early two");
    std::vector<std::string> const early = Peer().Flush();
    Deliver(early);
    EXPECT_EQ(0, m_Client.Count());
    Deliver(response);
    Peer().Unit(RT_RUDP_PDU_DATA, "late");
    Deliver(Peer().Flush());
    ASSERT_EQ(1, m_Client.Count());
    EXPECT_EQ(0u, eventsAtIndication);
    std::vector<Kind> const events = Sink().Events();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ("early one", events[0].m_Data);
    EXPECT_EQ("early two", events[1].m_Data);
    EXPECT_EQ("late", events[2].m_Data);
    m_pConnected = m_Client.Transport();
}

// ---- server handshake ----

// The first datagram decides: SYNC is answered, anything else ends the server unreported, a RESET
// without an answer.
TEST_F(RudpConnTest, ServerFirstDatagram) {
    struct CCase {
        char const* m_pName;
        std::string m_Datagram;
        std::vector<std::string> m_Answer;
        bool m_bEnds;
    };
    std::vector<CCase> const cases = {
        {"SYNC", kSync, {kSync}, false},
        {"two other bytes", Bytes({0x01, 0x02}), {kReset}, true},
        {"RESET", kReset, {}, true},
        {"data", Bytes({0x02, 0x20, 0x50, 0x06, 0x00}), {kReset}, true},
    };
    for (CCase const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        StartServer();
        Deliver({c.m_Datagram});
        EXPECT_EQ(c.m_Answer, m_pTrpt->Drain());
        EXPECT_EQ(c.m_bEnds ? 1u : 0u, m_pTrpt->Disconnects().size());
        EXPECT_EQ(0, m_Accepted.Count());
        RunOnNet([&] {
            m_pAcceptor->StopListen(RT_OK);
            m_pAcceptor = nullptr;
        });
    }
    // The server that answered still waits for its request, until its handshake time-out.
    Wait(CRtTimeValue(CRtRudpConnServer::HANDSHAKE_TIMEOUT_SEC, 0));
}

// A repeated SYNC, sent because our answer was lost, is answered again and changes nothing else.
TEST_F(RudpConnTest, ServerAnswersARepeatedSync) {
    StartServer();
    Deliver({kSync});
    Deliver({kSync});
    EXPECT_EQ((std::vector<std::string>{kSync, kSync}), m_pTrpt->Drain());
    Peer().Unit(RT_RUDP_PDU_CONN_REQ, ValidRequest());
    Deliver(Peer().Flush());
    ASSERT_EQ(1, m_Accepted.Count());
    EXPECT_EQ(RT_OK, m_Accepted.Reason());
    m_pAccepted = m_Accepted.Transport();
}

// A wrong handshake constant is refused bit for bit: the acknowledgement of packet 0, then an
// unreliable response {1, 53}; the server ends and its listener hears nothing.
TEST_F(RudpConnTest, ServerRefusesAWrongConstant) {
    StartServer();
    Deliver({kSync});
    m_pTrpt->Drain();
    Deliver({rttest::RudpConnectRequest(0, {127, 0, 0, 2}, 0x4321)});
    EXPECT_EQ(std::vector<std::string>{rttest::RudpRefusalAckingPacket0()}, m_pTrpt->Drain());
    EXPECT_EQ(1u, m_pTrpt->Disconnects().size());
    EXPECT_EQ(0, m_Accepted.Count());
}

// Without a valid request within 30 s the server ends, unreported.
TEST_F(RudpConnTest, ServerHandshakeTimesOutAfter30s) {
    StartServer();
    int live = 0;
    RunOnNet([&] { live = CRtRudpConnServer::GetLiveCount(); });
    Deliver({kSync});
    for (int second = 0; second < 29; ++second) Wait(CRtTimeValue(1, 0));
    EXPECT_TRUE(m_pTrpt->Disconnects().empty());
    Wait(CRtTimeValue(1, 0));
    EXPECT_EQ(1u, m_pTrpt->Disconnects().size());
    EXPECT_EQ(0, m_Accepted.Count());
    RunOnNet([&] {
        m_pAcceptor->StopListen(RT_OK);
        m_pAcceptor = nullptr;
    });
    Settle();
    RunOnNet([&] { EXPECT_EQ(live - 1, CRtRudpConnServer::GetLiveCount()); });
}

// ---- connected ----

// A quiet connected client sends one keep-alive every 15 s; a server only when its listener asked
// for keep-alive. Neither times out.
struct CKeepAliveCase {
    char const* m_pName;
    bool m_bClient;
    int m_nKeepAlive;
    size_t m_nExpected;
};

class RudpKeepAliveTest : public RudpConnTest, public ::testing::WithParamInterface<CKeepAliveCase> {};

TEST_P(RudpKeepAliveTest, Every15sOnAQuietLink) {
    CKeepAliveCase const& c = GetParam();
    if (c.m_bClient)
        ConnectClient(c.m_nKeepAlive);
    else
        ConnectServer(c.m_nKeepAlive);
    Seconds(61);
    EXPECT_EQ(c.m_nExpected, Peer().Count(RT_RUDP_PDU_KEEPALIVE));
    EXPECT_EQ(0u, Sink().Count(Kind::DISCONNECT));
}

INSTANTIATE_TEST_SUITE_P(Sides, RudpKeepAliveTest,
                         ::testing::Values(CKeepAliveCase{"client", true, 1, 4},
                                           CKeepAliveCase{"server", false, 0, 0},
                                           CKeepAliveCase{"serverWithKeepAlive", false, 1, 4}),
                         [](::testing::TestParamInfo<CKeepAliveCase> const& aInfo) {
                             return std::string(aInfo.param.m_pName);
                         });

// A peer that goes silent: the connection is lost with 20024 once more than 180 s passed without a
// datagram; one that keeps sending but never acknowledges: once nothing was acknowledged for 180 s.
struct CLossCase {
    char const* m_pName;
    bool m_bPeerTalks;
    char const* m_pLine;
};

class RudpLossTest : public RudpConnTest, public ::testing::WithParamInterface<CLossCase> {};

TEST_P(RudpLossTest, LostAfter180s) {
    CLossCase const& c = GetParam();
    ConnectClient();
    int second = 0;
    for (; second < 230 && Sink().Count(Kind::DISCONNECT) == 0; ++second) {
        if (c.m_bPeerTalks) Peer().Unit(RT_RUDP_PDU_DATA, "chatter", RTRUDP_UNRELIABLE);
        Step(CRtTimeValue(1, 0), false, c.m_bPeerTalks);
    }
    EXPECT_GT(second, 180);
    EXPECT_LE(second, 200);
    ASSERT_EQ(1u, Sink().Count(Kind::DISCONNECT));
    EXPECT_EQ(RT_RUDP_REASON_CONNECTION_LOST, Sink().Events().back().m_nReason);
    EXPECT_NE(std::string::npos, m_Log.Text().find(std::string("[RUDP] ") + c.m_pLine));
}

INSTANTIATE_TEST_SUITE_P(
    Peers, RudpLossTest,
    ::testing::Values(
        CLossCase{"silent", false, "CRtRudpConn::OnTimer, connection lost! Long time no packet!"},
        CLossCase{"deaf", true, "CRtRudpConn::RunSendCycle, connection lost! Long time no ack!"}),
    [](::testing::TestParamInfo<CLossCase> const& aInfo) { return std::string(aInfo.param.m_pName); });

// A send that finds the buffer at its limit is refused with 10013 and taken nowhere; OnSend follows
// once acknowledgements bring the buffered amount below the limit.
TEST_F(RudpConnTest, FullBufferRefusesUntilAcknowledged) {
    ConnectClient();
    EXPECT_EQ(RT_OK, Send(m_pConnected, std::string(8192, 'a')));
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, Send(m_pConnected, std::string(9000, 'b')));
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, Send(m_pConnected, "c"));
    EXPECT_EQ(0u, Sink().Count(Kind::SEND));
    m_Clock.Advance(CRtTimeValue(0, 30000));
    Settle();
    CarryToPeer();  // out, but not acknowledged yet
    EXPECT_EQ(0u, Sink().Count(Kind::SEND));
    // A datagram of acknowledgements alone goes out every other cycle.
    for (int cycle = 0; cycle < 2; ++cycle) Deliver(Peer().Flush());
    EXPECT_EQ(1u, Sink().Count(Kind::SEND));
    EXPECT_EQ(RT_OK, Send(m_pConnected, std::string(9000, 'b')));
    Seconds(1);
    ASSERT_EQ(2u, Peer().Count(RT_RUDP_PDU_DATA));
    EXPECT_EQ(std::string(9000, 'b'), Peer().m_Packets.back().m_Payload);
}

// The end from the peer or below is reported once, with its reason.
struct CEndCase {
    char const* m_pName;
    void (*m_pfnEnd)(RudpConnTest&);
    int m_nReason;
};

class RudpPeerEndTest : public RudpConnTest, public ::testing::WithParamInterface<CEndCase> {};

TEST_P(RudpPeerEndTest, ReportedOnceWithItsReason) {
    CEndCase const& c = GetParam();
    ConnectClient();
    c.m_pfnEnd(*this);
    ASSERT_EQ(1u, Sink().Count(Kind::DISCONNECT));
    EXPECT_EQ(c.m_nReason, Sink().Events().back().m_nReason);
    EXPECT_EQ(m_pConnected, Sink().Events().back().m_pTransport);
    EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, Send(m_pConnected, "late"));
    EXPECT_EQ(1u, m_pTrpt->Disconnects().size());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RudpPeerEndTest,
    ::testing::Values(CEndCase{"shutdown",
                               [](RudpConnTest& t) {
                                   t.Peer().Unit(RT_RUDP_PDU_SHUTDOWN, "", RTRUDP_RELIABLE_ORDERED);
                                   t.Deliver(t.Peer().Flush());
                               },
                               RT_RUDP_REASON_SHUTDOWN},
                      CEndCase{"reset", [](RudpConnTest& t) { t.Deliver({kReset}); }, RT_RUDP_REASON_RESET},
                      CEndCase{"transportLost",
                               [](RudpConnTest& t) {
                                   RunOnNet(
                                       [&] { t.m_pTrpt->RaiseDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR); });
                               },
                               RT_ERROR_NETWORK_SOCKET_ERROR}),
    [](::testing::TestParamInfo<CEndCase> const& aInfo) { return std::string(aInfo.param.m_pName); });

// Disconnect sends what is buffered and then a shutdown, and raises no event of its own.
TEST_F(RudpConnTest, DisconnectSendsDataThenShutdown) {
    ConnectClient();
    EXPECT_EQ(RT_OK, Send(m_pConnected, "last words"));
    RunOnNet([&] { EXPECT_EQ(RT_OK, m_pConnected->Disconnect(RT_OK)); });
    CarryToPeer();
    ASSERT_GE(Peer().m_Packets.size(), 2u);
    EXPECT_EQ(unsigned(RT_RUDP_PDU_DATA), Peer().m_Packets[Peer().m_Packets.size() - 2].m_nType);
    EXPECT_EQ("last words", Peer().m_Packets[Peer().m_Packets.size() - 2].m_Payload);
    EXPECT_EQ(unsigned(RT_RUDP_PDU_SHUTDOWN), Peer().m_Packets.back().m_nType);
    EXPECT_EQ(0u, Sink().Count(Kind::DISCONNECT));
    EXPECT_EQ(1u, m_pTrpt->Disconnects().size());
    EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, Send(m_pConnected, "more"));
    // The flow control lets the closed connection go at its next tick, and with it its timer.
    RunOnNet([&] { EXPECT_EQ(1u, CRtRudpFlowControl::Instance()->GetConnCount()); });
    Step(CRtTimeValue(0, 30000));
    RunOnNet([&] {
        EXPECT_EQ(0u, CRtRudpFlowControl::Instance()->GetConnCount());
        EXPECT_FALSE(CRtRudpFlowControl::Instance()->IsTimerRunning());
    });
}

// Reliable packets given up as lost by the receive window (a gap more than 10 s old) count as receive
// drops; two 15 s ticks in a row with 76 or more each tell the observer once.
TEST_F(RudpConnTest, ObserverHearsOfTwoBadTicksInARow) {
    ConnectClient();
    CObserver observer;
    RunOnNet([&] { EXPECT_EQ(RT_OK, m_pConnected->SetOption(RT_OPT_RUDP_OBSERVER, &observer)); });
    // The server's response took number 0; each jump leaves 99 numbers missing, dropped 11 s later.
    struct CAt {
        int m_nSecond;
        uint16_t m_wPacketNo;
    };
    int second = 0;
    for (CAt const& at : {CAt{1, 100}, CAt{12, 200}, CAt{23, 300}, CAt{34, 301}}) {
        Seconds(at.m_nSecond - second);
        second = at.m_nSecond;
        Deliver({ReliableNumbered(at.m_wPacketNo)});
    }
    // To second 48: the ticks at 15, 30 and 45 see 99 drops each; the third starts a new pair.
    Seconds(14);
    EXPECT_EQ(std::vector<std::string>{"RUDP"}, observer.m_Topics);
    EXPECT_TRUE(observer.m_bDataNull);
    EXPECT_EQ(0u, Sink().Count(Kind::DISCONNECT));
    RunOnNet([&] { m_pConnected->SetOption(RT_OPT_RUDP_OBSERVER, nullptr); });
}

// The options the connection answers itself, and those it passes to the UDP transport.
TEST_F(RudpConnTest, Options) {
    ConnectClient();
    RunOnNet([&] {
        unsigned type = 0;
        EXPECT_EQ(RT_OK, m_pConnected->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
        EXPECT_EQ(0x120002u, type);
        for (int asked : {1000, 9000, 100}) {
            int mtu = asked;
            EXPECT_EQ(RT_OK, m_pConnected->SetOption(RT_OPT_RUDP_MTU, &mtu));
            EXPECT_EQ(RT_OK, m_pConnected->GetOption(RT_OPT_RUDP_MTU, &mtu));
            EXPECT_EQ(asked == 1000 ? 1000 : asked > 1000 ? RT_RUDP_MAX_MTU : RT_RUDP_MIN_MTU, mtu);
        }
        uint32_t size = 65536;
        EXPECT_EQ(RT_OK, m_pConnected->SetOption(RT_OPT_RUDP_MAX_SEND_BUFFER, &size));
        size = 0;
        EXPECT_EQ(RT_OK, m_pConnected->GetOption(RT_OPT_RUDP_MAX_SEND_BUFFER, &size));
        EXPECT_EQ(65536u, size);
        int buf = 0;
        EXPECT_EQ(RT_OK, m_pConnected->GetOption(RT_OPT_TRANSPORT_RCV_BUF_LEN, &buf));
        EXPECT_EQ(RT_OK, m_pConnected->SetOption(RT_OPT_TRANSPORT_SND_BUF_LEN, &buf));
        std::vector<unsigned> const options = m_pTrpt->Options();
        EXPECT_NE(options.end(),
                  std::find(options.begin(), options.end(), unsigned(RT_OPT_TRANSPORT_RCV_BUF_LEN)));
        EXPECT_NE(options.end(),
                  std::find(options.begin(), options.end(), unsigned(RT_OPT_TRANSPORT_SND_BUF_LEN)));
        m_pConnected->Disconnect(RT_OK);
        EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, m_pConnected->GetOption(RT_OPT_TRANSPORT_RCV_BUF_LEN, &buf));
    });
}

// A second connection of the same address pair ends the first with 20024.
TEST_F(RudpConnTest, SameAddressPairReplacesTheOlderConnection) {
    ConnectServer();
    CRtAutoPtr<CAddrTransport> first(m_pTrpt);
    IRtTransport* pFirst = m_pAccepted;
    // The same pair again, as after a client restart.
    RunOnNet([&] {
        m_pTrpt = new CAddrTransport(m_Local, m_Remote);
        m_pBase->m_pSink->OnConnectIndication(RT_OK, m_pTrpt.Get(), m_pBase->Id());
    });
    CPeer second;
    Deliver({kSync});
    m_pTrpt->Drain();
    second.Unit(RT_RUDP_PDU_CONN_REQ, ValidRequest());
    Deliver(second.Flush());
    ASSERT_EQ(2, m_Accepted.Count());
    ASSERT_EQ(1u, Sink().Count(Kind::DISCONNECT));
    EXPECT_EQ(RT_RUDP_REASON_CONNECTION_LOST, Sink().Events().back().m_nReason);
    EXPECT_EQ(pFirst, Sink().Events().back().m_pTransport);
    EXPECT_EQ(1u, first->Disconnects().size());
    m_pAccepted = m_Accepted.Transport();
    // Transports go on their own thread.
    RunOnNet([&] { first = nullptr; });
}

}  // namespace
