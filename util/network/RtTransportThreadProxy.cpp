/*
 * Lets a user thread work with a transport that lives on the network thread. Sends from other
 * threads are posted there as events; on the network thread they go straight to the inner
 * transport, and what it refuses waits in m_PendingData for its OnSend. In the other direction the
 * proxy receives the inner transport's sink calls and posts them to the user thread. m_Mutex
 * guards the queue, the m_bNeedOnSend flag and changes of m_pTransport. Once Disconnect has set
 * the stop flag, sends are refused and sink calls are dropped.
 */
#include "RtTransportThreadProxy.h"

#include "RtDebug.h"
#include "RtEventDelete.h"
#include "RtFunctor.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTransportThreadProxyEvents.h"

namespace {

// The type bits of a reliable-UDP connection in the connection manager's type word.
constexpr unsigned kRudpTypeBits = 0x120002;

// Without take the caller keeps its chain, so the proxy keeps a copy; null when copying failed.
CRtMessageBlock* TakeOrCopy(CRtMessageBlock& aData, int aTake) {
    // Either way the result belongs to the proxy, so later code need not know which case it was.
    return aTake ? &aData : aData.DuplicateChained();
}

// Like PostEvent, the event is destroyed when it cannot be queued.
int PostToThread(CRtThread* aThread, IRtEvent* aEvent) {
    // Callers pass a fresh event and forget it; on a thread without a queue it has to be destroyed
    // here or it would leak.
    IRtEventQueue* pQueue = aThread->GetEventQueue();
    if (!pQueue) {
        aEvent->OnDestorySelf();
        return RT_ERROR_NULL_POINTER;
    }
    return pQueue->PostEvent(aEvent);
}

}  // namespace

int CRtProxySendArgs::SendTo(IRtTransport& aTransport, CRtMessageBlock& aData, int aTake) const {
    if (m_bRudp) {
        return aTransport.SendData(aData, m_Reliability, m_nResendBudget, m_nFlush, aTake, m_Priority,
                                   m_cChannel);
    }
    return aTransport.SendData(aData, m_nFlush, aTake, m_Priority, m_nNeedAck);
}

CBufferItem::~CBufferItem() {
    if (m_pData) m_pData->DestroyChained();
}

int CBufferItem::SendTo(IRtTransport& aTransport) {
    // Always sent with take, as the item owns its chain. After success the pointer is dropped, or
    // the destructor would destroy the chain twice. After a partial send the chain stays, its read
    // position moved, so the next try sends just the rest.
    int rv = m_Args.SendTo(aTransport, *m_pData, 1);
    if (RT_SUCCEEDED(rv)) m_pData = nullptr;
    return rv;
}

CRtTransportThreadProxy::CRtTransportThreadProxy(IRtTransport* aTransport, CRtThread* aThreadNetwork,
                                                 CRtThread* aThreadUser, unsigned aType)
    : m_pTransport(aTransport),
      m_pSink(nullptr),
      m_pThreadUser(aThreadUser),
      m_pThreadNetwork(aThreadNetwork),
      m_dwType(aType),
      m_bNeedOnSend(false) {
    RT_ASSERTE(aThreadNetwork && aThreadUser);
    SetStartFlag();
    m_Est.Reset2ThreadId(aThreadUser->GetThreadId());
}

CRtTransportThreadProxy::~CRtTransportThreadProxy() {
    // OnTimer and LaunchDelete bring the deletion to the network thread, where the inner transport
    // must be closed and released. The pointer is already null after a detach or a disconnect from
    // below.
    if (m_pTransport) {
        m_pTransport->Disconnect(RT_OK);
        ReleaseTransport_n();
    }
}

unsigned CRtTransportThreadProxy::AddReference() {
    return CRtReferenceControlT<CRtMutexThread>::AddReference();
}

unsigned CRtTransportThreadProxy::ReleaseReference() {
    return CRtReferenceControlT<CRtMutexThread>::ReleaseReference();
}

int CRtTransportThreadProxy::OpenWithSink(IRtTransportSink* aSink) {
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    // Only notes the sink; the inner transport is not opened here.
    m_pSink = aSink;
    return RT_OK;
}

IRtTransportSink* CRtTransportThreadProxy::GetSink() {
    return m_pSink;
}

int CRtTransportThreadProxy::SendData(CRtMessageBlock& aData, int aFlush, int aTake, DataPriority aPriority,
                                      int aNeedAck) {
    // The plain form becomes a reliable ordered send on channel 0 with a resend budget of -1; the
    // caller's priority and aNeedAck are not passed on. The two SendData forms forward on opposite
    // answers of IsRudp, so they cannot call each other in circles.
    if (IsRudp()) return SendData(aData, RTRUDP_RELIABLE_ORDERED, -1, aFlush, aTake, DP_MEDIUM, 0);
    CRtProxySendArgs args;
    args.m_nFlush = aFlush;
    args.m_Priority = aPriority;
    args.m_nNeedAck = aNeedAck;
    return Send_i(aData, aTake, args);
}

