/*
 * Connects, listens and accepts, and wraps each transport in a CRtIMConnection that passes its
 * events to one sink. Going out, Connect builds a CRtIMConnector over a detection connector with
 * several candidates; its result gives the caller's sink a connection, and the connector is
 * dropped. Coming in, the provider is the first sink of an accepted connection that is not UDP: it
 * waits for a hand message, then gives the connection to the sink registered for the kind named
 * there. Sinks must be registered before peers connect, because a connection without one is
 * dropped.
 */
#include "cmimconn.h"

#include <stdlib.h>

#include <cstring>

#include "RtConnectionManager.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "StatisticsData.h"

namespace {

// Transport types for the detection connector and for listeners. The two proxy types are used for
// connecting only, each beside its plain type.
enum : unsigned {
    TYPE_RLB_TCP = 0x1E0001,
    TYPE_RLB_TCP_PROXY = 0x1E8000,
    TYPE_KEEPALIVE_TCP = 0x60001,
    TYPE_KEEPALIVE_TCP_PROXY = 0x68000,
    TYPE_KEEPALIVE_UDP = 0x60002,
    TYPE_RUDP = 0x120002,
};

// Starts the hand message; the byte after it is the kind. SendHandPdu writes this prefix and
// OnReceiveData compares it, so both ends must agree on it.
unsigned char const kHandPrefix[3] = {0xFF, 0xFE, 0xFD};

// The order of the tests matters: the exact RUDP type is matched before the UDP bit, which would
// claim any type that carries it.
Net_Protocol_Type ProtocolOfType(unsigned aType) {
    if (aType & RT_TRANSPORT_TYPE_TCP) return NET_PROTOCOL_TCP;
    if (aType == TYPE_RUDP) return NET_PROTOCOL_RUDP;
    if (aType & RT_TRANSPORT_TYPE_UDP) return NET_PROTOCOL_UDP;
    if (aType & 0x30) return NET_PROTOCOL_HTTP;
    return NET_PROTOCOL_NONE;
}

// A transport that leaves the value unwritten yields 0, which counts as neither TCP nor UDP.
unsigned TypeOf(IRtTransport* aTrpt) {
    unsigned type = 0;
    aTrpt->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type);
    return type;
}

// Kinds 0 and 4 connect without a hand message. Neither has a slot among the provider's registered
// sinks, which cover 1 to 3.
bool NeedsHandPdu(Event_Type aKind) {
    return aKind != 0 && aKind != 4;
}

}  // namespace

IConnProvider* IConnProvider::Instance() {
    return CRtIMConnProvider::Instance();
}

// ---- CRtIMConnection

CRtIMConnection::CRtIMConnection(IRtTransport* aTransport)
    : m_transport(aTransport), m_pSink(nullptr), m_bOpen(1), m_creationTime(GetTickCountEx()) {
    // Without a transport the addresses stay unset, and later SendData and GetOption calls find
    // m_transport empty and fail.
    if (!m_transport.Get()) {
        RT_ASSERTE(m_transport.Get());
        return;
    }
    // The transport may report events from here on. Until Initialize supplies a sink, they are
    // passed to nobody.
    m_transport->OpenWithSink(this);
    Net_Protocol_Type protocol = ProtocolOfType(TypeOf(aTransport));
    // The addresses are read once and kept. GetOption answers from these copies, and Rebind leaves
    // them unchanged.
    ReadAddress(RT_OPT_TRANSPORT_LOCAL_ADDR, m_localAddr, protocol);
    ReadAddress(RT_OPT_TRANSPORT_PEER_ADDR, m_peerAddr, protocol);
}

// When the transport can't give the address, ip and port stay as they were and only the protocol
// is set. GetOption later reports an empty ip as a failure.
void CRtIMConnection::ReadAddress(unsigned aOption, TransportAddress& aOut, Net_Protocol_Type aProtocol) {
    CRtInetAddr addr;
    if (RT_SUCCEEDED(m_transport->GetOption(aOption, &addr))) {
        aOut.ip = addr.GetIpDisplayName();
        aOut.port = addr.GetPort();
    }
    aOut.protocol = aProtocol;
}

