/*
 * Answers host-name lookups from a cache, or runs the resolver on a worker thread or, for
 * SyncResolve, on the caller's. A record goes from the pending list through DoGetHostByName_l to
 * Resolved_l, which moves it to the cache and has DoCallback_l reach the observers of that name.
 * m_Mutex guards the cache, the pending list and the observers, and methods ending in _l expect it
 * held. DoGetHostByName_l and DoCallback_l release it for a while, so an iterator taken before
 * them must not be used afterwards. A timer on the network thread purges old cache entries.
 */
#include "RtDnsManager.h"

#include <errno.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>

#include "RtDebug.h"
#include "RtFunctor.h"
#include "RtThread.h"
#include "RtThreadManager.h"

namespace {

// How long a result stays in the cache, and how often old ones are purged.
CRtTimeValue const kCacheLifetime(3, 0);
// The resolver's error when it gave none.
int const kUnknownResolveError = 99;

}  // namespace

char const* const CRtDnsManager::kObserverTopic = "DnsManager";

CRtDnsManager* CRtDnsManager::Instance() {
    return CRtSingletonT<CRtDnsManager>::Instance();
}

// The worker thread is not made here but by the first lookup that has to be queued.
CRtDnsManager::CRtDnsManager()
    : m_pThreadDNS(nullptr),
      m_pThreadNetwork(CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK)) {
    RT_INFO_TRACE_THIS("CRtDnsManager::CRtDnsManager");
    SchedulePurgeTimer();
}

// Shutdown has released m_Mutex by the time the timer is cancelled. CancelPurgeTimer may wait for
// the network thread, where a running OnTimer may itself be waiting for that mutex.
CRtDnsManager::~CRtDnsManager() {
    Shutdown();
    CancelPurgeTimer();
}

// The mutex stays held from the cache check until the observer is registered, so the worker cannot
// finish the lookup in between and miss the observer. With a null aObserver the result just lands
// in the cache.
int CRtDnsManager::AsyncResolve(CRtDnsRecord*& aRecord, CRtString const& aHostName, IRtObserver* aObserver,
                                int aBypassCache, CRtThread* aThreadListener) {
    RT_INFO_TRACE("CRtDnsManager::AsyncResolve, aHostName="
                  << aHostName << " aObserver=" << (void const*)aObserver << " aBypassCache=" << aBypassCache
                  << " aThreadListener=" << (void const*)aThreadListener);
    aRecord = nullptr;
    CRtThread* pListener = aThreadListener
                               ? aThreadListener
                               : CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_CURRENT);

    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    // A cached failure is no hit: FindInCache_l returns an error for it and the name is looked up
    // again.
    if (!aBypassCache && FindInCache_l(aRecord, aHostName) == RT_OK) return RT_OK;

    CRtAutoPtr<CRtDnsRecord> pRecord(new CRtDnsRecord(aHostName));
    if (RT_FAILED(BeginResolve_l(pRecord.Get()))) {
        Finish_l(pRecord.Get(), RT_ERROR_FAILURE);
        return RT_ERROR_FAILURE;
    }
    TryAddObserver_l(aObserver, pListener, aHostName);
    return RT_ERROR_PENDING;
}

// Blocks the caller while the resolver runs. If another thread is already looking the name up,
// this call uses a second record and both lookups run side by side.
int CRtDnsManager::SyncResolve(CRtDnsRecord*& aRecord, CRtString const& aHostName, int aBypassCache) {
    RT_INFO_TRACE("CRtDnsManager::SyncResolve, aHostName=" << aHostName << " aBypassCache=" << aBypassCache);
    aRecord = nullptr;

    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    // A cached failure is looked up again.
    if (!aBypassCache && FindInCache_l(aRecord, aHostName) == RT_OK) return RT_OK;

    // Only a record still waiting for the worker is taken over: each lookup has one thread.
    CRtAutoPtr<CRtDnsRecord> pRecord;
    PendingRecordsType::iterator it = FindPending_l(aHostName, true);
    if (it != m_PendingRecords.end()) {
        RT_WARNING_TRACE("CRtDnsManager::SyncResolve, remove pending for hostname=" << aHostName);
        pRecord = *it;
        m_PendingRecords.erase(it);
    } else {
        pRecord = new CRtDnsRecord(aHostName);
    }
    // Being in the list lets an AsyncResolve of the same name join this lookup while the mutex is
    // released, instead of queuing another. The worker leaves the record alone because its state
    // becomes RSV_PROCESSING before that release.
    m_PendingRecords.push_front(pRecord);

    int err = DoGetHostByName_l(pRecord.Get());
    // Observers waiting for a taken-over name are told as if the worker had looked it up.
    Resolved_l(pRecord.Get(), err);
    if (err) return RT_ERROR_NETWORK_DNS_FAILURE;
    // pRecord drops its own reference on return, so the caller is given a separate one.
    pRecord->AddReference();
    aRecord = pRecord.Get();
    return RT_OK;
}

