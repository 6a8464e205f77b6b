// CRtConnectorUdpT: a UDP "connect": a per-peer transport from the UDP endpoint manager, handed to
// the upper object after one pass of the reactor loop. Network thread only.
#pragma once

#include "RtAutoPtr.h"
#include "RtConnectorAddress.h"
#include "RtConnectorInternal.h"
#include "RtReactor.h"
#include "RtUdpEndpoint.h"

// UpperType has OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtConnectorInternal* aId).
template <class UpperType, class UpperTrptType = CRtTransportUdp, class UpperSockType = CRtSocketDgram>
class CRtConnectorUdpT : public IRtConnectorInternal, public IRtTimerHandler, public IRtObserver {
public:
    // Both pointers must outlive this object: the destructor's Close still uses the reactor, and
    // the timer and lookup callbacks call the upper object.
    CRtConnectorUdpT(IRtReactor* aReactor, UpperType* aUpper)
        : m_pReactor(aReactor),
          m_pUpper(aUpper),
          m_Addrs(this),
          m_pEndpointManager(CRtUdpEndpointManager::Instance()) {}
    ~CRtConnectorUdpT() override { Close(); }

    // IRtConnectorInternal
    int Connect(CRtInetAddr const& aPeer, CRtInetAddr* aLocal = nullptr) override;
    // A transport not handed over yet leaves its endpoint.
    int Close() override;

    // IRtTimerHandler: the hand-over.
    void OnTimeout(CRtTimeValue const& aCurTime, void* aArg) override;

    // IRtObserver: the resolver's answer; aData is the int result.
    void OnObserve(char const* aTopic, void* aData) override;

private:
    IRtReactor* m_pReactor;
    UpperType* m_pUpper;
    // Set only between a successful endpoint connect and the hand-over or Close, so non-null means
    // a transport the upper object has not received yet.
    CRtAutoPtr<UpperTrptType> m_pTransport;
    CRtConnectorAddress m_Addrs;
    CRtUdpEndpointManager* m_pEndpointManager;
};

template <class UpperType, class UpperTrptType, class UpperSockType>
int CRtConnectorUdpT<UpperType, UpperTrptType, UpperSockType>::Connect(CRtInetAddr const& aPeer,
                                                                       CRtInetAddr* aLocal) {
    bool bHadName = !aPeer.IsResolved();
    int rv = m_Addrs.Resolve(aPeer, aLocal);
    // A pending lookup counts as success: no transport or timer exists yet, and OnObserve calls
    // Connect again once the answer is in.
    if (rv == RT_ERROR_PENDING) return 0;
    if (RT_FAILED(rv)) return -1;
    if (bHadName)
        RT_INFO_TRACE_THIS("CRtConnectorUdpT::Connect, resolved ip=" << m_Addrs.GetPeer().GetIpDisplayName());

    // A transport still waiting for its hand-over makes a second Connect fail here and is itself
    // left in place.
    RT_ASSERTE_RETURN(!m_pTransport && m_pEndpointManager, -1);
    UpperTrptType* pTransport = nullptr;
    if (RT_FAILED(m_pEndpointManager->Connect(m_Addrs.GetPeer(), m_Addrs.GetLocal(), pTransport))) return -1;
    m_pTransport = pTransport;
    // Zero delay, one shot: the upper object hears of success from the reactor loop, not from
    // inside Connect. Without a timer nobody would collect the transport, so Close disconnects it.
    if (RT_FAILED(m_pReactor->ScheduleTimer(this, nullptr, CRtTimeValue::s_tvZero, 1))) {
        Close();
        return -1;
    }
    return 0;
}

template <class UpperType, class UpperTrptType, class UpperSockType>
int CRtConnectorUdpT<UpperType, UpperTrptType, UpperSockType>::Close() {
    // Also runs after a hand-over, when the wrapper closes its inner connector; m_pTransport is
    // null by then, so the delivered transport stays connected.
    m_pReactor->CancelTimer(this);
    if (m_pTransport) {
        m_pTransport->Disconnect(RT_OK);
        m_pTransport = nullptr;
    }
    m_Addrs.CancelLookup();
    return 0;
}

template <class UpperType, class UpperTrptType, class UpperSockType>
void CRtConnectorUdpT<UpperType, UpperTrptType, UpperSockType>::OnTimeout(CRtTimeValue const& aCurTime,
                                                                          void* aArg) {
    (void)aCurTime;
    (void)aArg;
    RT_ASSERTE_RETURN_VOID(m_pTransport);
    CRtAutoPtr<UpperTrptType> transport(m_pTransport);
    // Cleared before the call because the upper object may call Close from inside it, as
    // CRtConnectorWrapper does, and Close would disconnect the transport being delivered. The
    // local pointer keeps it referenced meanwhile.
    m_pTransport = nullptr;
    m_pUpper->OnConnectIndication(RT_OK, transport.Get(), this);
}

template <class UpperType, class UpperTrptType, class UpperSockType>
void CRtConnectorUdpT<UpperType, UpperTrptType, UpperSockType>::OnObserve(char const* aTopic, void* aData) {
    (void)aTopic;
    m_Addrs.OnLookupDone();
    int result = aData ? *static_cast<int*>(aData) : RT_ERROR_FAILURE;
    // The answer is in the resolver's cache now.
    if (result == RT_OK && Connect(m_Addrs.GetPeer(), nullptr) != -1) return;
    // Reached after a failed lookup, a null aData or a second Connect that returned -1; the upper
    // object gets the same DNS reason for all three.
    Close();
    m_pUpper->OnConnectIndication(RT_ERROR_NETWORK_DNS_FAILURE, nullptr, this);
}