CRtIMConnection::~CRtIMConnection() {
    // The transport was opened with this object as its sink, so it is disconnected before the
    // object goes away.
    if (m_transport.Get()) {
        m_transport->Disconnect(0);
        m_transport = nullptr;
    }
    m_pSink = nullptr;
}

// Forwards to the mutex-guarded counter, so holders of the interface and of the class share one
// count.
unsigned CRtIMConnection::AddReference() {
    return CRtReferenceControlT<CRtMutexThread>::AddReference();
}

unsigned CRtIMConnection::ReleaseReference() {
    return CRtReferenceControlT<CRtMutexThread>::ReleaseReference();
}

void CRtIMConnection::OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) {
    // The sink may drop its reference from inside the call.
    CRtAutoPtr<CRtIMConnection> self(this);
    if (m_pSink) m_pSink->OnReceiveData(aData, this);
}

void CRtIMConnection::OnSend(IRtTransport*, CRtTransportParameter*) {
    // The flag returns to 1 here and not in Rebind: a connection re-bound after a disconnect
    // refuses SendData until its new transport reports OnSend.
    m_bOpen = 1;
    if (m_pSink) m_pSink->OnSend(this);
}

void CRtIMConnection::OnDisconnect(int aReason, IRtTransport* aTransport) {
    RT_INFO_TRACE("CRtIMConnection::OnDisconnect trpt=" << (void*)aTransport << ", aReason=" << aReason
                                                        << " this=" << (void*)this);
    CRtAutoPtr<CRtIMConnection> self(this);
    // The transport is let go and the flag cleared before the sink hears of it, so a SendData from
    // inside the sink's callback gets RT_ERROR_INVALID_STATE.
    if (m_transport.Get()) {
        m_transport->Disconnect(0);
        m_transport = nullptr;
    }
    m_bOpen = 0;
    if (m_pSink) m_pSink->OnDisconnect(aReason, this);
}

// The sink is not owned, and a later call replaces it. That is how an accepted connection passes
// from the provider to its user; null silences the connection.
int CRtIMConnection::Initialize(IConnectionSink* aSink) {
    m_pSink = aSink;
    return 0;
}

int CRtIMConnection::SendData(CRtMessageBlock& aData, int aFlush, RtRudpReliability aReliability,
                              unsigned char aChannel, int aResend) {
    // A connection re-bound to no transport has nothing to send on.
    if (!m_bOpen || !m_transport.Get()) return RT_ERROR_INVALID_STATE;
    // The caller's flush flag does not change how the data goes: a message left waiting for a later
    // flush would never leave when nothing follows it.
    (void)aFlush;
    return m_transport->SendData(aData, aReliability, aResend, 1, 0, IRtTransport::DP_MEDIUM, aChannel);
}

// The sink is forgotten first, so whoever closes the connection gets no OnDisconnect for it. A
// second call finds no transport and returns 0.
int CRtIMConnection::Disconnect(int aReason) {
    m_pSink = nullptr;
    m_bOpen = 0;
    if (!m_transport.Get()) return 0;
    int rv = m_transport->Disconnect(aReason);
    m_transport = nullptr;
    return rv;
}

int CRtIMConnection::GetOption(unsigned int aOption, void* aOut) {
    RT_ASSERTE_RETURN(aOut, RT_ERROR_INVALID_ARG);
    if (!m_transport.Get()) return RT_ERROR_FAILURE;
    // For the two addresses aOut must point to a TransportAddress, not to the CRtInetAddr that the
    // transport itself fills. An empty cached ip is still copied, but the call then fails.
    if (aOption == RT_OPT_TRANSPORT_LOCAL_ADDR || aOption == RT_OPT_TRANSPORT_PEER_ADDR) {
        TransportAddress const& cached = aOption == RT_OPT_TRANSPORT_LOCAL_ADDR ? m_localAddr : m_peerAddr;
        TransportAddress* pOut = static_cast<TransportAddress*>(aOut);
        // The caller may pass the cached address itself as the output; the copy is then skipped.
        if (pOut != &cached) *pOut = cached;
        return cached.ip.empty() ? RT_ERROR_FAILURE : 0;
    }
    return m_transport->GetOption(aOption, aOut);
}

