/*
 * Lets many UDP peers share one socket and sorts incoming datagrams to them by sender address. The
 * reactor calls OnInput, which hands each datagram to the transport found in the map or, while
 * listening, to one accepted for the new sender. An endpoint stays open as long as it has an
 * acceptor or a transport; on losing the last of them it closes its socket and leaves the manager.
 * The manager finds endpoints by local address and port, so a connect and a listen on the same
 * address can use one socket.
 */
#include "RtUdpEndpoint.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

#include <vector>

#include "RtSystemErrorInfo.h"
#include "RtThreadManager.h"

namespace {

// Limit for one received datagram: of 20000 bytes sent, the first 16384 are delivered and the
// system discards the rest.
constexpr unsigned kRecvBufferSize = 16384;
constexpr int kSocketBufferSize = 262144;

// Shared by every endpoint: all of them run on the network thread, and a datagram is handed up
// lent for the call only.
char s_RecvBuffer[kRecvBufferSize];

// The reliable-UDP SYNC datagram, the only one a SYNC-only listener accepts from an unknown sender.
bool IsSyncDatagram(char const* aData, unsigned aLength) {
    // The length is tested first, so an empty or one-byte datagram never has bytes read that it
    // did not bring.
    return aLength == 2 && static_cast<unsigned char>(aData[0]) == 0x00 &&
           static_cast<unsigned char>(aData[1]) == 0xFF;
}

}  // namespace

CRtUdpEndpoint::CRtUdpEndpoint(CRtUdpEndpointManager* aManager)
    : m_pManager(aManager),
      m_pReactor(CRtThreadManager::Instance()->GetThreadReactor(CRtThreadManager::TT_NETWORK)),
      m_pAcceptor(nullptr),
      m_pListenSink(nullptr),
      m_bSyncOnly(false),
      m_Key(0, 0) {
    RT_INFO_TRACE_THIS("CRtUdpEndpoint::CRtUdpEndpoint");
}

CRtUdpEndpoint::~CRtUdpEndpoint() {
    RT_INFO_TRACE_THIS("CRtUdpEndpoint::~CRtUdpEndpoint");
    Close();
}

int CRtUdpEndpoint::GetHandle() const {
    return m_Socket.GetHandle();
}

