/*
 * Tries several candidate connectors for one caller and reports the first transport obtained, or a
 * failure once all candidates have failed. Candidates are added first; StartDetectionConnect then
 * starts them together or one per second. Each item is the sink of its own connector and passes
 * results to the owner, which cancels the rest on success and counts failures against
 * m_nCandidates. Report clears m_pSink before calling it, so later results of the same attempt
 * find no sink.
 */
#include "RtDetectionConnector.h"

#include <new>

#include "RtConnectionManager.h"
#include "RtDebug.h"

namespace {

const CRtTimeValue kStartInterval(1, 0);

}  // namespace

// m_bStarted has two uses: it lets results through to the owner, and it tells StartNextItem which
// candidates have had their turn. The sequence number appears only in the trace of Start.
CRtDetectionConnector::CConnectorItem::CConnectorItem(CRtDetectionConnector* aOwner, IRtConnector* aConnector,
                                                      unsigned aType, unsigned short aSequence,
                                                      CRtInetAddr const& aPeer)
    : m_pConnector(aConnector),
      m_nResult(RT_OK),
      m_dwType(aType),
      m_wSequence(aSequence),
      m_Peer(aPeer),
      m_pOwner(aOwner),
      m_bStarted(false) {}

CRtDetectionConnector::CConnectorItem::~CConnectorItem() = default;

unsigned CRtDetectionConnector::CConnectorItem::AddReference() {
    return CRtReferenceControlT<CRtMutexNullSingleThread>::AddReference();
}

unsigned CRtDetectionConnector::CConnectorItem::ReleaseReference() {
    return CRtReferenceControlT<CRtMutexNullSingleThread>::ReleaseReference();
}

int CRtDetectionConnector::CConnectorItem::Start(CRtTimeValue* aTimeout, CRtInetAddr* aLocal) {
    // Set before AsycConnect, so a result delivered inside that call is not dropped. It stays set
    // when the call fails, which keeps StartNextItem from picking this candidate again.
    m_bStarted = true;
    RT_INFO_TRACE_THIS("CRtDetectionConnector::CConnectorItem::Start, type="
                       << m_dwType << " seq=" << m_wSequence << " addr=" << m_Peer.GetIpDisplayName() << ":"
                       << m_Peer.GetPort());
    return m_pConnector->AsycConnect(this, m_Peer, aTimeout, aLocal);
}

void CRtDetectionConnector::CConnectorItem::CancelConnect() {
    m_pTransport = nullptr;
    // A connector never started has nothing to cancel.
    if (m_bStarted) m_pConnector->CancelConnect();
    // Makes the candidate startable again, so one set of items can serve several attempts.
    m_bStarted = false;
}

void CRtDetectionConnector::CConnectorItem::OnConnectIndication(int aReason, IRtTransport* aTrpt,
                                                                IRtAcceptorConnectorId* aRequestId) {
    (void)aRequestId;
    // A cancelled candidate's late result belongs to no attempt.
    if (!m_bStarted) return;
    m_nResult = aReason;
    m_pTransport = aTrpt;
    RT_INFO_TRACE_THIS("CRtDetectionConnector::CConnectorItem::OnConnectIndication, rv="
                       << m_nResult << " type=" << m_dwType);
    if (aReason == RT_OK) {
        m_pOwner->OnConnectSuccess(this, aTrpt);
    } else {
        m_pOwner->OnConnectFailure(aReason);
    }
}

CRtDetectionConnector::CRtDetectionConnector()
    : m_pSink(nullptr),
      m_nFailures(0),
      m_nCandidates(0),
      m_nLastFailure(RT_ERROR_NETWORK_CONNECT_ERROR),
      m_wNextSequence(1),
      m_Timeout(CRtTimeValue::s_tvZero) {}

CRtDetectionConnector::~CRtDetectionConnector() {
    m_pSink = nullptr;
    CancelConnect();
}

