// The connection provider (connects, listens, routes accepted connections by their hand unit) and
// the message-oriented connections it hands out.
#pragma once

#include <list>

#include "RtAcceptorConnectorInterface.h"
#include "RtAutoPtr.h"
#include "RtDetectionConnector.h"
#include "RtInetAddr.h"
#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtSingleton.h"
#include "RtTimeValue.h"
#include "RtTimerWrapper.h"
#include "RtTransportInterface.h"
#include "TransportAddress.h"

class CRtMessageBlock;
class IConnection;

// The connection kind; 0 has no hand unit and no routing.
typedef int Event_Type;

// Serves both directions: Connect and ConnectData take a sink for their own outcome, while
// Register takes one for the accepted connections of a kind.
class IConnProviderSink {
public:
    // The connection holds no reference for the sink: one that keeps it adds its own.
    virtual void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const* aPeer) = 0;
    virtual ~IConnProviderSink() = default;
};

// Each call names its connection, so one sink can serve many. The provider implements this
// interface itself, to listen to accepted connections that have not yet named their kind.
class IConnectionSink {
public:
    virtual void OnReceiveData(CRtMessageBlock& aData, IConnection* aConnection) = 0;
    virtual void OnDisconnect(int aReason, IConnection* aConnection) = 0;
    virtual void OnSend(IConnection* aConnection) = 0;
    virtual ~IConnectionSink() = default;
};

class IConnection : public IRtReferenceControl {
public:
    virtual int Initialize(IConnectionSink* aSink) = 0;
    virtual int SendData(CRtMessageBlock& aData, int aFlush, RtRudpReliability aReliability,
                         unsigned char aChannel, int aResend) = 0;
    virtual int Disconnect(int aReason) = 0;
    virtual int GetOption(unsigned int aOption, void* aOut) = 0;
    virtual int SetOption(unsigned int aOption, void* aValue) = 0;
};

class IConnProvider {
public:
    virtual int Initialize() = 0;
    virtual int UnInitialize() = 0;
    virtual int Register(Event_Type aKind, IConnProviderSink* aSink) = 0;
    virtual int Listen(TransportAddress const& aAddress) = 0;
    virtual int AddedListen(TransportAddress const& aAddress) = 0;
    virtual int StopListen() = 0;
    virtual int GetListenAddress(int aWhich, TransportAddress& aOut) = 0;
    // The addresses of one call race as candidates inside a single pending connect, so the sink is
    // answered for the call and not for each address.
    virtual int Connect(IConnProviderSink* aSink, unsigned int aNumber, TransportAddress const* aAddresses,
                        Event_Type aKind, CRtTimeValue* aTimeout, int aSync) = 0;
    virtual int ConnectData(IConnProviderSink* aSink, unsigned int aNumber, TransportAddress* aAddresses,
                            Event_Type aKind) = 0;
    virtual int CancelConnect(IConnProviderSink* aSink, TransportAddress* aAddress, int multiport) = 0;
    virtual ~IConnProvider() = default;

    // The process-wide provider.
    static IConnProvider* Instance();
};

// Sits between a transport and the user's sink: transport events come in through the
// IRtTransportSink methods, and the IConnection methods face the user. Its reference count is
// guarded by CRtMutexThread, whereas the connector and the provider use CRtMutexNullSingleThread
// and must keep their references on one thread.
class CRtIMConnection : public IRtTransportSink,
                        public IConnection,
                        public CRtReferenceControlT<CRtMutexThread> {
public:
    explicit CRtIMConnection(IRtTransport* aTransport);

    // IRtTransportSink
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport,
                   CRtTransportParameter* aParam = nullptr) override;
    void OnSend(IRtTransport* aTransport, CRtTransportParameter* aParam = nullptr) override;
    void OnDisconnect(int aReason, IRtTransport* aTransport) override;
    ~CRtIMConnection() override;

    // IConnection inherits the reference methods from IRtReferenceControl, while the count itself
    // comes with CRtReferenceControlT. Overriding both methods here leads callers to one count
    // whichever base pointer they hold.
    unsigned AddReference() override;
    unsigned ReleaseReference() override;

    // IConnection
    int Initialize(IConnectionSink* aSink) override;
    int SendData(CRtMessageBlock& aData, int aFlush, RtRudpReliability aReliability, unsigned char aChannel,
                 int aResend) override;
    int Disconnect(int aReason) override;
    int GetOption(unsigned int aOption, void* aOut) override;
    int SetOption(unsigned int aOption, void* aValue) override;

    uint64_t GetCreationTime() const { return m_creationTime; }
    // As read when the connection was made.
    TransportAddress const& GetLocalAddress() const { return m_localAddr; }
    TransportAddress const& GetPeerAddress() const { return m_peerAddr; }

