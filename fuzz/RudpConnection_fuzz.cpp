// Feeds arbitrary datagrams to a reliable-UDP connection brought to one of its states (client waiting
// for SYNC, connecting, connected; server new, SYNC answered, connected), with send cycles between
// them, on the network thread; then ends it.
//
// Input: one byte choosing the state, then records of a length byte and that many bytes; a length
// of 0 runs one send cycle instead.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "RtFunctor.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtRudpConnection.h"
#include "RtRudpFlowControl.h"
#include "RtRudpHandshake.h"
#include "RtThreadManager.h"
#include "RtTimerDelete.h"

namespace {

std::string Bytes(std::initializer_list<int> aBytes) {
    std::string out;
    for (int b : aBytes) out.push_back(static_cast<char>(b));
    return out;
}

std::string const kSync = Bytes({0x00, 0xFF});
// Type 2, reliable, packet 0, payload {1, 0}.
std::string const kAccept = Bytes({0x01, 0x20, 0x00, 0x06, 0x40, 0x01, 0x00});

std::string ConnectRequest() {
    std::string out = Bytes({0x00, 0xA0, 0x00, 0x07, 0x60, 0x01});
    uint32_t constant = RT_RUDP_HANDSHAKE_CONSTANT;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(constant >> (8 * i)));
    return out + Bytes({127, 0, 0, 1, 0x10, 0x00});
}

// The UDP transport beneath: it takes every datagram and knows its addresses.
class CTransport : public IRtTransport, public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread> {
public:
    unsigned AddReference() override { return CRtReferenceControlTimerDeleteT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlTimerDeleteT::ReleaseReference(); }
    int OpenWithSink(IRtTransportSink* aSink) override {
        m_pSink = aSink;
        return RT_OK;
    }
    IRtTransportSink* GetSink() override { return m_pSink; }
    int SendData(CRtMessageBlock& aData, int, int, DataPriority, int) override {
        // Every byte the connection writes is read once.
        m_dwSent += static_cast<unsigned>(aData.FlattenChained().size());
        return RT_OK;
    }
    int SetOption(unsigned, void*) override { return RT_OK; }
    int GetOption(unsigned aCommand, void* aArg) override {
        if (aCommand == RT_OPT_TRANSPORT_LOCAL_ADDR)
            *static_cast<CRtInetAddr*>(aArg) = CRtInetAddr("127.0.0.1", 4000);
        if (aCommand == RT_OPT_TRANSPORT_PEER_ADDR)
            *static_cast<CRtInetAddr*>(aArg) = CRtInetAddr("127.0.0.1", 4001);
        return RT_OK;
    }
    int Disconnect(int) override {
        m_pSink = nullptr;
        return RT_OK;
    }

    void Receive(std::string const& aData) {
        CRtMessageBlock block(static_cast<unsigned>(aData.size()), aData.data(), 0,
                              static_cast<unsigned>(aData.size()));
        if (m_pSink) m_pSink->OnReceive(block, this, nullptr);
    }

private:
    IRtTransportSink* m_pSink = nullptr;
    unsigned m_dwSent = 0;
};

// The user above: reads what it is given and keeps the connection it is handed.
class CUser : public IRtAcceptorConnectorSink, public IRtTransportSink {
public:
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId*) override {
        if (aReason != RT_OK) return;
        m_pConn = aTrpt;
        aTrpt->OpenWithSink(this);
    }
    void OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) override {
        m_dwReceived += static_cast<unsigned>(aData.FlattenChained().size());
    }
    void OnSend(IRtTransport*, CRtTransportParameter*) override {}
    void OnDisconnect(int, IRtTransport*) override { m_pConn = nullptr; }

    CRtAutoPtr<IRtTransport> m_pConn;
    unsigned m_dwReceived = 0;
};

