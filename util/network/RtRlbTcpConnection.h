// Reliable TCP connections: CRtConnRlbTcp, the shared protocol engine over one TCP transport, and
// its connecting (CRtConnRlbTcpClient) and accepting (CRtConnRlbTcpServer) sides. Network thread only.
#pragma once

#include <deque>

#include "RtConnAcceptor.h"
#include "RtConnBase.h"
#include "RtConnConnector.h"
#include "RtRlbTcpPdu.h"
#include "RtRlbTcpSendBuffer.h"

// Options answered by these connections.
enum {
    RT_OPT_RLBTCP_RTT = 117,                 // Get u32 (client): averaged RTT in ms, 0 until 15 samples
    RT_OPT_RLBTCP_SEND_BUFFER_MAX = 132,     // Set u32, Get u32 (server)
    RT_OPT_RLBTCP_KEEPALIVE_INTERVAL = 134,  // Set u16 seconds, Get u16 (server)
};

class CRtConnRlbTcp : public CRtConnBase, public IRtRlbTcpStreamSink, public IRtConnRlbTcpSendBufferOwner {
public:
    enum {
        CS_INIT = 0,
        CS_CLOSED = 1,
        CS_HANDSHAKING = 2,
        CS_RECONNECTING = 3,
        CS_RECONNECT_HANDSHAKING = 4,
        CS_HANDSHAKE_OK = 5,
        CS_WAIT_RECONNECT = 6,
    };
    enum { DEFAULT_KEEPALIVE_INTERVAL = 30, IDLE_TIMEOUT = 300, ACK_THRESHOLD = 4096 };

    explicit CRtConnRlbTcp(unsigned aConnType);
    ~CRtConnRlbTcp() override;

    // For the connector and listener templates: keep-alive comes from the type word's bit.
    void NeedKeepAlive(int) {}
    IRtTransport* GetLowerTransport() const { return m_lowerTransport.Get(); }

    // IRtTransport. 10009 when closed, 10013 when blocked or full (OnSend follows), else 0.
    using IRtTransport::SendData;
    int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0, DataPriority aPriority = DP_MEDIUM,
                 int aNeedAck = 0) override;
    int SetOption(unsigned aCommand, void* aArg) override;
    int GetOption(unsigned aCommand, void* aArg) override;

    // IRtTransportSink, from the TCP transport.
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTrpt,
                   CRtTransportParameter* aParam = nullptr) override;
    void OnSend(IRtTransport* aTrpt, CRtTransportParameter* aParam = nullptr) override;

    // IRtConnRlbTcpSendBufferOwner
    unsigned GetConnType() const override { return m_dwConnType; }
    unsigned short GetRecvGCount() const override { return m_wRecvGCount; }
    IRtTransport* GetTcpTransport() const override { return m_lowerTransport.Get(); }
    void ResetBytesSinceAck() override { m_dwBytesSinceAck = 0; }

    // IRtRlbTcpStreamSink: the units the subclasses do not take do nothing.
    void OnRecvConnReq(CRtConnRlbTcpPduConnReq const&) override {}
    void OnRecvConnResp(CRtConnRlbTcpPduConnResp const&) override {}
    void OnRecvDisconn() override {}
    void OnRecvRtt(CRtConnRlbTcpPduRtt const&) override {}
    void OnRecvKeepalive(CRtConnRlbTcpPduKeepalive const& aPdu) override;
    void OnRecvDataAck(unsigned short aAck) override;
    void OnRecvData(CRtMessageBlock& aPayload, unsigned char aType) override;

protected:
    // An invalid unit from the peer.
    virtual void OnException(int aReason) = 0;

    bool HasFeature(unsigned aBit) const { return (m_dwConnType & aBit) != 0; }
    // Takes the transport and becomes its sink.
    void Attach(IRtTransport* aTrpt);
    // Drops transport, parser state and pending bytes after a loss from below.
    void DetachLost();
    // The send timer's tick.
    void OnSendTimer();
    // One keep-alive tick in CS_HANDSHAKE_OK; false when the connection timed out.
    bool KeepAliveTick(char const* aWho);
    void StartKeepAlive();
    void StartOnce(CRtTimerWrapper& aTimer, long aSeconds);
    void StopTimers();
    // Raises the pending upper OnSend when there is room again.
    void RaiseOnSendIfRoom();
    void SendKeepAlive();
    void SendRtt(unsigned aValue);
    // A "C", only when everything before it can leave now.
    void SendDisconn();
    int SendControl(CRtMessageBlock& aBlock);
    void Close_i(int aReason);
    // Clears the per-link counters after a resume.
    void ResetLinkState();
    // The upper sink's OnDisconnect, once.
    void IndicateDisconnect(int aReason);

    unsigned m_dwConnType;
    unsigned short m_wChannel = 0;
    unsigned short m_wPeerAck = 0;
    unsigned m_dwTicket = 0;
    CRtConnRlbTcpSendBuffer m_SendBuffer;
    CRtRlbTcpStreamCutter m_Cutter;
    CRtTimerWrapper m_SendTimer;
    unsigned short m_wRecvGCount = 0;
    unsigned m_dwBytesSinceAck = 0;
    unsigned short m_wKeepAliveInterval = DEFAULT_KEEPALIVE_INTERVAL;
    unsigned short m_wIdleSeconds = 0;
    unsigned m_dwReceived = 0;
    unsigned m_dwSent = 0;
    bool m_bBlocked = false;
};