int CRtDnsManager::CancelResolve(IRtObserver* aObserver) {
    RT_INFO_TRACE("_____CRtDnsManager::CancelResolve, aObserver=" << (void const*)aObserver);
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    return RemoveObserver_l(aObserver, nullptr) ? RT_OK : RT_ERROR_NOT_FOUND;
}

// Registers no observer, but observers already waiting for the name are called when this lookup
// ends. Until then AsyncResolve misses the cache and joins the pending lookup.
int CRtDnsManager::RefreshHost(CRtString const& aHostName) {
    RT_INFO_TRACE("CRtDnsManager::RefreshHost, aHostName=" << aHostName);
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    // A fresh record: holders of the cached one keep reading its addresses while the name is looked up.
    m_CacheRecords.erase(aHostName);
    CRtAutoPtr<CRtDnsRecord> pRecord(new CRtDnsRecord(aHostName));
    if (RT_FAILED(BeginResolve_l(pRecord.Get()))) {
        Finish_l(pRecord.Get(), RT_ERROR_FAILURE);
        return RT_ERROR_FAILURE;
    }
    return RT_ERROR_PENDING;
}

int CRtDnsManager::GetLocalIps(CRtDnsRecord*& aRecord) {
    aRecord = nullptr;
    char szHostName[512];
    if (::gethostname(szHostName, sizeof(szHostName)) != 0) {
        RT_ERROR_TRACE("CRtDnsManager::GetLocalIps, gethostname() failed! err=" << errno);
        return RT_ERROR_FAILURE;
    }
    // A truncated name need not be terminated.
    szHostName[sizeof(szHostName) - 1] = '\0';
    return SyncResolve(aRecord, szHostName);
}

// A lookup under way keeps its record alive through its caller's CRtAutoPtr, even though the
// pending list is emptied here. With m_pThreadDNS null again, a later queued lookup starts a new
// worker.
void CRtDnsManager::Shutdown() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    if (m_pThreadDNS && !m_pThreadDNS->IsStopped()) m_pThreadDNS->Stop();
    m_pThreadDNS = nullptr;
    m_Observers.clear();
    m_PendingRecords.clear();
    m_CacheRecords.clear();
}

// One run drains the idle records, so events posted for records that were handled earlier or taken
// over by SyncResolve find nothing to do. The search restarts from the front each time because the
// list can change while the mutex is released.
int CRtDnsManager::OnEventFire() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    while (CRtDnsRecord* pNext = NextIdlePending_l()) {
        // Holds a reference across the lookup, since Shutdown may clear the list meanwhile.
        CRtAutoPtr<CRtDnsRecord> pRecord(pNext);
        int err = DoGetHostByName_l(pRecord.Get());
        Resolved_l(pRecord.Get(), err);
    }
    return RT_OK;
}

// FindInCache_l does not look at the age, so an entry can be served until a run of this purge
// removes it. With a lifetime of 3, an entry stamped at 1 is kept by a run at 3 (age 2) and
// removed by a run at 6 (age 5).
void CRtDnsManager::OnTimer(CRtTimerWrapper* /*aId*/) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    if (m_CacheRecords.empty()) return;
    CRtTimeValue tvOldest = CRtTimeValue::GetTimeOfDay() - kCacheLifetime;
    for (CacheRecordsType::iterator it = m_CacheRecords.begin(); it != m_CacheRecords.end();) {
        CRtDnsRecord::RESOLVE_STATE state = it->second->GetState();
        bool bDone = state == CRtDnsRecord::RSV_SUCCESS || state == CRtDnsRecord::RSV_FAILED;
        if (bDone && it->second->GetStateTime() < tvOldest)
            it = m_CacheRecords.erase(it);
        else
            ++it;
    }
}