unsigned CRtDetectionConnector::AddReference() {
    return CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::AddReference();
}

unsigned CRtDetectionConnector::ReleaseReference() {
    return CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::ReleaseReference();
}

void CRtDetectionConnector::OnReferenceDestory() {
    // Silenced at once: the user that let go may delete its sink before the deletion timer fires.
    m_pSink = nullptr;
    CancelConnect();
    CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::OnReferenceDestory();
}

int CRtDetectionConnector::IsConnector() {
    return 1;
}

// The time-out argument has no effect here; all candidates share the one given to
// StartDetectionConnect. If the connector cannot be created, no candidate is added.
int CRtDetectionConnector::AddConnection(unsigned aType, CRtInetAddr const& aPeer, CRtTimeValue* aTimeout) {
    (void)aTimeout;
    CRtAutoPtr<IRtConnector> connector;
    int rv = CRtConnectionManager::Instance()->CreateConnectionClient(aType, *connector.ParaOut());
    if (RT_FAILED(rv)) return rv;
    return AddConnector(aType, connector.Get(), aPeer);
}

// Add candidates before starting: m_nCandidates is taken from the list size at the start, so one
// added during an attempt is missing from the failure count.
int CRtDetectionConnector::AddConnector(unsigned aType, IRtConnector* aConnector, CRtInetAddr const& aPeer) {
    RT_ASSERTE_RETURN(aConnector, RT_ERROR_INVALID_ARG);
    CConnectorItem* pItem =
        new (std::nothrow) CConnectorItem(this, aConnector, aType, m_wNextSequence, aPeer);
    if (!pItem) return RT_ERROR_OUT_OF_MEMORY;
    ++m_wNextSequence;
    m_Items.push_back(CRtAutoPtr<CConnectorItem>(pItem));
    return RT_OK;
}

int CRtDetectionConnector::AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aPeer,
                                       CRtTimeValue* aTimeout, CRtInetAddr* aLocal) {
    // Every candidate is redirected to this one peer, replacing the address it was added with.
    // Call StartDetectionConnect directly to keep different addresses.
    for (CRtAutoPtr<CConnectorItem> const& item : m_Items) item->SetPeer(aPeer);
    return StartDetectionConnect(aSink, aTimeout, DM_ONE_PER_SECOND, aLocal);
}

int CRtDetectionConnector::StartDetectionConnect(IRtAcceptorConnectorSink* aSink, CRtTimeValue* aTimeout,
                                                 DetectMode aMode, CRtInetAddr* aLocal) {
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    // A new attempt never hears of an earlier one.
    CancelConnect();
    // A null aTimeout or aLocal leaves the value from an earlier attempt in force.
    if (aTimeout) m_Timeout = *aTimeout;
    if (aLocal) m_LocalAddr = *aLocal;
    m_nCandidates = static_cast<int>(m_Items.size());
    m_nFailures = 0;
    // This default is what the sink gets when there are no candidates: 0 failures >= 0 candidates
    // holds below, and the report timer delivers it.
    m_nLastFailure = RT_ERROR_NETWORK_CONNECT_ERROR;
    // Set before any candidate starts, since a result that came straight back would need it in
    // Report.
    m_pSink = aSink;

    for (CRtAutoPtr<CConnectorItem> const& item : m_Items) {
        int rv = StartItem(item.Get());
        // Only counted, not passed to OnConnectFailure, which could call the sink while the caller
        // is still inside this method.
        if (RT_FAILED(rv)) CountFailure(rv);
        if (aMode != DM_ALL_AT_ONCE) break;
    }
    if (m_nFailures >= m_nCandidates) {
        // Nothing left to wait for, yet the sink hears of it only after this call.
        CancelConnect();
        // Must follow the cancel, which stops this timer too. The cancel leaves m_nLastFailure
        // alone, so OnTimer can still report it.
        return m_ReportTimer.Schedule(this, CRtTimeValue::s_tvZero, 1);
    }
    if (aMode != DM_ALL_AT_ONCE && m_nCandidates > 1) {
        // The first candidate has started already, so one tick is needed for each of the others: 3
        // candidates give 2 ticks, with starts at about 0, 1 and 2 seconds. A failed first start
        // does not bring the second forward.
        return m_StartTimer.Schedule(this, kStartInterval, static_cast<unsigned>(m_nCandidates - 1));
    }
    return RT_OK;
}