// The base connector and listener: the test plays the UDP layer's answer.
class CBase : public IRtConnector, public IRtAcceptor, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }
    int IsConnector() override { return 1; }
    int AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const&, CRtTimeValue*,
                    CRtInetAddr*) override {
        m_pSink = aSink;
        return RT_OK;
    }
    int CancelConnect() override { return RT_OK; }
    int StartListen(IRtAcceptorConnectorSink* aSink, CRtInetAddr const&) override {
        m_pSink = aSink;
        return RT_OK;
    }
    int StopListen(int) override { return RT_OK; }

    IRtAcceptorConnectorSink* m_pSink = nullptr;
};

// One input, on the network thread.
void Run(uint8_t const* aData, size_t aSize) {
    unsigned const state = aData[0] % 6;
    bool const client = state < 3;
    CUser user;
    CRtAutoPtr<CBase> base(new CBase());
    CRtAutoPtr<CTransport> transport(new CTransport());
    CRtAutoPtr<CConnConnectorT<CRtRudpConnClient> > connector;
    CRtAutoPtr<CConnAcceptorT<CRtRudpConnServer> > acceptor;
    if (client) {
        connector = new CConnConnectorT<CRtRudpConnClient>(base.Get(), RT_RUDP_CONN_TYPE, 1);
        connector->AsycConnect(&user, CRtInetAddr("127.0.0.1", 4001));
        base->m_pSink->OnConnectIndication(RT_OK, transport.Get(), static_cast<IRtConnector*>(base.Get()));
        if (state >= 1) transport->Receive(kSync);
        if (state >= 2) transport->Receive(kAccept);
    } else {
        CRtAutoPtr<CConnAcceptorSinkT<CRtRudpConnServer> > sink(new CConnAcceptorSinkT<CRtRudpConnServer>(1));
        acceptor = new CConnAcceptorT<CRtRudpConnServer>(sink.Get(), RT_RUDP_CONN_TYPE, base.Get());
        acceptor->StartListen(&user, CRtInetAddr("127.0.0.1", 4000));
        base->m_pSink->OnConnectIndication(RT_OK, transport.Get(), static_cast<IRtConnector*>(base.Get()));
        if (state >= 4) transport->Receive(kSync);
        if (state >= 5) transport->Receive(ConnectRequest());
    }
    // The connection under test is the UDP transport's sink.
    CRtAutoPtr<CRtRudpConn> conn(dynamic_cast<CRtRudpConn*>(transport->GetSink()));
    uint64_t now = GetRtRudpTimeUS();
    for (size_t pos = 1; pos < aSize;) {
        size_t const length = aData[pos++];
        if (length == 0) {
            if (conn) conn->RunSendCycle(now += 30000);
            continue;
        }
        size_t const take = length < aSize - pos ? length : aSize - pos;
        transport->Receive(std::string(reinterpret_cast<char const*>(aData + pos), take));
        pos += take;
    }
    if (user.m_pConn) user.m_pConn->Disconnect(RT_OK);
    user.m_pConn = nullptr;
    if (connector) connector->CancelConnect();
    if (acceptor) acceptor->StopListen(RT_OK);
    if (!conn) return;
    // A server still waiting for its peer ends as its time-out would end it.
    conn->OnDisconnect(RT_ERROR_NETWORK_CONNECT_TIMEOUT, nullptr);
    // Gone before the next input rather than at the flow control's next tick.
    CRtRudpFlowControl::Instance()->RemoveConn(conn.Get());
}

class CRunEvent : public IRtEvent {
public:
    CRunEvent(uint8_t const* aData, size_t aSize) : m_pData(aData), m_nSize(aSize) {}
    int OnEventFire() override {
        if (m_nSize > 0) Run(m_pData, m_nSize);
        return RT_OK;
    }

private:
    uint8_t const* m_pData;
    size_t m_nSize;
};

}  // namespace

// Lines are still built, not written: most inputs are unreadable and each would log its datagram.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CRtLog::Instance()->SetLogLevel(-1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize < 1) return 0;
    IRtEventQueue* pQueue = CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK);
    pQueue->SendEvent(new CRunEvent(aData, aSize));
    // Passes of the loop for the deferred deletions of what the input made.
    for (int pass = 0; pass < 3; ++pass) pQueue->SendEvent(new CRunEvent(nullptr, 0));
    return 0;
}
