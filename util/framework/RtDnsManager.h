// CRtDnsManager: the process's host-name resolver: a short-lived cache of results and a worker thread
// that looks names up, calling the waiting observers back on their own threads.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "RtAutoPtr.h"
#include "RtDnsRecord.h"
#include "RtEvent.h"
#include "RtMutex.h"
#include "RtObserver.h"
#include "RtSingleton.h"
#include "RtString.h"
#include "RtTimerWrapper.h"

class CRtThread;

class CRtDnsManager : public IRtEvent, public CRtTimerWrapperSink {
public:
    // The topic the observers are called with; the data is an int*: 0, or the resolver's error.
    static char const* const kObserverTopic;

    static CRtDnsManager* Instance();

    // 0 with aRecord (a reference added, release it) when the cache holds the name resolved;
    // 10010 when a lookup runs and aObserver (may be null) will be called on aThreadListener (the
    // calling thread when null); 10001 when the lookup could not be queued. aRecord is null unless 0.
    int AsyncResolve(CRtDnsRecord*& aRecord, CRtString const& aHostName, IRtObserver* aObserver = nullptr,
                     int aBypassCache = 0, CRtThread* aThreadListener = nullptr);
    // Looks the name up on the calling thread unless it is cached resolved: 0 with aRecord (a reference
    // added), or 20007.
    int SyncResolve(CRtDnsRecord*& aRecord, CRtString const& aHostName, int aBypassCache = 0);
    // Removes the observer's registration: 0, or 10011 when it had none. Call it on the listener
    // thread to be sure no callback follows.
    int CancelResolve(IRtObserver* aObserver);
    // Looks the name up again in the background: 10010, or 10001 when that cannot be queued.
    int RefreshHost(CRtString const& aHostName);
    // SyncResolve of the local host name.
    int GetLocalIps(CRtDnsRecord*& aRecord);
    // Stops the worker and drops observers, pending lookups and the cache.
    void Shutdown();

    // The worker's run (posted to the worker thread).
    int OnEventFire() override;
    // The manager is no heap event.
    void OnDestorySelf() override {}
    // The purge of old cache entries (on the network thread).
    void OnTimer(CRtTimerWrapper* aId) override;

    // One registration of an observer for a host name; posted as a copy carrying the result.
    class CObserverAndListener : public IRtEvent {
    public:
        CObserverAndListener(CRtDnsManager* aManager, IRtObserver* aObserver, CRtThread* aThreadListener,
                             int aResult, CRtString const& aHostName);
        ~CObserverAndListener() override = default;

        // On the listener thread: calls the observer if it is still registered.
        int OnEventFire() override;

        CRtDnsManager* m_pManager;
        IRtObserver* m_pObserver;
        CRtThread* m_pThreadListener;
        int m_nResult;
        CRtString m_strHostName;
    };

    CRtDnsManager(CRtDnsManager const&) = delete;
    CRtDnsManager& operator=(CRtDnsManager const&) = delete;

private:
    friend class CRtSingletonT<CRtDnsManager>;

    typedef std::map<CRtString, CRtAutoPtr<CRtDnsRecord> > CacheRecordsType;
    typedef std::list<CRtAutoPtr<CRtDnsRecord> > PendingRecordsType;
    typedef std::vector<CObserverAndListener> ObserversType;

    CRtDnsManager();
    ~CRtDnsManager() override;

    int FindInCache_l(CRtDnsRecord*& aRecord, CRtString const& aHostName);
    int BeginResolve_l(CRtDnsRecord* aRecord);
    int SpawnDnsThread_l();
    // Releases the mutex while the resolver runs.
    int DoGetHostByName_l(CRtDnsRecord* aRecord);
    // Stamps the outcome and caches the record.
    void Finish_l(CRtDnsRecord* aRecord, int aError);
    void Resolved_l(CRtDnsRecord* aRecord, int aError);
    // Releases the mutex while observers are called or their calls posted.
    void DoCallback_l(int aResult, CRtString const& aHostName);
    int TryAddObserver_l(IRtObserver* aObserver, CRtThread* aThreadListener, CRtString const& aHostName);
    // Removes the first registration of aObserver (for aHostName when given); false when none.
    bool RemoveObserver_l(IRtObserver* aObserver, CRtString const* aHostName);
    // The callback path's claim on a registration: true when it was still there (and is now gone).
    bool TakeRegistration(IRtObserver* aObserver, CRtString const& aHostName);
    // The first pending record of the name; with aIdleOnly, one no thread is looking up yet.
    PendingRecordsType::iterator FindPending_l(CRtString const& aHostName, bool aIdleOnly);
    // The first pending record no thread is looking up yet, or null.
    CRtDnsRecord* NextIdlePending_l();

    // The purge timer lives on the network thread, whichever thread made the manager.
    void SchedulePurgeTimer();
    void SchedulePurgeTimer_n();
    void CancelPurgeTimer();
    void CancelPurgeTimer_n();

    CacheRecordsType m_CacheRecords;
    PendingRecordsType m_PendingRecords;
    ObserversType m_Observers;
    CRtMutexThread m_Mutex;
    CRtThread* m_pThreadDNS;
    CRtThread* m_pThreadNetwork;
    CRtTimerWrapper m_TimerExpired;
};