class CRtConnRlbTcpClient : public CRtConnRlbTcp {
public:
    // Averaged RTT over the last 15 samples, the newest weighted three times.
    class RttBag {
    public:
        enum { SIZE = 15 };
        void put(unsigned aSample);
        // 0 while fewer than 15 samples are held.
        unsigned get() const;

    private:
        std::deque<unsigned> m_Samples;
    };

    // Keeps only the feature bits of aConnType and names TCP below.
    explicit CRtConnRlbTcpClient(unsigned aConnType);
    ~CRtConnRlbTcpClient() override;

    void SetConnConnector(CConnConnectorT<CRtConnRlbTcpClient>* aConnector) { m_pConnector = aConnector; }
    // The caller gave up the connect: a handshake under way ends silently.
    void CancelHandShake();

    int GetOption(unsigned aCommand, void* aArg) override;
    int Disconnect(int aReason) override;
    void OnDisconnect(int aReason, IRtTransport* aTrpt) override;
    void OnTimer(CRtTimerWrapper* aId) override;
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;
    void OnRecvConnResp(CRtConnRlbTcpPduConnResp const& aPdu) override;
    void OnRecvDisconn() override;
    void OnRecvRtt(CRtConnRlbTcpPduRtt const& aPdu) override;

protected:
    void OnException(int aReason) override;

private:
    // The first connect's result to the connector's sink; the connector is then dropped.
    void IndicateConnect(int aReason);
    // Ends with 20006.
    void TimedOut();
    void ReleaseConnector();
    void SendConnReq();
    // Another TCP connect to the same peer.
    void Reconnect();
    void WaitReconnect();
    void StopReconnect();
    void Resume();

    CRtAutoPtr<CConnConnectorT<CRtConnRlbTcpClient> > m_pConnector;
    // The transport below as the type word named it, for connecting again.
    unsigned m_dwBaseType;
    CRtAutoPtr<IRtConnector> m_pReconnector;
    CRtTimerWrapper m_ReconnectTimer;
    unsigned m_dwRtt = 0;
    RttBag m_RttBag;
};

class CRtConnRlbTcpServer : public CRtConnRlbTcp {
public:
    typedef CConnAcceptorT<CRtConnRlbTcpServer> AcceptorType;

    // Starts the handshake guard.
    explicit CRtConnRlbTcpServer(unsigned aConnType);
    ~CRtConnRlbTcpServer() override;

    void SetConnAcceptor(AcceptorType* aAcceptor) { m_pAcceptor = aAcceptor; }
    void SetServerList(ServerListT<CRtConnRlbTcpServer>*) {}

    int GetOption(unsigned aCommand, void* aArg) override;
    int Disconnect(int aReason) override;
    void OnDisconnect(int aReason, IRtTransport* aTrpt) override;
    void OnTimer(CRtTimerWrapper* aId) override;
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;
    void OnRecvConnReq(CRtConnRlbTcpPduConnReq const& aPdu) override;
    void OnRecvDisconn() override;
    void OnRecvRtt(CRtConnRlbTcpPduRtt const& aPdu) override;

protected:
    void OnException(int aReason) override;

private:
    // A first connect: channel, ticket, "B", up.
    void Accept();
    // An accepted reconnect: this server takes over aNew's transport.
    void Retrieve(CRtConnRlbTcpServer& aNew);
    void Reject(int aReason);
    int SendConnResp(int aResult);
    void LeaveTable();
    ServerListT<CRtConnRlbTcpServer>* Table() const;
    // Lets go of the reference a server holds on itself while it waits for "A".
    void EndGuard();
    // Lets go of the listener and of the guard: nothing more can happen to this server.
    void Finish();

    CRtAutoPtr<AcceptorType> m_pAcceptor;
    bool m_bGuarded = false;
};