private:
    int Rebind(IRtTransport* aTransport);
    void ReadAddress(unsigned aOption, TransportAddress& aOut, Net_Protocol_Type aProtocol);

    CRtAutoPtr<IRtTransport> m_transport;
    // A plain pointer that holds no reference, unlike m_transport: whoever supplies the sink must
    // keep it alive for as long as the connection may call it.
    IConnectionSink* m_pSink;
    int m_bOpen;
    uint64_t m_creationTime;
    TransportAddress m_localAddr;
    TransportAddress m_peerAddr;
};

// Declared ahead because the two classes refer to each other. The provider's list holds counted
// references to its connectors, and a connector keeps only a plain pointer back, so no reference
// cycle arises.
class CRtIMConnProvider;

// One pending connect: the detection connector racing the candidates of one call.
class CRtIMConnector : public IRtAcceptorConnectorSink,
                       public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    CRtIMConnector(CRtIMConnProvider* aProvider, IConnProviderSink* aSink, Event_Type aKind,
                   IRtDetectionConnector* aConnector, CRtInetAddr const& aLastAddr);

    // Comes once per pending connect. After handling it the connector calls RemoveConnector, which
    // gives up the reference held by the provider's list. That may be the last one, so members
    // must not be touched afterwards unless another reference is held.
    void OnConnectIndication(int aResult, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;
    ~CRtIMConnector() override;

    IConnProviderSink* GetSink() const { return m_pSink; }
    CRtInetAddr const& GetLastAddr() const { return m_lastAddr; }
    void Cancel();

private:
    void SendHandPdu(IRtTransport* aTrpt, unsigned aType);

    CRtIMConnProvider* m_pProvider;
    CRtAutoPtr<IRtDetectionConnector> m_connector;
    IConnProviderSink* m_pSink;
    Event_Type m_kind;
    CRtInetAddr m_lastAddr;
};