int CRtTransportThreadProxy::SendData(CRtMessageBlock& aData, RtRudpReliability aReliability,
                                      int aResendBudget, int aFlush, int aTake, DataPriority aPriority,
                                      unsigned char aChannel) {
    // As the transport interface's own default: an acknowledged send, which reliable TCP keeps
    // until it is acknowledged, so a resumed link loses nothing.
    if (!IsRudp()) return SendData(aData, aFlush, aTake, aPriority, 1);
    CRtProxySendArgs args;
    args.m_nFlush = aFlush;
    args.m_Priority = aPriority;
    args.m_bRudp = true;
    args.m_Reliability = aReliability;
    args.m_nResendBudget = aResendBudget;
    args.m_cChannel = aChannel;
    return Send_i(aData, aTake, args);
}

int CRtTransportThreadProxy::Send_i(CRtMessageBlock& aData, int aTake, CRtProxySendArgs const& aArgs) {
    {
        // Held for the checks only: AppendPending_n takes m_Mutex again further down, and the
        // inner send should not run under it.
        CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
        if (IsFlagStopped() || !m_pTransport) return RT_ERROR_NOT_AVAILABLE;
        // Nothing overtakes what the proxy holds; the user hears OnSend once it has gone out.
        if (m_bNeedOnSend || !m_PendingData.empty()) {
            // Remembers that the user is owed an OnSend. Sends stay refused until TakeOwedOnSend
            // clears the flag, even if the queue has emptied meanwhile.
            m_bNeedOnSend = true;
            return RT_ERROR_PARTIAL_DATA;
        }
    }

    // Success on this path means the event was queued; the bytes go out later, on the network
    // thread.
    if (!IsNetworkThread()) {
        CRtMessageBlock* pData = TakeOrCopy(aData, aTake);
        if (!pData) return RT_ERROR_OUT_OF_MEMORY;
        return PostToThread(m_pThreadNetwork, new CRtEventSendData(this, CBufferItem(pData, aArgs)));
    }

    // Read without the lock: the pointer is changed on this same thread only.
    IRtTransport* pTransport = m_pTransport.Get();
    int rv = aArgs.SendTo(*pTransport, aData, aTake);
    if (rv == RT_ERROR_PARTIAL_DATA) {
        // The proxy takes over the rest and offers it again on the inner transport's OnSend.
        CRtMessageBlock* pRest = TakeOrCopy(aData, aTake);
        if (!pRest) return RT_ERROR_OUT_OF_MEMORY;
        // If the inner transport took 400 of 1000 bytes, the other 600 wait here and the caller
        // hears RT_OK. The next send then meets a filled queue and gets RT_ERROR_PARTIAL_DATA.
        AppendPending_n(CBufferItem(pRest, aArgs));
        return RT_OK;
    }
    if (RT_FAILED(rv)) {
        RT_ERROR_TRACE_THIS(
            "CRtTransportThreadProxy::SendData, send data failed! rv=" << rv << " trpt=" << pTransport);
    }
    return rv;
}

int CRtTransportThreadProxy::SetOption(unsigned aCommand, void* aArg) {
    // Detaches the inner transport without disconnecting it; aArg is only logged.
    if (aCommand == RT_OPT_LOWER_TRANSPORT) {
        RT_INFO_TRACE_THIS("CRtTransportThreadProxy::SetOption, RT_OPT_LOWER_TRANSPORT arg=" << aArg);
        if (IsNetworkThread()) {
            ReleaseTransport_n();
            return RT_OK;
        }
        // The inner transport's count belongs to the network thread.
        return PostToThread(m_pThreadNetwork, Bind::bind(CRtBindAutoPtrWrapper<CRtTransportThreadProxy>(this),
                                                         &CRtTransportThreadProxy::ReleaseTransport_n));
    }
    IRtTransport* pTransport = GetTransport();
    if (!pTransport) return RT_ERROR_NULL_POINTER;
    return pTransport->SetOption(aCommand, aArg);
}

int CRtTransportThreadProxy::GetOption(unsigned aCommand, void* aArg) {
    IRtTransport* pTransport = GetTransport();
    if (!pTransport) return RT_ERROR_NULL_POINTER;
    // Hands out the bare pointer, with no reference added for the caller.
    if (aCommand == RT_OPT_LOWER_TRANSPORT) {
        RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
        *static_cast<IRtTransport**>(aArg) = pTransport;
        return RT_OK;
    }
    return pTransport->GetOption(aCommand, aArg);
}

int CRtTransportThreadProxy::Disconnect(int aReason) {
    // A second call does nothing and reports success.
    if (IsFlagStopped()) return RT_OK;
    // Set before the event is posted, so sends and sink calls stop now, while the inner transport
    // is disconnected later on its own thread.
    SetStopFlag();
    m_pSink = nullptr;
    RT_INFO_TRACE_THIS("CRtTransportThreadProxy::Disconnect, aReason=" << aReason
                                                                       << " trpt=" << GetTransport());
    return PostToThread(m_pThreadNetwork, new CRtEventDisconnect(this, aReason));
}