int CRtIMConnection::SetOption(unsigned int aOption, void* aValue) {
    // aValue is the transport pointer itself here, not the address of a variable that holds it.
    if (aOption == RT_OPT_LOWER_TRANSPORT) return Rebind(static_cast<IRtTransport*>(aValue));
    if (m_transport.Get()) m_transport->SetOption(aOption, aValue);
    return 0;
}

// Moves the connection to another transport while its sink and addresses stay. A null transport
// leaves it with none and returns RT_ERROR_FAILURE.
int CRtIMConnection::Rebind(IRtTransport* aTransport) {
    CRtAutoPtr<IRtTransport> next(aTransport);
    // Keeps the old transport alive past the assignment to m_transport; it is released on return.
    CRtAutoPtr<IRtTransport> old(m_transport);
    if (old.Get()) old->SetOption(RT_OPT_LOWER_TRANSPORT, nullptr);
    m_transport = next;
    RT_INFO_TRACE("CRtIMConnection::SetOption, RT_OPT_LOWER_TRANSPORT old="
                  << (void*)old.Get() << ", cur" << (void*)aTransport << " this=" << (void*)this);
    RT_ASSERTE_RETURN(m_transport.Get(), RT_ERROR_FAILURE);
    m_transport->OpenWithSink(this);
    return 0;
}

// ---- CRtIMConnector

CRtIMConnector::CRtIMConnector(CRtIMConnProvider* aProvider, IConnProviderSink* aSink, Event_Type aKind,
                               IRtDetectionConnector* aConnector, CRtInetAddr const& aLastAddr)
    : m_pProvider(aProvider), m_connector(aConnector), m_pSink(aSink), m_kind(aKind), m_lastAddr(aLastAddr) {
    RT_INFO_TRACE("CRtIMConnector::CRtIMConnector, aSink=" << (void*)aSink << ",aEventType=" << aKind
                                                           << ",aConnector=" << (void*)aConnector
                                                           << " this=" << (void*)this);
}

CRtIMConnector::~CRtIMConnector() {
    RT_INFO_TRACE("CRtIMConnector::~CRtIMConnector, m_pSink=" << (void*)m_pSink
                                                              << ",m_connector=" << (void*)m_connector.Get()
                                                              << " this=" << (void*)this);
    Cancel();
}

// Stops the attempt and forgets the sink, so an indication that still arrives reaches nobody.
// Repeating it is harmless, which matters because the destructor calls it again after
// CancelConnect has.
void CRtIMConnector::Cancel() {
    if (m_connector.Get()) {
        m_connector->CancelConnect();
        m_connector = nullptr;
    }
    m_pSink = nullptr;
}

// Tells the accepting side which registered sink the connection is for: kind 3 sends FF FE FD 03.
// UDP needs none, because the accepting side gives UDP connections to the sink of kind 2 without
// waiting.
void CRtIMConnector::SendHandPdu(IRtTransport* aTrpt, unsigned aType) {
    if ((aType & RT_TRANSPORT_TYPE_UDP) || !NeedsHandPdu(m_kind)) return;
    char pdu[CRtIMConnProvider::HAND_PDU_LEN];
    std::memcpy(pdu, kHandPrefix, sizeof(kHandPrefix));
    pdu[3] = static_cast<char>(m_kind & 0xFF);
    CRtMessageBlock block(sizeof(pdu), pdu, 0, sizeof(pdu));
    aTrpt->SendData(block, 1, 0, IRtTransport::DP_MEDIUM, 1);
}

