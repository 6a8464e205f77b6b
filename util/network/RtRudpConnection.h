// Reliable UDP connections: CRtRudpConn, one connection over a UDP transport offered upward as an
// IRtTransport (handshake units, keep-alive tick, closing, the engine beneath), and its connecting
// (CRtRudpConnClient) and accepting (CRtRudpConnServer) sides. Network thread only.
#pragma once

#include <stdint.h>

#include <vector>

#include "RtConnAcceptor.h"
#include "RtConnBase.h"
#include "RtConnConnector.h"
#include "RtInetAddr.h"
#include "RtInetAddrPair.h"
#include "RtRudpDropWatch.h"
#include "RtRudpEngine.h"

class CRtRudpFlowControl;
class CRtThread;
class IRtObserver;

// Options answered by these connections.
enum {
    RT_OPT_RUDP_MTU = 114,              // Set/Get int: bytes
    RT_OPT_RUDP_OBSERVER = 116,         // Set IRtObserver*: told "RUDP" when the path loses too much
    RT_OPT_RUDP_MAX_SEND_BUFFER = 132,  // Set/Get u32: bytes buffered before sends answer 10013
};

// The connection manager's type word of reliable UDP, answered by option 107.
constexpr unsigned RT_RUDP_CONN_TYPE = 0x120002;

// Reasons a reliable-UDP connection ends with (20024 is RT_RUDP_REASON_CONNECTION_LOST).
constexpr int RT_RUDP_REASON_RESET = 20002;
constexpr int RT_RUDP_REASON_INVALID_SYNC = 20020;
constexpr int RT_RUDP_REASON_REFUSED = 20021;
constexpr int RT_RUDP_REASON_SHUTDOWN = 20022;
constexpr int RT_RUDP_REASON_CONN_RESULT = 20023;

class CRtRudpConn : public CRtConnBase, public IRtRudpEngineSink {
public:
    enum {
        KEEPALIVE_INTERVAL_SEC = 15,
        // Buffered bytes and held-back ordered packets above these are logged by the tick.
        BUFFERED_LOGGED = 3072,
        HELD_ORDERED_LOGGED = 33,
    };

    // aType: the connection manager's type word (option 107 answers 0x120002 whatever it is). The
    // first connection made creates the flow control.
    explicit CRtRudpConn(unsigned aType);
    ~CRtRudpConn() override;

    // For the connector and listener templates: the keep-alive flag (1 from every connector).
    void NeedKeepAlive(int aFlag) { m_bKeepAlive = aFlag != 0; }
    template <class List>
    void SetServerList(List*) {}

    // IRtTransport. Sends answer 0, 10009 unless connected, 10013 when the buffer is full (OnSend
    // follows). The five-argument form sends reliable ordered on channel 0.
    int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0, DataPriority aPriority = DP_MEDIUM,
                 int aNeedAck = 0) override;
    int SendData(CRtMessageBlock& aData, RtRudpReliability aReliability, int aResendBudget, int aFlush,
                 int aTake, DataPriority aPriority, unsigned char aChannel) override;
    int SetOption(unsigned aCommand, void* aArg) override;
    int GetOption(unsigned aCommand, void* aArg) override;
    // Ends without an upward event; a connected one first sends what it holds and a shutdown.
    int Disconnect(int aReason) override;

    // IRtTransportSink, from the UDP transport: a failed datagram waits for the next cycle.
    void OnSend(IRtTransport* aTrpt, CRtTransportParameter* aParam = nullptr) override;
    // CRtTimerWrapperSink: the connection timer (handshake time-out, then the keep-alive tick).
    void OnTimer(CRtTimerWrapper* aId) override;

    // For the flow control.
    int RunSendCycle(uint64_t aNow);
    // Empties the engine and lets go of the flow control.
    void ReleaseState();
    CRtPairInetAddr GetAddrPair() const { return CRtPairInetAddr(m_PeerAddr, m_LocalAddr); }
    unsigned short GetState() const { return m_wStatus; }
    bool IsClosed() const { return m_wStatus == RT_RUDP_STATE_CLOSED; }

    // IRtRudpEngineSink
    unsigned short GetRudpState() const override { return m_wStatus; }
    int SendRudpDatagram(CRtMessageBlock& aDatagram) override;
    void HandleReceivedPacket(RtRudpPacket& aPacket) override;
    void OnRudpSendReady() override;