// An accepted transport arrives in OnConnectIndication and waits in m_connections as a connection
// whose sink is the provider itself. Its hand unit comes in through OnReceiveData and names the
// kind, which selects the registered sink that takes the connection over. OnTimer drops those that
// stay silent. Outgoing connects take another path: each is a CRtIMConnector in m_connectors until
// its indication has been handled.
class CRtIMConnProvider : public IConnProvider,
                          public IRtAcceptorConnectorSink,
                          public IConnectionSink,
                          public CRtTimerWrapperSink,
                          public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    static CRtIMConnProvider* Instance() { return CRtSingletonT<CRtIMConnProvider>::Instance(); }

    int Initialize() override;
    int UnInitialize() override;
    int Register(Event_Type aKind, IConnProviderSink* aSink) override;
    int Listen(TransportAddress const& aAddress) override;
    int AddedListen(TransportAddress const& aAddress) override;
    int StopListen() override;
    int GetListenAddress(int aWhich, TransportAddress& aOut) override;
    int Connect(IConnProviderSink* aSink, unsigned int aNumber, TransportAddress const* aAddresses,
                Event_Type aKind, CRtTimeValue* aTimeout, int aSync) override;
    int ConnectData(IConnProviderSink* aSink, unsigned int aNumber, TransportAddress* aAddresses,
                    Event_Type aKind) override;
    int CancelConnect(IConnProviderSink* aSink, TransportAddress* aAddress, int multiport) override;
    ~CRtIMConnProvider() override;

    // IRtAcceptorConnectorSink: accepted connections.
    void OnConnectIndication(int aResult, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;
    // IConnectionSink: connections waiting for their hand unit.
    void OnReceiveData(CRtMessageBlock& aData, IConnection* aConnection) override;
    void OnDisconnect(int aReason, IConnection* aConnection) override;
    void OnSend(IConnection* aConnection) override;
    // Drops accepted connections that never named their kind.
    void OnTimer(CRtTimerWrapper* aId) override;

    // Called by a pending connect once its one indication is handled.
    void RemoveConnector(CRtIMConnector* aConnector);
    CRtString const& GetLocalIp() const { return m_localIp; }
    void SetLocalIp(CRtString const& aIp) { m_localIp = aIp; }
    // Accepted connections still waiting for their hand unit.
    size_t GetWaitingCount() const { return m_connections.size(); }
    // Appends the traffic report of every connection statistics record (a diagnostic).
    void GenerateMonitorInfo(CRtString& aText);

    // A hand unit is 4 bytes long, and the wait limit of 30000 ms is 30 seconds.
    enum { HAND_PDU_LEN = 4, WAIT_LIMIT_MS = 30000 };

private:
    // The constructor is private, so the singleton template needs friendship to create the one
    // instance.
    friend class CRtSingletonT<CRtIMConnProvider>;
    CRtIMConnProvider();

    typedef std::list<CRtAutoPtr<CRtIMConnector> > ConnectorsType;
    // Each entry holds a reference, so erasing one can destroy the connection. With std::list,
    // iterators to the other entries stay valid after an erase.
    typedef std::list<CRtAutoPtr<CRtIMConnection> > ConnectionsType;

    int Connect_i(IConnProviderSink* aSink, unsigned int aNumber, TransportAddress const* aAddresses,
                  Event_Type aKind, CRtTimeValue* aTimeout, int aSync, bool aReliableTcp);
    // Number of candidates added for one address.
    int AddCandidates(IRtDetectionConnector* aConnector, TransportAddress const& aAddress, Event_Type aKind,
                      bool aReliableTcp);
    // Creates the slot's listener when it is empty.
    int CreateListener(CRtAutoPtr<IRtAcceptor>& aSlot, unsigned aType);
    // The slot is emptied when the start fails.
    int ListenOn(CRtAutoPtr<IRtAcceptor>& aSlot, unsigned aType, CRtInetAddr const& aAddr);
    int ListenTcp(CRtInetAddr const& aAddr);
    int ListenAuto();
    IConnProviderSink* SinkOf(int aKind) const;
    void RemoveWaiting(IConnection* aConnection);
    static void StopListener(CRtAutoPtr<IRtAcceptor>& aSlot, char const* aLine);

    ConnectorsType m_connectors;
    ConnectionsType m_connections;
    // Has three slots, so a kind is a valid index only from 0 to 2. The pointers hold no
    // reference, and a registered sink must outlive its use here.
    IConnProviderSink* m_sinks[3];
    CRtTimerWrapper m_timer;
    CRtInetAddr m_tcpListenAddr;
    CRtInetAddr m_dataListenAddr;
    CRtString m_localIp;
    // An empty slot means that there is no such listener. CreateListener fills only an empty slot,
    // and ListenOn empties it again when the start fails, so a failed listener is never left
    // behind and a later attempt begins afresh.
    CRtAutoPtr<IRtAcceptor> m_tcp443;
    CRtAutoPtr<IRtAcceptor> m_tcp80;
    CRtAutoPtr<IRtAcceptor> m_tcp;
    CRtAutoPtr<IRtAcceptor> m_dataTcp;
    CRtAutoPtr<IRtAcceptor> m_dataUdp;
    CRtAutoPtr<IRtAcceptor> m_dataRudp;
};
