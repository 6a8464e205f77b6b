// CRtConnectorTcpT: a non-blocking TCP connect under the network thread's reactor, with host-name
// resolution, handing its upper object a connected transport. Network thread only.
#pragma once

#include <errno.h>
#include <sys/socket.h>

#include "RtAutoPtr.h"
#include "RtConnectorAddress.h"
#include "RtConnectorInternal.h"
#include "RtReactor.h"
#include "RtSystemErrorInfo.h"
#include "RtTransportTcp.h"

// UpperType has OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId).
template <class UpperType, class UpperTrptType = CRtTransportTcp, class UpperSockType = CRtSocketStream>
class CRtConnectorTcpT : public IRtEventHandler, public IRtConnectorInternal, public IRtObserver {
public:
    CRtConnectorTcpT(IRtReactor* aReactor, UpperType* aUpper)
        : m_pReactor(aReactor), m_pUpper(aUpper), m_Addrs(this) {}
    ~CRtConnectorTcpT() override { Close(); }

    // IRtEventHandler
    int GetHandle() const override {
        RT_ASSERTE_RETURN(m_pTransport, RT_INVALID_HANDLE);
        return m_pTransport->GetHandle();
    }
    // The socket became readable or writable: the connect has ended, one way or the other.
    int OnOutput(int aFd) override;
    // The reactor dropped the connecting socket.
    int OnClose(int aFd, MASK aMask) override {
        (void)aFd;
        (void)aMask;
        Fail_i(RT_ERROR_NETWORK_SOCKET_ERROR);
        return 0;
    }

    // IRtConnectorInternal
    int Connect(CRtInetAddr const& aPeer, CRtInetAddr* aLocal = nullptr) override;
    int Close() override {
        CloseSocket_i();
        m_Addrs.CancelLookup();
        return 0;
    }

    // IRtObserver: the resolver's answer; aData is the int result.
    void OnObserve(char const* aTopic, void* aData) override;

private:
    // 1 under way, 0 connected at once, -1 failed.
    int Connect_i(UpperTrptType* aTransport, CRtInetAddr const& aPeer);
    int OpenSocket_i(UpperSockType& aSocket);
    // The pending error of the connecting socket (0 when it connected).
    int GetConnectError_i();
    void CloseSocket_i();
    void Fail_i(int aReason) {
        Close();
        m_pUpper->OnConnectIndication(aReason, nullptr, this);
    }

    IRtReactor* m_pReactor;
    UpperType* m_pUpper;
    CRtAutoPtr<UpperTrptType> m_pTransport;
    CRtConnectorAddress m_Addrs;
};

template <class UpperType, class UpperTrptType, class UpperSockType>
int CRtConnectorTcpT<UpperType, UpperTrptType, UpperSockType>::Connect(CRtInetAddr const& aPeer,
                                                                       CRtInetAddr* aLocal) {
    bool bHadName = !aPeer.IsResolved();
    int rv = m_Addrs.Resolve(aPeer, aLocal);
    if (rv == RT_ERROR_PENDING) return 0;
    if (RT_FAILED(rv)) return -1;
    if (bHadName)
        RT_INFO_TRACE_THIS("CRtConnectorTcpT::Connect, resolved ip=" << m_Addrs.GetPeer().GetIpDisplayName());

    RT_ASSERTE_RETURN(!m_pTransport, -1);
    m_pTransport = new UpperTrptType(m_pReactor);
    rv = Connect_i(m_pTransport.Get(), m_Addrs.GetPeer());
    if (rv == 1) return 0;
    if (rv == -1) {
        CloseSocket_i();
        return -1;
    }
    RT_WARNING_TRACE_THIS("CRtConnectorTcpT::Connect, connect return 0.");
    // Reported from the reactor loop all the same, never from inside this call.
    return m_pReactor->NotifyHandler(this, IRtEventHandler::CONNECT_MASK);
}

template <class UpperType, class UpperTrptType, class UpperSockType>
int CRtConnectorTcpT<UpperType, UpperTrptType, UpperSockType>::OpenSocket_i(UpperSockType& aSocket) {
    CRtInetAddr const* pLocal = m_Addrs.GetLocal();
    int rv = pLocal ? aSocket.Open(1, *pLocal) : aSocket.Open(0);
    if (rv == -1) {
        CRtInetAddr none;
        CRtInetAddr const& local = pLocal ? *pLocal : none;
        RT_ERROR_TRACE_THIS("CRtConnectorTcpT::Connect_i, Open() failed! laddr="
                            << local.GetIpDisplayName() << " lport=" << local.GetPort()
                            << " err=" << RtGetSystemErrorInfo(errno));
    }
    return rv;
}