void CRtIMConnector::OnConnectIndication(int aResult, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
    // RemoveConnector below drops the list's reference, which may be the last one besides this.
    CRtAutoPtr<CRtIMConnector> self(this);
    CRtAutoPtr<CRtIMConnection> connection;
    CRtInetAddr peer;
    // After a cancel or a failed attempt no connection is made; a sink that is still set then gets
    // aResult with a null connection.
    if (m_pSink && aResult == 0 && aTrpt) {
        aTrpt->GetOption(RT_OPT_TRANSPORT_PEER_ADDR, &peer);
        connection = new CRtIMConnection(aTrpt);
        unsigned type = TypeOf(aTrpt);
        // Sent before the sink sees the connection, so no user data can go ahead of it. The
        // accepting side expects the hand message first.
        SendHandPdu(aTrpt, type);
        // The first TCP connection that reveals the local address supplies it to the provider,
        // where Listen and AddedListen use it when they are given no ip. A known address is not
        // replaced.
        if (m_pProvider->GetLocalIp().empty() && (type & RT_TRANSPORT_TYPE_TCP)) {
            CRtInetAddr local;
            int rv = aTrpt->GetOption(RT_OPT_TRANSPORT_LOCAL_ADDR, &local);
            if (RT_FAILED(rv)) {
                RT_WARNING_TRACE("CRtIMConnector::OnConnectIndication, localaddr="
                                 << local.GetIpDisplayName() << ", GetOption ret=" << rv
                                 << " this=" << (void*)this);
            } else {
                RT_INFO_TRACE("CRtIMConnector::OnConnectIndication, localaddr=" << local.GetIpDisplayName()
                                                                                << " this=" << (void*)this);
                m_pProvider->SetLocalIp(local.GetIpDisplayName());
            }
        }
    }
    // Only the local pointer holds the connection, so a sink that wants to keep it must take a
    // reference during this call; otherwise it is disconnected on return.
    if (m_pSink) m_pSink->OnConnectionReady(aResult, connection.Get(), &peer);
    m_pProvider->RemoveConnector(this);
}

// ---- CRtIMConnProvider

CRtIMConnProvider::CRtIMConnProvider() : m_sinks{nullptr, nullptr, nullptr} {
    Initialize();
}

CRtIMConnProvider::~CRtIMConnProvider() {
    RT_INFO_TRACE("CRtIMConnProvider::~CRtIMConnProvider");
    UnInitialize();
}

int CRtIMConnProvider::Initialize() {
    RT_INFO_TRACE("CRtIMConnProvider::Initialize, ");
    // Seeds lrand48, from which ListenAuto draws its starting port.
    srand48(static_cast<long>(GetTickCountEx()));
    m_timer.Schedule(this, CRtTimeValue(5, 0));
    return 0;
}

int CRtIMConnProvider::UnInitialize() {
    RT_INFO_TRACE("CRtIMConnProvider::UnInitialize, m_connectors=" << m_connectors.size());
    m_timer.Cancel();
    // The last release of each pending connect cancels it.
    ConnectorsType connectors;
    // The list is emptied into a local one first, so m_connectors is already in its final state
    // while the connectors are being cancelled.
    connectors.swap(m_connectors);
    connectors.clear();
    return StopListen();
}

// Kind 1 to 3 maps to slot 0 to 2. One sink per kind: a later call replaces the earlier one, and
// null removes it.
int CRtIMConnProvider::Register(Event_Type aKind, IConnProviderSink* aSink) {
    if (aKind < 1 || aKind > 3) return RT_ERROR_NOT_IMPLEMENTED;
    m_sinks[aKind - 1] = aSink;
    return 0;
}

// The kind can come from a received byte, so a value such as 7 must give null and not an index
// outside the array.
IConnProviderSink* CRtIMConnProvider::SinkOf(int aKind) const {
    return aKind >= 1 && aKind <= 3 ? m_sinks[aKind - 1] : nullptr;
}

int CRtIMConnProvider::Connect(IConnProviderSink* aSink, unsigned int aNumber,
                               TransportAddress const* aAddresses, Event_Type aKind, CRtTimeValue* aTimeout,
                               int aSync) {
    RT_INFO_TRACE("CRtIMConnProvider::Connect, pSink=" << (void*)aSink << ",address aNumber=" << aNumber
                                                       << ",aEventType=" << aKind << ",aSync=" << aSync);
    return Connect_i(aSink, aNumber, aAddresses, aKind, aTimeout, aSync, true);
}