protected:
    // Handshake units by the side that takes them; the base ignores them.
    virtual void HandleConnReqPdu(CRtMessageBlock* aPayload);
    virtual void HandleConnRespPdu(CRtMessageBlock* aPayload);
    virtual void CacheReceivedData(CRtMessageBlock& aPayload);
    // Stops the timers, ends the UDP transport, forgets the upper sink, empties the engine.
    virtual void Close_i();
    // The client's extra line in the keep-alive tick.
    virtual void OnKeepAliveTick() {}

    // Takes the UDP transport, becomes its sink, reads both addresses and starts the engine's clock.
    // The connection holds itself from now until it closes.
    void Attach(IRtTransport* aTrpt);
    // Gives up the reference Attach took.
    void DropSelf();
    // A control datagram straight on the UDP transport.
    int SendControl(int aKind);
    // A datagram outside the SYNC step: data to the engine, RESET ends the connection. aWho names
    // the side in the log.
    void ReceiveDatagram(CRtMessageBlock& aData, char const* aWho, bool aLogInvalid);
    // A handshake, shutdown or keep-alive unit, pushed out at once.
    int SendUnitNow(uint8_t aType, CRtMessageBlock* aPayload, RtRudpReliability aReliability,
                    unsigned aPriority);
    void UpdateSendingNow();
    // The periodic 15 s tick from now on.
    void StartKeepAlive();
    // The end with aReason (logged as aWho's): nothing when closed already; else the state becomes
    // closed, a connected connection reports upward, any other through ReportFailure, then Close_i.
    void EndWith(int aReason, IRtTransport* aTrpt, char const* aWho);
    // A connection that ends before it is connected; the server tells no one.
    virtual void ReportFailure(int aReason);
    // The upper OnDisconnect, once.
    void IndicateDisconnect(int aReason);
    bool IsNetworkThread() const;

    CRtRudpFlowControl* m_pFlowControl;
    CRtRudpEngine m_Engine;
    CRtThread* m_pNetworkThread;
    CRtInetAddr m_LocalAddr;
    CRtInetAddr m_PeerAddr;
    bool m_bKeepAlive = false;
    IRtObserver* m_pObserver = nullptr;
    CRtRudpDropWatch m_DropWatch;
    bool m_bHoldsSelf = false;

private:
    void KeepAliveTick();
    void HandleShutdownPdu();
    int Send_i(CRtMessageBlock& aData, unsigned aReliability, int aResendBudget, int aTake,
               unsigned aPriority, unsigned aChannel);
};

class CRtRudpConnClient : public CRtRudpConn {
public:
    typedef CConnConnectorT<CRtRudpConnClient> ConnectorType;

    explicit CRtRudpConnClient(unsigned aType);
    ~CRtRudpConnClient() override;

    void SetConnConnector(ConnectorType* aConnector) { m_pConnector = aConnector; }
    // The connect is under way: the handshake must end within aTimeout (none: no limit).
    void StartConnectTimer(CRtTimeValue const* aTimeout);
    // The caller gave up the connect: a handshake under way ends silently.
    void CancelHandShake();

    void OnTimer(CRtTimerWrapper* aId) override;
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTrpt,
                   CRtTransportParameter* aParam = nullptr) override;
    void OnDisconnect(int aReason, IRtTransport* aTrpt) override;
    // From the UDP connector.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;

protected:
    void HandleConnRespPdu(CRtMessageBlock* aPayload) override;
    void CacheReceivedData(CRtMessageBlock& aPayload) override;
    void Close_i() override;
    void OnKeepAliveTick() override;
    // To the connector's sink, with the cache dropped.
    void ReportFailure(int aReason) override;

private:
    void OnSyncStep(CRtMessageBlock& aData);
    void SendConnReq();
    // The connect's result to the connector's sink, once; the connector is then let go.
    void IndicateConnect(int aReason);
    void DeliverCache();
    void DropCache();

    CRtAutoPtr<ConnectorType> m_pConnector;
    CRtTimerWrapper m_SyncTimer;
    std::vector<CRtMessageBlock*> m_Cache;
    int64_t m_LastLoggedRttMs = 0;
};

class CRtRudpConnServer : public CRtRudpConn {
public:
    typedef CConnAcceptorT<CRtRudpConnServer> AcceptorType;
    enum { HANDSHAKE_TIMEOUT_SEC = 30 };

    explicit CRtRudpConnServer(unsigned aType);
    ~CRtRudpConnServer() override;

    void SetConnAcceptor(AcceptorType* aAcceptor) { m_pAcceptor = aAcceptor; }
    // Live server objects in the process.
    static int GetLiveCount();

    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTrpt,
                   CRtTransportParameter* aParam = nullptr) override;
    void OnDisconnect(int aReason, IRtTransport* aTrpt) override;
    // From the UDP listener: the new peer's transport.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;

protected:
    void HandleConnReqPdu(CRtMessageBlock* aPayload) override;
    void Close_i() override;

private:
    void OnFirstDatagram(CRtMessageBlock& aData);
    void Refuse();

    CRtAutoPtr<AcceptorType> m_pAcceptor;
};

// The connector template's hook: the client times its own handshake.
void RtConnConnectStarted(CRtRudpConnClient& aConn, CRtTimeValue* aTimeout);