// Each failure after the socket is open closes it again, so the handle tells Connect and
// StartListen whether an open is still needed.
int CRtUdpEndpoint::Open(CRtInetAddr const& aLocal) {
    RT_ASSERTE_RETURN(m_pReactor, RT_ERROR_NOT_INITIALIZED);
    m_LocalAddr = aLocal;
    if (m_Socket.Open(aLocal) == -1) {
        RT_ERROR_TRACE_THIS("CRtUdpEndpoint::Open, socket Open failed! addr="
                            << aLocal.GetIpDisplayName() << " port=" << aLocal.GetPort()
                            << " err=" << RtGetSystemErrorInfo(errno));
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    // Read back because a request for port 0 is bound to a port the system picks, say 50123. The
    // transport map's keys contain this address, so it must stay fixed while transports are held.
    if (m_Socket.GetLocalAddr(m_LocalAddr) == -1) {
        RT_ERROR_TRACE_THIS("CRtUdpEndpoint::Open, GetLocalAddr failed! err=" << RtGetSystemErrorInfo(errno));
        CloseSocket_i();
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    // A blocking socket would stall the network thread in the read loop of OnInput.
    if (m_Socket.Enable(RT_IPC_SAP::NON_BLOCK) == -1) {
        RT_ERROR_TRACE_THIS(
            "CRtUdpEndpoint::Open, Enable(NON_BLOCK) failed! err=" << RtGetSystemErrorInfo(errno));
        CloseSocket_i();
        return RT_ERROR_NETWORK_SOCKET_ERROR;
    }
    // The results are not checked: the endpoint runs with whatever buffer size the system grants.
    int size = kSocketBufferSize;
    m_Socket.SetOption(SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    m_Socket.SetOption(SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));

    int rv = m_pReactor->RegisterHandler(this, IRtEventHandler::READ_MASK);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CRtUdpEndpoint::Open, RegisterHandler failed! rv=" << rv);
        CloseSocket_i();
        return rv;
    }
    RT_INFO_TRACE_THIS("CRtUdpEndpoint::Open, ip=" << m_LocalAddr.GetIpDisplayName()
                                                   << " port=" << m_LocalAddr.GetPort()
                                                   << " fd=" << m_Socket.GetHandle());
    return RT_OK;
}

// On a socket that is already open aLocal is ignored and the new peer joins it. One peer can have
// one transport here; a second connect to it gets RT_ERROR_FOUND and leaves aTransport untouched.
int CRtUdpEndpoint::Connect(CRtInetAddr const& aPeer, CRtInetAddr const* aLocal,
                            CRtTransportUdp*& aTransport) {
    if (m_Socket.GetHandle() == RT_INVALID_HANDLE) {
        int rv = Open(aLocal ? *aLocal : CRtInetAddr::s_rtInetAddrNull);
        if (RT_FAILED(rv)) return rv;
    }
    CRtPairInetAddr key(aPeer, m_LocalAddr);
    if (m_Transports.count(key)) {
        RT_WARNING_TRACE_THIS("CRtUdpEndpoint::Connect, transport found!");
        return RT_ERROR_FOUND;
    }
    CRtAutoPtr<CRtTransportUdp> transport(new CRtTransportUdp(m_pReactor, this, aPeer, 0));
    m_Transports.emplace(key, transport);
    // A plain pointer, kept alive by the map's reference: the caller has to take its own before
    // the transport can leave the map.
    aTransport = transport.Get();
    RT_INFO_TRACE_THIS("CRtUdpEndpoint::Connect, connect() successful. localip="
                       << m_LocalAddr.GetIpDisplayName() << " port=" << m_LocalAddr.GetPort()
                       << " peerip=" << aPeer.GetIpDisplayName() << " port=" << aPeer.GetPort()
                       << " fd=" << m_Socket.GetHandle());
    return RT_OK;
}

// An endpoint opened by Connect can start listening too, on the socket it has. The acceptor and
// sink are stored after the open has succeeded, so a failed call leaves the endpoint not
// listening.
int CRtUdpEndpoint::StartListen(IRtAcceptor* aAcceptor, IRtAcceptorConnectorSink* aSink,
                                CRtInetAddr const& aLocal, int aSyncOnly) {
    if (m_pAcceptor) {
        RT_WARNING_TRACE_THIS("CRtUdpEndpoint::StartListen, already listen!");
        return RT_ERROR_ALREADY_INITIALIZED;
    }
    if (m_Socket.GetHandle() == RT_INVALID_HANDLE) {
        int rv = Open(aLocal);
        if (RT_FAILED(rv)) return rv;
    }
    m_pAcceptor = aAcceptor;
    m_pListenSink = aSink;
    m_bSyncOnly = aSyncOnly != 0;
    RT_INFO_TRACE_THIS("CRtUdpEndpoint::StartListen, ip="
                       << m_LocalAddr.GetIpDisplayName() << " port=" << m_LocalAddr.GetPort()
                       << " sink=" << (void const*)aSink << " fd=" << m_Socket.GetHandle());
    return RT_OK;
}

void CRtUdpEndpoint::StopListen() {
    RT_INFO_TRACE_THIS("CRtUdpEndpoint::StopListen, m_pAcceptor=" << (void const*)m_pAcceptor);
    if (!m_pAcceptor) return;

    // Collected first: each disconnect leaves the map.
    std::vector<CRtAutoPtr<CRtTransportUdp>> accepted;
    for (auto const& entry : m_Transports) {
        if (entry.second->IsAccepted()) accepted.push_back(entry.second);
    }
    // The acceptor is still set here, so RemoveTransport does not close the endpoint when the last
    // transport goes; that is decided once, below.
    for (auto const& transport : accepted) transport->Disconnect(0);

    m_pAcceptor = nullptr;
    m_pListenSink = nullptr;
    // Transports made by Connect are not disconnected. If one remains, the socket stays open for
    // it and RemoveTransport closes the endpoint later.
    if (m_Transports.empty()) {
        RT_INFO_TRACE_THIS("CRtUdpEndpoint::StopListen, trpt empty.");
        // Closed now rather than at the deferred deletion, so that the address can be bound again at once.
        Close();
        LeaveManager_i();
    }
}

void CRtUdpEndpoint::RemoveTransport(CRtInetAddr const& aPeer) {
    m_Transports.erase(CRtPairInetAddr(aPeer, m_LocalAddr));
    // A listener whose two peers have both left stays open for new ones; an endpoint made for a
    // single connect closes as soon as that transport leaves.
    if (m_pAcceptor || !m_Transports.empty()) return;
    RT_INFO_TRACE_THIS("CRtUdpEndpoint::RemoveTransport, trpt & acceptor empty.");
    Close();
    LeaveManager_i();
}

void CRtUdpEndpoint::Close() {
    m_pAcceptor = nullptr;
    m_pListenSink = nullptr;
    CloseSocket_i();
    // Transports still held live on with their users' references: they must not keep a pointer to us.
    std::unordered_map<CRtPairInetAddr, CRtAutoPtr<CRtTransportUdp>> transports;
    // Swapped out so that the references are dropped at the end of the function, after every
    // transport has lost its pointer to us.
    transports.swap(m_Transports);
    for (auto const& entry : transports) entry.second->DetachEndpoint();
}

// Does nothing without an open socket, since Close runs again from the destructor. It also keeps a
// null reactor from being used, because Open fails before opening a socket in that case.
void CRtUdpEndpoint::CloseSocket_i() {
    if (m_Socket.GetHandle() == RT_INVALID_HANDLE) return;
    // Unregistered while the handle is still open: once closed, its number can be given to another
    // socket.
    m_pReactor->RemoveHandler(this, IRtEventHandler::ALL_EVENTS_MASK);
    m_Socket.Close();
}

// This can drop the last reference to the endpoint, so callers do it as their final step.
void CRtUdpEndpoint::LeaveManager_i() {
    m_pManager->Remove_i(m_Key, this);
}

// Reads until the socket has nothing left, so one reactor call can deliver many datagrams to
// different peers.
int CRtUdpEndpoint::OnInput(int aFd) {
    (void)aFd;
    // A sink may close this endpoint from inside a delivery.
    while (m_Socket.GetHandle() != RT_INVALID_HANDLE) {
        // Cleared every time: after a failed call it tells whether the system named a peer.
        CRtInetAddr from;
        ::memset(from.GetPtr(), 0, static_cast<size_t>(from.GetSize()));
        // Set anew for every call, because recvfrom overwrites it with the length of the address
        // it stored.
        socklen_t fromLen = static_cast<socklen_t>(from.GetSize());
        ssize_t n =
            ::recvfrom(m_Socket.GetHandle(), s_RecvBuffer, kRecvBufferSize, 0, from.GetPtr(), &fromLen);
        if (n > 0) {
            // A longer datagram is cut: never more than the buffer holds.
            Deliver_i(from,
                      n < static_cast<ssize_t>(kRecvBufferSize) ? static_cast<unsigned>(n) : kRecvBufferSize);
            continue;
        }
        int err = errno;
        if (n < 0 && err != EAGAIN && err != EWOULDBLOCK) OnRecvError_i(from, static_cast<long>(n), err);
        break;
    }
    return 0;
}

// Accepting does not use up the datagram: the one that created a transport, a SYNC included, is
// delivered to it next. The sink must therefore be set during OnConnectIndication, or those bytes
// are dropped.
void CRtUdpEndpoint::Deliver_i(CRtInetAddr const& aFrom, unsigned aLength) {
    auto it = m_Transports.find(CRtPairInetAddr(aFrom, m_LocalAddr));
    // Held across the call: the sink may disconnect it.
    CRtAutoPtr<CRtTransportUdp> transport = it != m_Transports.end() ? it->second : Accept_i(aFrom, aLength);
    if (transport) transport->OnReceiveDatagram(s_RecvBuffer, aLength);
}

CRtAutoPtr<CRtTransportUdp> CRtUdpEndpoint::Accept_i(CRtInetAddr const& aFrom, unsigned aLength) {
    if (!m_pListenSink) return nullptr;
    // Applies to unknown senders alone; a peer already in the map receives datagrams of any
    // content.
    if (m_bSyncOnly && !IsSyncDatagram(s_RecvBuffer, aLength)) return nullptr;

    CRtAutoPtr<CRtTransportUdp> transport(new CRtTransportUdp(m_pReactor, this, aFrom, 1));
    // Entered before the indication, so that a listener which disconnects the transport at once
    // finds an entry to remove.
    m_Transports.emplace(CRtPairInetAddr(aFrom, m_LocalAddr), transport);
    m_pListenSink->OnConnectIndication(RT_OK, transport.Get(), m_pAcceptor);
    return transport;
}

void CRtUdpEndpoint::OnRecvError_i(CRtInetAddr const& aFrom, long aResult, int aErr) {
    RT_WARNING_TRACE("CRtUdpEndpoint::OnInput, RecvFrom() failed! ip="
                     << aFrom.GetIpDisplayName() << " port=" << aFrom.GetPort() << " nRecv=" << aResult
                     << " err=" << RtGetSystemErrorInfo(aErr));
    // Only a peer the system named for this very call: never the sender of an earlier datagram.
    if (aFrom.GetPtr()->sa_family != AF_INET) return;
    auto it = m_Transports.find(CRtPairInetAddr(aFrom, m_LocalAddr));
    if (it == m_Transports.end()) return;
    // Held because closing can take the transport out of the map. The other peers of the socket
    // are not told of this error.
    CRtAutoPtr<CRtTransportUdp> transport(it->second);
    transport->OnClose(m_Socket.GetHandle(), IRtEventHandler::READ_MASK);
}

// The socket is shared, so its closing is passed on to every peer that uses it.
int CRtUdpEndpoint::OnClose(int aFd, MASK aMask) {
    RT_INFO_TRACE_THIS("CRtUdpEndpoint::OnClose, aFd=" << aFd << " aMask=" << aMask);
    // Collected first: each one leaves the map, and the last may close the endpoint.
    std::vector<CRtAutoPtr<CRtTransportUdp>> transports;
    for (auto const& entry : m_Transports) transports.push_back(entry.second);
    for (auto const& transport : transports) transport->OnClose(aFd, aMask);
    return 0;
}

CRtUdpEndpointManager::CRtUdpEndpointManager() {
    RT_INFO_TRACE_THIS("CRtUdpEndpointManager::CRtUdpEndpointManager");
}

// A named local port that is already held is shared with the endpoint there, a listener's
// included. Otherwise a new endpoint is made, and one whose connect fails is released without ever
// being registered.
int CRtUdpEndpointManager::Connect(CRtInetAddr const& aPeer, CRtInetAddr const* aLocal,
                                   CRtTransportUdp*& aTransport) {
    // Port 0 asks for a port of its own; only a port-0 listener is held under such a key.
    if (aLocal && aLocal->GetPort() != 0) {
        CRtUdpEndpoint* pEndpoint = Find_i(CRtPairIpPort(*aLocal));
        if (pEndpoint) return pEndpoint->Connect(aPeer, aLocal, aTransport);
    }
    CRtAutoPtr<CRtUdpEndpoint> endpoint(new CRtUdpEndpoint(this));
    int rv = endpoint->Connect(aPeer, aLocal, aTransport);
    if (RT_FAILED(rv)) return rv;
    // Stored under the address really bound: a request for port 0 that received 50123 is found by
    // a later connect that names that address and port.
    Register_i(CRtPairIpPort(endpoint->GetLocalAddr()), endpoint.Get());
    return RT_OK;
}

// An address already held by an endpoint without an acceptor gains one; a second listener there is
// refused with RT_ERROR_ALREADY_INITIALIZED.
int CRtUdpEndpointManager::StartListen(IRtAcceptor* aAcceptor, IRtAcceptorConnectorSink* aSink,
                                       CRtInetAddr const& aLocal, int aSyncOnly) {
    CRtPairIpPort key(aLocal);
    CRtUdpEndpoint* pEndpoint = Find_i(key);
    if (pEndpoint) return pEndpoint->StartListen(aAcceptor, aSink, aLocal, aSyncOnly);

    CRtAutoPtr<CRtUdpEndpoint> endpoint(new CRtUdpEndpoint(this));
    int rv = endpoint->StartListen(aAcceptor, aSink, aLocal, aSyncOnly);
    if (RT_FAILED(rv)) return rv;
    // Under the requested address, which is what StopListen is given, port 0 included.
    Register_i(key, endpoint.Get());
    return RT_OK;
}

void CRtUdpEndpointManager::StopListen(CRtInetAddr const& aLocal) {
    CRtUdpEndpoint* pEndpoint = Find_i(CRtPairIpPort(aLocal));
    if (pEndpoint) pEndpoint->StopListen();
}

CRtUdpEndpoint* CRtUdpEndpointManager::Find_i(CRtPairIpPort const& aKey) const {
    auto it = m_Endpoints.find(aKey);
    return it != m_Endpoints.end() ? it->second.Get() : nullptr;
}

void CRtUdpEndpointManager::Register_i(CRtPairIpPort const& aKey, CRtUdpEndpoint* aEndpoint) {
    // Kept because the key cannot always be rebuilt from the local address: a listener asked for
    // on port 0 is held under 0 while its socket has a real port.
    aEndpoint->m_Key = aKey;
    m_Endpoints[aKey] = aEndpoint;
}

void CRtUdpEndpointManager::Remove_i(CRtPairIpPort const& aKey, CRtUdpEndpoint* aEndpoint) {
    auto it = m_Endpoints.find(aKey);
    // The pointer is compared as well as the key, so an endpoint that was never registered, or
    // whose key now belongs to another, cannot remove that other one.
    if (it != m_Endpoints.end() && it->second == aEndpoint) m_Endpoints.erase(it);
}