int CRtIMConnProvider::ConnectData(IConnProviderSink* aSink, unsigned int aNumber,
                                   TransportAddress* aAddresses, Event_Type aKind) {
    RT_INFO_TRACE("CRtIMConnProvider::ConnectData, pSink=" << (void*)aSink << ",address aNumber=" << aNumber
                                                           << ",aEventType=" << aKind);
    // The time limit grows with the list, because the attempts are started one per second: three
    // addresses give 3 + 5 = 8 seconds.
    CRtTimeValue timeout(static_cast<long>(aNumber) + 5, 0);
    return Connect_i(aSink, aNumber, aAddresses, aKind, &timeout, 0, false);
}

// Turns one address into candidates: two for TCP, direct and by proxy, one for UDP or RUDP, and
// none for other protocols, which are passed over. Each candidate gets a limit of 3 seconds.
int CRtIMConnProvider::AddCandidates(IRtDetectionConnector* aConnector, TransportAddress const& aAddress,
                                     Event_Type aKind, bool aReliableTcp) {
    CRtInetAddr peer(aAddress.ip.c_str(), aAddress.port);
    CRtTimeValue perCandidate(3, 0);
    switch (aAddress.protocol) {
        case NET_PROTOCOL_TCP: {
            // Kind 3 uses the keepalive types even when Connect asks for reliable TCP.
            bool reliable = aReliableTcp && aKind != 3;
            if (reliable)
                RT_INFO_TRACE("CRtIMConnProvider::Connect_i, use reliable tcp."
                              << " this=" << (void*)this);
            aConnector->AddConnection(reliable ? TYPE_RLB_TCP : TYPE_KEEPALIVE_TCP, peer, &perCandidate);
            aConnector->AddConnection(reliable ? TYPE_RLB_TCP_PROXY : TYPE_KEEPALIVE_TCP_PROXY, peer,
                                      &perCandidate);
            return 2;
        }
        case NET_PROTOCOL_RUDP:
            return RT_SUCCEEDED(aConnector->AddConnection(TYPE_RUDP, peer, &perCandidate)) ? 1 : 0;
        case NET_PROTOCOL_UDP:
            return RT_SUCCEEDED(aConnector->AddConnection(TYPE_KEEPALIVE_UDP, peer, &perCandidate)) ? 1 : 0;
        default:
            RT_INFO_TRACE("CRtIMConnProvider::Connect, WRONG CONNECTION type");
            return 0;
    }
}

int CRtIMConnProvider::Connect_i(IConnProviderSink* aSink, unsigned int aNumber,
                                 TransportAddress const* aAddresses, Event_Type aKind, CRtTimeValue* aTimeout,
                                 int aSync, bool aReliableTcp) {
    IConnProviderSink* pSink = aSink;
    RT_ASSERTE_RETURN(0 != aNumber && aAddresses && pSink, RT_ERROR_INVALID_ARG);
    IRtDetectionConnector* pRaw = nullptr;
    int rv = CRtConnectionManager::Instance()->CreateDetectionConnectionClient(pRaw);
    if (RT_FAILED(rv)) return rv;
    CRtAutoPtr<IRtDetectionConnector> detector(pRaw);
    // The smart pointer took a reference of its own, so the one that came with the creation is
    // given back. CreateListener does the same.
    pRaw->ReleaseReference();
    for (unsigned i = 0; i < aNumber; ++i) AddCandidates(detector.Get(), aAddresses[i], aKind, aReliableTcp);
    // The connector remembers the last address of the list; CancelConnect compares against that
    // one only.
    TransportAddress const& last = aAddresses[aNumber - 1];
    CRtAutoPtr<CRtIMConnector> connector(
        new CRtIMConnector(this, aSink, aKind, detector.Get(), CRtInetAddr(last.ip.c_str(), last.port)));
    // Listed before the attempt starts, so that RemoveConnector finds the connector however early
    // the result arrives.
    m_connectors.push_back(connector);
    // Without any candidate the detection connector reports its failure from a timer, so the
    // caller always hears of the connect once.
    detector->StartDetectionConnect(
        connector.Get(), aTimeout,
        aSync ? IRtDetectionConnector::DM_ALL_AT_ONCE : IRtDetectionConnector::DM_ONE_PER_SECOND);
    return 0;
}