int CRtDnsManager::FindInCache_l(CRtDnsRecord*& aRecord, CRtString const& aHostName) {
    aRecord = nullptr;
    CacheRecordsType::iterator it = m_CacheRecords.find(aHostName);
    if (it == m_CacheRecords.end()) return RT_ERROR_NOT_FOUND;
    CRtDnsRecord* pRecord = it->second.Get();
    switch (pRecord->GetState()) {
        case CRtDnsRecord::RSV_SUCCESS:
            // This reference belongs to the caller, and keeps the record usable after the purge
            // drops the cache's own.
            pRecord->AddReference();
            aRecord = pRecord;
            return RT_OK;
        case CRtDnsRecord::RSV_FAILED:
            return RT_ERROR_NETWORK_DNS_FAILURE;
        default:
            RT_ERROR_TRACE("CRtDnsManager::FindInCache_l, error state in m_CacheRecords aHostName="
                           << aHostName << " aRecord=" << (void const*)pRecord
                           << " state=" << pRecord->GetState());
            return RT_ERROR_UNEXPECTED;
    }
}

// When the name is already pending in whatever state, aRecord is not queued and goes away with the
// caller's pointer.
int CRtDnsManager::BeginResolve_l(CRtDnsRecord* aRecord) {
    RT_ASSERTE_RETURN(aRecord, -999);
    // The observer is called when the lookup under way ends.
    if (FindPending_l(aRecord->GetHostName(), false) != m_PendingRecords.end()) return RT_OK;

    m_PendingRecords.push_back(aRecord);
    int rv = m_pThreadDNS ? RT_OK : SpawnDnsThread_l();
    // The manager itself is the event, and may be posted many times: its OnDestorySelf does
    // nothing, so the queue's ownership does not delete it.
    if (RT_SUCCEEDED(rv))
        rv = m_pThreadDNS->GetEventQueue()->PostEvent(this, IRtEventQueue::EPRIORITY_NORMAL);
    if (RT_SUCCEEDED(rv)) return RT_OK;
    // Left pending, it would hold back every later lookup of the name.
    m_PendingRecords.pop_back();
    return -1;
}

int CRtDnsManager::SpawnDnsThread_l() {
    int rv =
        CRtThreadManager::Instance()->CreateUserTaskThread(m_pThreadDNS, CRtThreadManager::TF_JOINABLE, 0);
    if (RT_FAILED(rv)) {
        RT_ERROR_TRACE("CRtDnsManager::SpawnDnsThread_l, create DNS thread failed!");
        m_pThreadDNS = nullptr;
        return rv;
    }
    RT_INFO_TRACE("CRtDnsManager::SpawnDnsThread_l, create DNS thread.");
    return RT_OK;
}

// Fills the record's hostent and buffer. The caller must hold both the mutex and a reference to
// aRecord, as the list's reference can vanish during the lookup.
int CRtDnsManager::DoGetHostByName_l(CRtDnsRecord* aRecord) {
    aRecord->SetState(CRtDnsRecord::RSV_PROCESSING);
    aRecord->ClearResult();
    hostent* pResult = nullptr;
    int herr = 0;
    int rv;
    // A slow resolver would otherwise block the other users of the manager. RSV_PROCESSING was set
    // first so that no other thread picks this record up.
    m_Mutex.UnLock();
    // ERANGE means the work buffer was too small; the call is repeated with a larger one until
    // GrowBuffer reaches its limit.
    do {
        rv = ::gethostbyname_r(aRecord->GetHostName().c_str(), &aRecord->m_HostEntry,
                               aRecord->m_Buffer.data(), aRecord->m_Buffer.size(), &pResult, &herr);
    } while (rv == ERANGE && aRecord->GrowBuffer());
    m_Mutex.Lock();

    // gethostbyname_r can return 0 and still find nothing, in which case pResult is null and the
    // reason is in herr.
    if (rv == 0 && pResult) return RT_OK;
    // The result must be nonzero, as 0 means success to the callers: rv 0 with herr 1 gives 1, and
    // both 0 give 99.
    int err = rv ? rv : (herr ? herr : kUnknownResolveError);
    RT_ERROR_TRACE("CRtDnsManager::DoGetHostByName_l, gethostbyname() failed. host=" << aRecord->GetHostName()
                                                                                     << " err=" << err);
    return err;
}