int CRtDetectionConnector::StartItem(CConnectorItem* aItem) {
    // A zero time-out means no limit and goes down as null; likewise a local address of 0 means
    // none was chosen.
    CRtTimeValue* pTimeout = m_Timeout == CRtTimeValue::s_tvZero ? nullptr : &m_Timeout;
    CRtInetAddr* pLocal = m_LocalAddr.GetIpAddrInNetworkOrder() != 0 ? &m_LocalAddr : nullptr;
    int rv = aItem->Start(pTimeout, pLocal);
    if (RT_FAILED(rv))
        RT_WARNING_TRACE_THIS("CRtDetectionConnector::StartItem, AsycConnect failed. rv=" << rv);
    return rv;
}

void CRtDetectionConnector::OnTimer(CRtTimerWrapper* aId) {
    if (aId == &m_ReportTimer) {
        Report(m_nLastFailure, nullptr);
    } else {
        StartNextItem();
    }
}

void CRtDetectionConnector::StartNextItem() {
    for (CRtAutoPtr<CConnectorItem> const& item : m_Items) {
        if (item->IsStarted()) continue;
        int rv = StartItem(item.Get());
        // This runs from a timer, outside the caller's start call, so a failure that completes the
        // count may reach the sink directly.
        if (RT_FAILED(rv)) OnConnectFailure(rv);
        // Leaves the loop at once: one start per tick, and the list is not touched again after a
        // sink that may have changed it.
        return;
    }
}

int CRtDetectionConnector::CancelConnect() {
    // The sink pointer stays set; silence comes from the stopped timers and from each item's
    // cleared m_bStarted.
    CancelConnect(nullptr);
    return RT_OK;
}

void CRtDetectionConnector::CancelConnect(CConnectorItem* aKeep) {
    m_StartTimer.Cancel();
    m_ReportTimer.Cancel();
    for (CRtAutoPtr<CConnectorItem> const& item : m_Items) {
        // The winner is spared because its own cancel would clear its transport and cancel its
        // connector before the sink is told. With a null aKeep all are cancelled.
        if (item != aKeep) item->CancelConnect();
    }
}

void CRtDetectionConnector::OnConnectSuccess(CConnectorItem* aItem, IRtTransport* aTrpt) {
    // The others are silenced before the sink runs, which may start a new attempt.
    CancelConnect(aItem);
    Report(RT_OK, aTrpt);
}

void CRtDetectionConnector::OnConnectFailure(int aReason) {
    // With 3 candidates the first two failures end here, and the third cancels and reports its own
    // reason. Candidates not yet started also count as outstanding, so an early failure never ends
    // a staggered attempt too soon.
    if (!CountFailure(aReason)) return;
    CancelConnect();
    Report(aReason, nullptr);
}

// Call once per failed candidate; a second call for the same one would end the attempt while
// another is still connecting. Only the latest reason is kept.
bool CRtDetectionConnector::CountFailure(int aReason) {
    ++m_nFailures;
    m_nLastFailure = aReason;
    return m_nFailures >= m_nCandidates;
}

void CRtDetectionConnector::Report(int aReason, IRtTransport* aTrpt) {
    // Taken before the call: one indication per attempt, whatever the sink does inside it.
    IRtAcceptorConnectorSink* pSink = m_pSink;
    m_pSink = nullptr;
    // The sink is null when this attempt has already reported or the last reference is gone; the
    // result is then dropped.
    if (pSink) pSink->OnConnectIndication(aReason, aTrpt, this);
}