// Finding nothing is normal: CancelConnect may have taken the connector out already.
void CRtIMConnProvider::RemoveConnector(CRtIMConnector* aConnector) {
    for (auto it = m_connectors.begin(); it != m_connectors.end(); ++it) {
        if (it->Get() == aConnector) {
            m_connectors.erase(it);
            return;
        }
    }
}

int CRtIMConnProvider::CancelConnect(IConnProviderSink* aSink, TransportAddress* aAddress, int multiport) {
    RT_INFO_TRACE("CRtIMConnProvider::CancelConnect, pSink=" << (void*)aSink << ",address="
                                                             << (aAddress ? aAddress->ip.c_str() : "")
                                                             << ",multiport=" << multiport);
    for (auto it = m_connectors.begin(); it != m_connectors.end();) {
        CRtIMConnector* pConnector = it->Get();
        bool keep = pConnector->GetSink() != aSink;
        // Without an address, all pending connects of this sink are cancelled.
        if (!keep && aAddress) {
            CRtInetAddr const& last = pConnector->GetLastAddr();
            keep =
                last.GetIpDisplayName() == aAddress->ip && multiport == 0 && last.GetPort() != aAddress->port;
        }
        if (keep) {
            ++it;
            continue;
        }
        // Erasing may drop the last other reference, and Cancel still has to run on the object.
        CRtAutoPtr<CRtIMConnector> hold(pConnector);
        it = m_connectors.erase(it);
        pConnector->Cancel();
    }
    return 0;
}

// ---- accepting

void CRtIMConnProvider::OnConnectIndication(int, IRtTransport* aTrpt, IRtAcceptorConnectorId*) {
    if (!aTrpt) return;
    CRtAutoPtr<CRtIMConnection> connection(new CRtIMConnection(aTrpt));
    if (TypeOf(aTrpt) & RT_TRANSPORT_TYPE_UDP) {
        // The connection is held by the local pointer alone: with no sink for kind 2, or a sink
        // that takes no reference, it is closed on return.
        if (IConnProviderSink* pSink = SinkOf(2)) pSink->OnConnectionReady(0, connection.Get(), nullptr);
        return;
    }
    // The provider acts as the sink until the hand message arrives, and m_connections holds the
    // connection for that time.
    connection->Initialize(this);
    m_connections.push_back(connection);
}

void CRtIMConnProvider::RemoveWaiting(IConnection* aConnection) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->Get() == aConnection) {
            m_connections.erase(it);
            return;
        }
    }
}

void CRtIMConnProvider::OnReceiveData(CRtMessageBlock& aData, IConnection* aConnection) {
    // The message may be spread over several chained blocks, so it is joined before its length and
    // prefix are compared.
    CRtString data = aData.FlattenChained();
    bool isHand =
        data.size() == HAND_PDU_LEN && std::memcmp(data.data(), kHandPrefix, sizeof(kHandPrefix)) == 0;
    if (!isHand) {
        RT_WARNING_TRACE("CRtIMConnProvider::OnReceiveData, receive error hand pdu. data: " << data);
        // The connection stays in the waiting list. It can still send a valid hand message until
        // OnTimer finds it too old.
        return;
    }
    CRtAutoPtr<IConnection> hold(aConnection);
    // The provider steps back before the new sink is called. Done afterwards, this would wipe out
    // the sink that the new user sets in OnConnectionReady.
    aConnection->Initialize(nullptr);
    if (IConnProviderSink* pSink = SinkOf(static_cast<unsigned char>(data[3])))
        pSink->OnConnectionReady(0, aConnection, nullptr);
    // Also runs when the kind has no sink; the connection then loses its last holder and is
    // disconnected.
    RemoveWaiting(aConnection);
}

void CRtIMConnProvider::OnDisconnect(int, IConnection* aConnection) {
    CRtAutoPtr<IConnection> hold(aConnection);
    RemoveWaiting(aConnection);
}

void CRtIMConnProvider::OnSend(IConnection*) {}