template <class UpperType, class UpperTrptType, class UpperSockType>
int CRtConnectorTcpT<UpperType, UpperTrptType, UpperSockType>::Connect_i(UpperTrptType* aTransport,
                                                                         CRtInetAddr const& aPeer) {
    UpperSockType& socket = aTransport->GetPeer();
    if (OpenSocket_i(socket) == -1) return -1;
    if (socket.Enable(RT_IPC_SAP::NON_BLOCK) == -1) {
        RT_ERROR_TRACE_THIS(
            "CRtConnectorTcpT::Connect_i, Enable(NON_BLOCK) failed! err=" << RtGetSystemErrorInfo(errno));
        return -1;
    }

    RT_INFO_TRACE_THIS("CRtConnectorTcpT::Connect_i, addr=" << aPeer.GetIpDisplayName()
                                                            << " port=" << aPeer.GetPort()
                                                            << " fd=" << socket.GetHandle());
    if (RT_FAILED(m_pReactor->RegisterHandler(this, IRtEventHandler::CONNECT_MASK))) return -1;

    if (::connect(socket.GetHandle(), aPeer.GetPtr(), static_cast<socklen_t>(aPeer.GetSize())) == 0) return 0;
    int err = errno;
    if (err == EINPROGRESS || err == EAGAIN) return 1;
    RT_ERROR_TRACE_THIS("CRtConnectorTcpT::Connect_i, connect() failed! addr="
                        << aPeer.GetIpDisplayName() << " port=" << aPeer.GetPort()
                        << "err=" << RtGetSystemErrorInfo(err));
    return -1;
}

template <class UpperType, class UpperTrptType, class UpperSockType>
int CRtConnectorTcpT<UpperType, UpperTrptType, UpperSockType>::GetConnectError_i() {
    int err = 0;
    int len = static_cast<int>(sizeof(err));
    if (m_pTransport->GetPeer().GetOption(SOL_SOCKET, SO_ERROR, &err, &len) == -1) return errno;
    return err;
}

template <class UpperType, class UpperTrptType, class UpperSockType>
int CRtConnectorTcpT<UpperType, UpperTrptType, UpperSockType>::OnOutput(int aFd) {
    (void)aFd;
    RT_ASSERTE_RETURN(m_pTransport, 0);
    // A refused or unreachable peer also makes the socket ready; only its pending error tells.
    int err = GetConnectError_i();
    if (err != 0) {
        RT_ERROR_TRACE_THIS("CRtConnectorTcpT::OnOutput, connect failed! addr="
                            << m_Addrs.GetPeer().GetIpDisplayName() << " port=" << m_Addrs.GetPeer().GetPort()
                            << " err=" << RtGetSystemErrorInfo(err));
        Fail_i(RT_ERROR_NETWORK_SOCKET_ERROR);
        return 0;
    }

    CRtInetAddr local;
    m_pTransport->GetOption(RT_OPT_TRANSPORT_LOCAL_ADDR, &local);
    RT_INFO_TRACE_THIS("CRtConnectorTcpT::OnOutput, localip="
                       << local.GetIpDisplayName() << " port=" << local.GetPort()
                       << " fd=" << m_pTransport->GetHandle() << " trpt=" << (void const*)m_pTransport.Get());
    // Unregistered before the hand-over: a receiver that does not open the transport at once must
    // not leave the reactor pointing at this connector.
    m_pReactor->RemoveHandler(this, IRtEventHandler::ALL_EVENTS_MASK);
    CRtAutoPtr<UpperTrptType> transport(m_pTransport);
    m_pTransport = nullptr;
    m_pUpper->OnConnectIndication(RT_OK, transport.Get(), this);
    return 0;
}

template <class UpperType, class UpperTrptType, class UpperSockType>
void CRtConnectorTcpT<UpperType, UpperTrptType, UpperSockType>::OnObserve(char const* aTopic, void* aData) {
    (void)aTopic;
    m_Addrs.OnLookupDone();
    int result = aData ? *static_cast<int*>(aData) : RT_ERROR_FAILURE;
    // The answer is in the resolver's cache now.
    if (result == RT_OK && Connect(m_Addrs.GetPeer(), nullptr) != -1) return;
    Fail_i(RT_ERROR_NETWORK_DNS_FAILURE);
}

template <class UpperType, class UpperTrptType, class UpperSockType>
void CRtConnectorTcpT<UpperType, UpperTrptType, UpperSockType>::CloseSocket_i() {
    if (!m_pTransport) return;
    if (m_pTransport->GetHandle() != RT_INVALID_HANDLE)
        m_pReactor->RemoveHandler(this, IRtEventHandler::ALL_EVENTS_MASK);
    // Never handed out: closing it here ends the socket at once.
    m_pTransport->Disconnect(RT_OK);
    m_pTransport = nullptr;
}