void CRtTransportThreadProxy::OnReceive(CRtMessageBlock& aData, IRtTransport* /*aTransport*/,
                                        CRtTransportParameter* /*aParam*/) {
    if (IsFlagStopped() || IsUserGone()) return;
    PostToThread(m_pThreadUser, new CRtEventOnReceive(this, aData));
}

void CRtTransportThreadProxy::OnSend(IRtTransport* /*aTransport*/, CRtTransportParameter* /*aParam*/) {
    IRtTransport* pTransport = m_pTransport.Get();
    // While something is still queued the user hears nothing; the inner transport's next OnSend
    // tries again.
    if (!pTransport || !FlushPending_n(*pTransport)) return;
    if (IsFlagStopped() || IsUserGone()) return;
    PostToThread(m_pThreadUser, new CRtEventOnSend(this));
}

void CRtTransportThreadProxy::OnDisconnect(int aReason, IRtTransport* /*aTransport*/) {
    RT_INFO_TRACE_THIS("CRtTransportThreadProxy::OnDisconnect, reason=" << aReason
                                                                        << " trpt=" << m_pTransport.Get());
    // The inner transport is kept in this case; the destructor disconnects and releases it.
    if (IsFlagStopped() || IsUserGone()) {
        RT_INFO_TRACE_THIS("CRtTransportThreadProxy::OnDisconnect, m_stoppedFlag="
                           << static_cast<int>(IsFlagStopped())
                           << " m_userThread->IsStopped()=" << static_cast<int>(IsUserGone()));
        return;
    }
    // Released before the user is told, so a send made from then on gets RT_ERROR_NOT_AVAILABLE.
    ReleaseTransport_n();
    PostToThread(m_pThreadUser, new CRtEventOnDisconnect(this, aReason));
}

void CRtTransportThreadProxy::OnReferenceDestory() {
    // Deferred on the releasing thread, so that a release inside a call into the proxy is safe.
    if (RT_FAILED(m_TimerDelete.Schedule(this, CRtTimeValue::s_tvZero, 1))) LaunchDelete();
}

void CRtTransportThreadProxy::OnTimer(CRtTimerWrapper* /*aId*/) {
    // The timer fires on the thread that dropped the last reference. On the network thread the
    // proxy can go at once; from elsewhere LaunchDelete carries the deletion over.
    if (IsNetworkThread()) {
        delete this;
        return;
    }
    LaunchDelete();
}

void CRtTransportThreadProxy::LaunchDelete() {
    (new CRtEventDeleteT<CRtTransportThreadProxy>(this))->Launch(m_pThreadNetwork);
}

bool CRtTransportThreadProxy::IsRudp() const {
    // All the bits must be set: a type of 0x20002 shares two of the three and is still not
    // reliable UDP.
    return (m_dwType & kRudpTypeBits) == kRudpTypeBits;
}

bool CRtTransportThreadProxy::IsNetworkThread() const {
    return CRtThreadManager::IsThreadEqual(m_pThreadNetwork->GetThreadId(),
                                           CRtThreadManager::GetThreadSelfId());
}

bool CRtTransportThreadProxy::IsUserGone() const {
    return m_pThreadUser->IsStopped();
}

IRtTransport* CRtTransportThreadProxy::GetTransport() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    return m_pTransport.Get();
}

void CRtTransportThreadProxy::ReleaseTransport_n() {
    // Declared outside the locked block, so the old reference is dropped after unlocking; the last
    // release may run foreign code.
    CRtAutoPtr<IRtTransport> pOld;
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
        pOld = m_pTransport;
        m_pTransport = nullptr;
    }
}

void CRtTransportThreadProxy::AppendPending_n(CBufferItem&& aItem) {
    // Send_i looks at the queue from other threads, hence the lock even though only the network
    // thread appends.
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    m_PendingData.push_back(std::move(aItem));
}

bool CRtTransportThreadProxy::FlushPending_n(IRtTransport& aTransport) {
    // Only this thread changes the queue, so it walks it unlocked and locks to remove.
    int rv = RT_OK;
    // Ends at the first item not fully sent. With three items and the second refused, the first is
    // erased and the other two stay in order, the second with its read position moved.
    auto refused = m_PendingData.begin();
    while (refused != m_PendingData.end() && RT_SUCCEEDED(rv = refused->SendTo(aTransport))) ++refused;
    {
        // The sent items are already without data; the lock covers just their removal, not the
        // sending.
        CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
        m_PendingData.erase(m_PendingData.begin(), refused);
    }
    if (refused == m_PendingData.end()) return true;
    if (rv != RT_ERROR_PARTIAL_DATA) {
        RT_ERROR_TRACE_THIS(
            "CRtTransportThreadProxy::OnSend, send data failed! rv=" << rv << " trpt=" << &aTransport);
    }
    return false;
}

bool CRtTransportThreadProxy::TakeOwedOnSend() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    // The user is told only if a send was refused earlier, the queue has drained since, and there
    // is still a sink to tell.
    if (IsFlagStopped() || !m_bNeedOnSend || !m_PendingData.empty() || !m_pSink) return false;
    // Pays the debt once and lets Send_i accept data again, so the sink can send from inside its
    // OnSend.
    m_bNeedOnSend = false;
    return true;
}