void CRtIMConnProvider::OnTimer(CRtTimerWrapper*) {
    uint64_t now = GetTickCountEx();
    // Connections are appended as they arrive, so the oldest is in front and the loop can stop at
    // the first one within the limit. Removing an entry releases the connection, whose destructor
    // disconnects it.
    while (!m_connections.empty() && now - m_connections.front()->GetCreationTime() > WAIT_LIMIT_MS)
        m_connections.pop_front();
}

void CRtIMConnProvider::GenerateMonitorInfo(CRtString& aText) {
    CStatisticsData::GenerateReport(aText);
}

// ---- listening

int CRtIMConnProvider::CreateListener(CRtAutoPtr<IRtAcceptor>& aSlot, unsigned aType) {
    // A slot that is already filled is reused, so a caller may create the listener first and start
    // it through ListenOn.
    if (aSlot.Get()) return 0;
    IRtAcceptor* pRaw = nullptr;
    int rv = CRtConnectionManager::Instance()->CreateConnectionServer(aType, pRaw);
    if (RT_FAILED(rv)) return rv;
    aSlot = pRaw;
    pRaw->ReleaseReference();
    return 0;
}

int CRtIMConnProvider::ListenOn(CRtAutoPtr<IRtAcceptor>& aSlot, unsigned aType, CRtInetAddr const& aAddr) {
    int rv = CreateListener(aSlot, aType);
    if (RT_FAILED(rv)) return rv;
    rv = aSlot->StartListen(this, aAddr);
    // A listener that could not start is dropped, so a filled slot does not pass for a running one
    // and the next try begins with a new listener.
    if (RT_FAILED(rv)) aSlot = nullptr;
    return rv;
}

int CRtIMConnProvider::ListenTcp(CRtInetAddr const& aAddr) {
    int rv = ListenOn(m_tcp, TYPE_RLB_TCP, aAddr);
    // Recorded only on success, because GetListenAddress reports it as the TCP listening address.
    if (RT_SUCCEEDED(rv)) m_tcpListenAddr = aAddr;
    return rv;
}

// Tries port 443, then 80, then a run of higher ports on the local address, and stops at the first
// that can be opened.
int CRtIMConnProvider::ListenAuto() {
    char const* ip = m_localIp.c_str();
    CRtInetAddr addr(ip, 443);
    if (RT_SUCCEEDED(ListenOn(m_tcp443, TYPE_RLB_TCP, addr))) {
        m_tcpListenAddr = addr;
        return 0;
    }
    addr.Set(ip, 80);
    if (RT_SUCCEEDED(ListenOn(m_tcp80, TYPE_RLB_TCP, addr))) {
        m_tcpListenAddr = addr;
        return 0;
    }
    // The start lies between 1024 and 1154, and 17 is added before each try. From 1024 the ports
    // are 1041, 1058 and so on up to 1500, the first above 1499, whose result is returned even if
    // it failed.
    unsigned port = (static_cast<unsigned>(lrand48()) & 0xFFFF) % 131 + 1024;
    for (;;) {
        port += 17;
        addr.Set(ip, static_cast<unsigned short>(port));
        int rv = ListenTcp(addr);
        if (RT_SUCCEEDED(rv) || port > 1499) return rv;
    }
}

int CRtIMConnProvider::Listen(TransportAddress const& aAddress) {
    if (m_tcp.Get()) return 0;
    if (aAddress.ip.empty() && m_localIp.empty()) {
        RT_WARNING_TRACE("CRtIMConnProvider::Listen, local address is empty!");
        return RT_ERROR_INVALID_STATE;
    }
    if (aAddress.ip.empty()) return ListenAuto();
    int rv = ListenTcp(CRtInetAddr(aAddress.ip.c_str(), aAddress.port));
    // A given address that can't be opened falls back to the automatic ports, but only when the
    // local ip is known; otherwise its own error is returned.
    if (RT_SUCCEEDED(rv) || m_localIp.empty()) return rv;
    return ListenAuto();
}