// The time is stamped before SetState, whose release store makes the stamp and the addresses
// visible to a thread that reads the new state. An earlier cache entry of the name is replaced,
// but its holders keep their record.
void CRtDnsManager::Finish_l(CRtDnsRecord* aRecord, int aError) {
    aRecord->m_tvStateChanged = CRtTimeValue::GetTimeOfDay();
    aRecord->SetState(aError ? CRtDnsRecord::RSV_FAILED : CRtDnsRecord::RSV_SUCCESS);
    m_CacheRecords[aRecord->GetHostName()] = aRecord;
}

// The result is cached before the callbacks, so an observer that asks for the name again from its
// callback can find it there.
void CRtDnsManager::Resolved_l(CRtDnsRecord* aRecord, int aError) {
    RT_INFO_TRACE("CRtDnsManager::Resolved_l, pRecord=" << (void const*)aRecord << " hostname="
                                                        << aRecord->GetHostName() << " aError=" << aError);
    Finish_l(aRecord, aError);
    // Searched by pointer, not by name, because two records of one name can be pending at once.
    PendingRecordsType::iterator it = std::find(m_PendingRecords.begin(), m_PendingRecords.end(), aRecord);
    if (it != m_PendingRecords.end()) {
        m_PendingRecords.erase(it);
    } else {
        RT_ERROR_TRACE(
            "CRtDnsManager::Resolved_l, can't find pending. maybe it's removed due to Sync and Aysnc resolve "
            "the "
            "same hostname. hsotname"
            << aRecord->GetHostName());
    }
    DoCallback_l(aError, aRecord->GetHostName());
}

// An observer on the worker thread is called directly; others get an event on their listener's
// queue. Their registration stays in m_Observers until that event runs, so CancelResolve can still
// stop the call.
void CRtDnsManager::DoCallback_l(int aResult, CRtString const& aHostName) {
    if (m_Observers.empty()) return;
    // The copy is needed because m_Observers can change once the mutex is released, for example
    // when an observer calls AsyncResolve or CancelResolve.
    ObserversType observers(m_Observers);
    CRtThread* pCurrent = CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_CURRENT);
    // Only the worker calls directly: elsewhere (SyncResolve) the caller is inside the manager.
    bool bOnWorker = pCurrent && pCurrent == m_pThreadDNS;
    m_Mutex.UnLock();
    for (CObserverAndListener const& entry : observers) {
        if (entry.m_strHostName != aHostName) continue;
        if (bOnWorker && entry.m_pThreadListener == pCurrent) {
            // A separate copy per observer, so one that writes through the pointer does not change
            // what the next one sees.
            int result = aResult;
            // An earlier callback in this loop, or another thread, may have cancelled the entry
            // since the copy was made.
            if (TakeRegistration(entry.m_pObserver, aHostName))
                entry.m_pObserver->OnObserve(kObserverTopic, &result);
            continue;
        }
        IRtEventQueue* pQueue = entry.m_pThreadListener ? entry.m_pThreadListener->GetEventQueue() : nullptr;
        if (pQueue) {
            pQueue->PostEvent(new CObserverAndListener(this, entry.m_pObserver, entry.m_pThreadListener,
                                                       aResult, aHostName),
                              IRtEventQueue::EPRIORITY_NORMAL);
        }
    }
    m_Mutex.Lock();
}

// An observer has at most one registration at a time, whatever the host name; a second attempt
// leaves the first unchanged. The stored result of 0 is not used: the posted copies carry the real
// one.
int CRtDnsManager::TryAddObserver_l(IRtObserver* aObserver, CRtThread* aThreadListener,
                                    CRtString const& aHostName) {
    if (!aObserver) return RT_ERROR_INVALID_ARG;
    ObserversType::iterator it = std::find_if(
        m_Observers.begin(), m_Observers.end(),
        [aObserver](CObserverAndListener const& aEntry) { return aEntry.m_pObserver == aObserver; });
    if (it != m_Observers.end()) {
        RT_WARNING_TRACE("CRtDnsManager::TryAddObserver_l, observer already exist. aObserver="
                         << (void const*)aObserver << " aThreadListener=" << (void const*)aThreadListener);
        return RT_ERROR_FOUND;
    }
    m_Observers.push_back(CObserverAndListener(this, aObserver, aThreadListener, 0, aHostName));
    return RT_OK;
}