int CRtIMConnProvider::AddedListen(TransportAddress const& aAddress) {
    bool hasAddr = !aAddress.ip.empty();
    if (!hasAddr && m_localIp.empty()) {
        RT_WARNING_TRACE("CRtIMConnProvider::AddedListen, local address is empty!");
        return RT_ERROR_INVALID_STATE;
    }
    // Without an ip the protocol in aAddress is ignored and a UDP port is searched for on the
    // local address.
    Net_Protocol_Type protocol = hasAddr ? aAddress.protocol : NET_PROTOCOL_UDP;
    if (protocol != NET_PROTOCOL_UDP) {
        if (!hasAddr) return RT_ERROR_INVALID_ARG;
        // Protocols other than UDP and RUDP are opened as keepalive TCP. Each of the three has its
        // own slot, so they can listen side by side.
        bool rudp = protocol == NET_PROTOCOL_RUDP;
        m_dataListenAddr.Set(aAddress.ip.c_str(), aAddress.port);
        return ListenOn(rudp ? m_dataRudp : m_dataTcp, rudp ? TYPE_RUDP : TYPE_KEEPALIVE_TCP,
                        m_dataListenAddr);
    }
    if (hasAddr) {
        m_dataListenAddr.Set(aAddress.ip.c_str(), aAddress.port);
        return ListenOn(m_dataUdp, TYPE_KEEPALIVE_UDP, m_dataListenAddr);
    }
    if (m_dataUdp.Get()) return 0;
    // Starts as a failure so that the loop is entered; the search goes up from 5257 and ends at
    // the first port that opens or after 49999.
    int rv = RT_ERROR_FAILURE;
    for (unsigned port = 5257; port <= 49999 && RT_FAILED(rv); ++port) {
        // A refused listener type fails every port alike.
        rv = CreateListener(m_dataUdp, TYPE_KEEPALIVE_UDP);
        if (RT_FAILED(rv)) return rv;
        m_dataListenAddr.Set(m_localIp.c_str(), static_cast<unsigned short>(port));
        // ListenOn finds the slot filled and only starts it. When that fails it empties the slot,
        // which is why each round creates the listener anew.
        rv = ListenOn(m_dataUdp, TYPE_KEEPALIVE_UDP, m_dataListenAddr);
    }
    return rv;
}

int CRtIMConnProvider::GetListenAddress(int aWhich, TransportAddress& aOut) {
    // Non-zero picks the last TCP address that opened, 0 the address last tried for a data
    // listener.
    CRtInetAddr const& addr = aWhich ? m_tcpListenAddr : m_dataListenAddr;
    aOut.ip = addr.GetIpDisplayName();
    aOut.port = addr.GetPort();
    aOut.protocol = aWhich ? NET_PROTOCOL_TCP : NET_PROTOCOL_UDP;
    return 0;
}

void CRtIMConnProvider::StopListener(CRtAutoPtr<IRtAcceptor>& aSlot, char const* aLine) {
    if (!aSlot.Get()) return;
    RT_INFO_TRACE(aLine);
    // Stopped before the reference is released, so nothing more is accepted even if someone else
    // still holds the listener.
    aSlot->StopListen(0);
    aSlot = nullptr;
}

int CRtIMConnProvider::StopListen() {
    RT_INFO_TRACE("CRtIMConnProvider::StopListen, m_connections=" << m_connections.size());
    ConnectionsType waiting;
    // Only connections still waiting for their hand message are closed here; those already given
    // to a sink stay open. Disconnect clears their sink, so the provider is not called back for
    // them.
    waiting.swap(m_connections);
    for (auto& connection : waiting) connection->Disconnect(0);
    waiting.clear();
    // Each stopped slot ends up empty, so Listen and AddedListen can be called again afterwards.
    StopListener(m_tcp, "CRtIMConnProvider::Destroy, stop tcp");
    StopListener(m_tcp443, "CRtIMConnProvider::Destroy, stop tcp443");
    StopListener(m_tcp80, "CRtIMConnProvider::Destroy, stop tcp80");
    StopListener(m_dataUdp, "CRtIMConnProvider::Destroy, stop data udp");
    StopListener(m_dataTcp, "CRtIMConnProvider::Destroy, stop data tcp");
    StopListener(m_dataRudp, "CRtIMConnProvider::Destroy, stop data rudp");
    return 0;
}