// A null aHostName matches a registration for whatever name, as CancelResolve needs.
bool CRtDnsManager::RemoveObserver_l(IRtObserver* aObserver, CRtString const* aHostName) {
    ObserversType::iterator it = std::find_if(
        m_Observers.begin(), m_Observers.end(), [aObserver, aHostName](CObserverAndListener const& aEntry) {
            return aEntry.m_pObserver == aObserver && (!aHostName || aEntry.m_strHostName == *aHostName);
        });
    if (it == m_Observers.end()) return false;
    m_Observers.erase(it);
    return true;
}

// Finds and removes under one lock, so of two competing claims, such as a callback and another
// lookup's callback for the same name, just one gets true. Both callers come here with the mutex
// released.
bool CRtDnsManager::TakeRegistration(IRtObserver* aObserver, CRtString const& aHostName) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    return RemoveObserver_l(aObserver, &aHostName);
}

CRtDnsManager::PendingRecordsType::iterator CRtDnsManager::FindPending_l(CRtString const& aHostName,
                                                                         bool aIdleOnly) {
    return std::find_if(m_PendingRecords.begin(), m_PendingRecords.end(),
                        [&aHostName, aIdleOnly](CRtAutoPtr<CRtDnsRecord> const& aRecord) {
                            return aRecord->GetHostName() == aHostName &&
                                   (!aIdleOnly || aRecord->GetState() == CRtDnsRecord::RSV_IDLE);
                        });
}

// The pointer carries no added reference; the caller must take one before the mutex is released.
CRtDnsRecord* CRtDnsManager::NextIdlePending_l() {
    PendingRecordsType::iterator it = std::find_if(m_PendingRecords.begin(), m_PendingRecords.end(),
                                                   [](CRtAutoPtr<CRtDnsRecord> const& aRecord) {
                                                       return aRecord->GetState() == CRtDnsRecord::RSV_IDLE;
                                                   });
    return it != m_PendingRecords.end() ? it->Get() : nullptr;
}

void CRtDnsManager::SchedulePurgeTimer() {
    if (CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_NETWORK)) {
        SchedulePurgeTimer_n();
        return;
    }
    IRtEventQueue* pQueue = m_pThreadNetwork ? m_pThreadNetwork->GetEventQueue() : nullptr;
    if (pQueue) pQueue->PostEvent(Bind::bind(this, &CRtDnsManager::SchedulePurgeTimer_n));
}

void CRtDnsManager::SchedulePurgeTimer_n() {
    m_TimerExpired.Schedule(this, kCacheLifetime);
}

// SendEvent returns after the cancel has run on the network thread, so the destructor does not go
// on while the timer is still armed.
void CRtDnsManager::CancelPurgeTimer() {
    if (CRtThreadManager::IsEqualCurrentThread(CRtThreadManager::TT_NETWORK)) {
        CancelPurgeTimer_n();
        return;
    }
    // A stopped network thread means process exit: it was joined before the singletons go, and a
    // refused call means its loop is over; either way nothing else touches the timer.
    IRtEventQueue* pQueue =
        m_pThreadNetwork && !m_pThreadNetwork->IsStopped() ? m_pThreadNetwork->GetEventQueue() : nullptr;
    if (!pQueue || RT_FAILED(pQueue->SendEvent(Bind::bind(this, &CRtDnsManager::CancelPurgeTimer_n))))
        CancelPurgeTimer_n();
}

void CRtDnsManager::CancelPurgeTimer_n() {
    m_TimerExpired.Cancel();
}

CRtDnsManager::CObserverAndListener::CObserverAndListener(CRtDnsManager* aManager, IRtObserver* aObserver,
                                                          CRtThread* aThreadListener, int aResult,
                                                          CRtString const& aHostName)
    : m_pManager(aManager),
      m_pObserver(aObserver),
      m_pThreadListener(aThreadListener),
      m_nResult(aResult),
      m_strHostName(aHostName) {}

// The result lives in this event, so the pointer handed to the observer is good only during the
// call.
int CRtDnsManager::CObserverAndListener::OnEventFire() {
    // Not called when it cancelled after the lookup ended.
    if (m_pManager->TakeRegistration(m_pObserver, m_strHostName))
        m_pObserver->OnObserve(kObserverTopic, &m_nResult);
    return RT_OK;
}
