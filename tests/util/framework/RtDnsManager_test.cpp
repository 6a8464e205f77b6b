#include "RtDnsManager.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "RtConditionVariable.h"
#include "RtDefines.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"

// Counts the lookups of each name on their way to the system resolver, and makes the resolver
// refuse small buffers for the names asked to.
namespace {

std::mutex g_lookupMutex;
std::map<std::string, int> g_lookups;
std::set<std::string> g_needLargeBuffer;
size_t const kLargeBuffer = 4096;

int LookupsOf(std::string const& aName) {
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    return g_lookups[aName];
}

}  // namespace

extern "C" int gethostbyname_r(char const* aName, hostent* aResultBuf, char* aBuf, size_t aBufLen,
                               hostent** aResult, int* aHErrno) {
    typedef int (*RealType)(char const*, hostent*, char*, size_t, hostent**, int*);
    static RealType const s_real = reinterpret_cast<RealType>(::dlsym(RTLD_NEXT, "gethostbyname_r"));
    {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        ++g_lookups[aName];
        if (aBufLen < kLargeBuffer && g_needLargeBuffer.count(aName)) {
            *aResult = nullptr;
            *aHErrno = NETDB_INTERNAL;
            return ERANGE;
        }
    }
    return s_real(aName, aResultBuf, aBuf, aBufLen, aResult, aHErrno);
}

namespace {

unsigned int const kLoopback = htonl(INADDR_LOOPBACK);

// Remembers each call: topic, result and the registered thread it ran on.
class CRecordingObserver : public IRtObserver {
public:
    void OnObserve(char const* aTopic, void* aData) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back({aTopic, *static_cast<int*>(aData),
                           CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_CURRENT)});
        m_called.notify_all();
    }

    struct CCall {
        std::string m_topic;
        int m_result;
        CRtThread* m_thread;
    };

    // Waits for the first call; a bound only against a test that would hang.
    CCall WaitCall() {
        std::unique_lock<std::mutex> lock(m_mutex);
        bool called = m_called.wait_for(lock, std::chrono::seconds(30), [this] { return !m_calls.empty(); });
        EXPECT_TRUE(called) << "observer not called";
        return called ? m_calls.front() : CCall{"", -1, nullptr};
    }

    size_t Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_called;
    std::vector<CCall> m_calls;
};

// Holds a thread inside one event until opened, so that what is posted after it waits.
class CGate {
public:
    // Returns once the thread is held.
    explicit CGate(IRtEventQueue* aQueue) : m_state(std::make_shared<CState>()) {
        std::shared_ptr<CState> state = m_state;
        aQueue->PostEvent(new rttest::CCallEvent([state] {
            state->m_entered.Signal();
            state->m_release.Wait();
        }));
        m_state->m_entered.Wait();
    }
    ~CGate() { Open(); }
    void Open() { m_state->m_release.Signal(); }

private:
    struct CState {
        CRtEventThread m_entered{1};
        CRtEventThread m_release{1};
    };
    std::shared_ptr<CState> m_state;
};

// A fresh manager (one process per test) under a fake clock, its worker started, two listener threads.
class RtDnsManagerTest : public ::testing::Test {
protected:
    RtDnsManagerTest() : m_manager(CRtDnsManager::Instance()) {}

    void SetUp() override {
        // Numeric names resolve without asking any server.
        ASSERT_EQ(RT_ERROR_PENDING, m_manager->RefreshHost("127.0.0.1"));
        m_worker = FindWorker();
        ASSERT_NE(nullptr, m_worker);
        for (CRtThread*& listener : m_listeners) {
            ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(listener));
        }
    }

    // The DNS worker is the user thread without timer queue.
    static CRtThread* FindWorker() {
        CRtThreadManager* threads = CRtThreadManager::Instance();
        for (int type = CRtThreadManager::TT_USER_DEFINE_BASE + 1;
             type < CRtThreadManager::TT_USER_DEFINE_BASE + 10; ++type) {
            CRtThread* thread = threads->GetThread(type);
            if (thread && !thread->GetTimerQueue()) return thread;
        }
        return nullptr;
    }

    int Async(CRtString const& aName, IRtObserver* aObserver, CRtThread* aListener, int aBypass = 0) {
        CRtDnsRecord* record = nullptr;
        int rv = m_manager->AsyncResolve(record, aName, aObserver, aBypass, aListener);
        EXPECT_EQ(rv == RT_OK, record != nullptr);
        if (record) record->ReleaseReference();
        return rv;
    }

    // The first address of a cached resolved name, 0 when the cache has none.
    unsigned int CachedAddress(CRtString const& aName) {
        CRtDnsRecord* record = nullptr;
        if (m_manager->AsyncResolve(record, aName, nullptr, 0, m_listeners[0]) != RT_OK) return 0;
        unsigned int address = *record->begin();
        record->ReleaseReference();
        return address;
    }

    // Runs the thread's queue up to now: what was posted to it before has run.
    static void Flush(CRtThread* aThread) {
        rttest::RunOn(aThread->GetEventQueue(), [] {});
    }

    // Two passes of the network loop: the second begins with a timer check at the clock's time.
    static void RunNetworkTimers() {
        IRtEventQueue* network =
            CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK);
        rttest::RunOn(network, [] {});
        rttest::RunOn(network, [] {});
    }

    rttest::CFakeClock m_clock;
    CRtDnsManager* m_manager;
    CRtThread* m_worker = nullptr;
    CRtThread* m_listeners[2] = {nullptr, nullptr};
    CRecordingObserver m_observers[2];
};

TEST(RtDnsRecordTest, RecordNotResolvedYieldsNoAddress) {
    CRtDnsRecord* record = new CRtDnsRecord("example.invalid");
    record->AddReference();
    EXPECT_EQ(CRtDnsRecord::RSV_IDLE, record->GetState());
    EXPECT_TRUE(record->begin() == record->end());
    EXPECT_EQ(0xFFFFFFFFu, *record->begin());
    record->ReleaseReference();
}

TEST_F(RtDnsManagerTest, ResolvesOnWorkerAndCallsObserverOnItsListenerThread) {
    ASSERT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[0], m_listeners[1]));

    CRecordingObserver::CCall call = m_observers[0].WaitCall();
    EXPECT_EQ("DnsManager", call.m_topic);
    EXPECT_EQ(0, call.m_result);
    EXPECT_EQ(m_listeners[1], call.m_thread);

    CRtDnsRecord* record = nullptr;
    ASSERT_EQ(RT_OK, m_manager->AsyncResolve(record, "localhost", &m_observers[1], 0, m_listeners[0]));
    EXPECT_EQ(CRtDnsRecord::RSV_SUCCESS, record->GetState());
    CRtDnsRecord::iterator it = record->begin();
    ASSERT_TRUE(it != record->end());
    EXPECT_EQ(kLoopback, *it);
    record->ReleaseReference();
    // A cache hit registers nobody.
    EXPECT_EQ(RT_ERROR_NOT_FOUND, m_manager->CancelResolve(&m_observers[1]));
}

TEST_F(RtDnsManagerTest, TwoThreadsWaitingForOneNameShareOneLookup) {
    {
        CGate gate(m_worker->GetEventQueue());
        // No listener given: each is called back on the thread it asked from.
        for (int i = 0; i < 2; ++i) {
            rttest::RunOn(m_listeners[i]->GetEventQueue(), [&, i] {
                EXPECT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[i], nullptr));
            });
        }
    }
    for (int i = 0; i < 2; ++i) {
        CRecordingObserver::CCall call = m_observers[i].WaitCall();
        EXPECT_EQ(0, call.m_result);
        EXPECT_EQ(m_listeners[i], call.m_thread);
    }
    EXPECT_EQ(1, LookupsOf("localhost"));
}

TEST_F(RtDnsManagerTest, EachObserverGetsTheResultOfItsOwnName) {
    {
        CGate gate(m_worker->GetEventQueue());
        ASSERT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[0], m_listeners[0]));
        ASSERT_EQ(RT_ERROR_PENDING, Async("no-such-host.invalid", &m_observers[1], m_listeners[0]));
    }
    EXPECT_EQ(0, m_observers[0].WaitCall().m_result);
    EXPECT_NE(0, m_observers[1].WaitCall().m_result);
    Flush(m_listeners[0]);
    EXPECT_EQ(1u, m_observers[0].Calls());
    EXPECT_EQ(1u, m_observers[1].Calls());
}

TEST_F(RtDnsManagerTest, CachedResultIsReusedUntilThePurgeDropsIt) {
    ASSERT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[0], m_listeners[0]));
    m_observers[0].WaitCall();

    // The purge runs every 3 s from the manager's start and drops what changed more than 3 s ago.
    m_clock.Advance(CRtTimeValue(1, 0));
    RunNetworkTimers();
    EXPECT_EQ(kLoopback, CachedAddress("localhost"));
    m_clock.Advance(CRtTimeValue(2, 0));
    RunNetworkTimers();
    EXPECT_EQ(kLoopback, CachedAddress("localhost"));
    EXPECT_EQ(1, LookupsOf("localhost"));

    m_clock.Advance(CRtTimeValue(3, 0));
    RunNetworkTimers();
    EXPECT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[1], m_listeners[0]));
    EXPECT_EQ(0, m_observers[1].WaitCall().m_result);
    EXPECT_EQ(2, LookupsOf("localhost"));
}

TEST_F(RtDnsManagerTest, CancelledObserverIsNotCalled) {
    CRecordingObserver stranger;
    EXPECT_EQ(RT_ERROR_NOT_FOUND, m_manager->CancelResolve(&stranger));

    // Cancelled while the name waits for the worker. A second registration is refused, so one
    // cancel removes the observer.
    {
        CGate gate(m_worker->GetEventQueue());
        ASSERT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[0], m_listeners[0]));
        ASSERT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[0], m_listeners[0]));
        ASSERT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[1], m_listeners[0]));
        EXPECT_EQ(RT_OK, m_manager->CancelResolve(&m_observers[0]));
        EXPECT_EQ(RT_ERROR_NOT_FOUND, m_manager->CancelResolve(&m_observers[0]));
    }
    EXPECT_EQ(0, m_observers[1].WaitCall().m_result);
    Flush(m_listeners[0]);
    EXPECT_EQ(0u, m_observers[0].Calls());

    // Cancelled after the lookup, while its callback waits on the held listener thread.
    CRecordingObserver late, witness;
    {
        CGate gate(m_listeners[0]->GetEventQueue());
        // The worker is held too while both register, so the lookup cannot finish between them
        // and answer the second at once from the cache.
        CGate worker(m_worker->GetEventQueue());
        ASSERT_EQ(RT_ERROR_PENDING, Async("127.0.0.2", &late, m_listeners[0]));
        ASSERT_EQ(RT_ERROR_PENDING, Async("127.0.0.2", &witness, m_listeners[1]));
        worker.Open();
        // Callbacks are handed out in registration order: the late one is queued by now.
        witness.WaitCall();
        EXPECT_EQ(RT_OK, m_manager->CancelResolve(&late));
    }
    Flush(m_listeners[0]);
    EXPECT_EQ(0u, late.Calls());
}

TEST_F(RtDnsManagerTest, FailedNameIsReportedAndLookedUpAgain) {
    CRtString const name("no-such-host.invalid");
    ASSERT_EQ(RT_ERROR_PENDING, Async(name, &m_observers[0], m_listeners[0]));
    EXPECT_NE(0, m_observers[0].WaitCall().m_result);

    // The cached failure does not answer a new request.
    ASSERT_EQ(RT_ERROR_PENDING, Async(name, &m_observers[1], m_listeners[0]));
    EXPECT_NE(0, m_observers[1].WaitCall().m_result);
    EXPECT_EQ(2, LookupsOf(name));

    CRtDnsRecord* record = reinterpret_cast<CRtDnsRecord*>(1);
    EXPECT_EQ(RT_ERROR_NETWORK_DNS_FAILURE, m_manager->SyncResolve(record, name));
    EXPECT_EQ(nullptr, record);
    EXPECT_EQ(3, LookupsOf(name));
}

TEST_F(RtDnsManagerTest, SyncResolveOfPendingNameLooksUpOnceAndStillTellsObservers) {
    CRtDnsRecord* record = nullptr;
    {
        CGate gate(m_worker->GetEventQueue());
        ASSERT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[0], m_listeners[1]));
        ASSERT_EQ(RT_OK, m_manager->SyncResolve(record, "localhost"));
        EXPECT_EQ(0, m_observers[0].WaitCall().m_result);
        EXPECT_EQ(m_listeners[1], m_observers[0].WaitCall().m_thread);
    }
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(kLoopback, *record->begin());
    record->ReleaseReference();

    // The worker finds nothing left to look up.
    Flush(m_worker);
    EXPECT_EQ(1, LookupsOf("localhost"));
    EXPECT_EQ(1u, m_observers[0].Calls());
}

TEST_F(RtDnsManagerTest, LookupRetriesWithLargerBufferWhenResolverAsks) {
    {
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        g_needLargeBuffer.insert("localhost");
    }
    CRtDnsRecord* record = nullptr;
    ASSERT_EQ(RT_OK, m_manager->SyncResolve(record, "localhost"));
    EXPECT_EQ(kLoopback, *record->begin());
    record->ReleaseReference();
    EXPECT_GT(LookupsOf("localhost"), 1);
}

TEST_F(RtDnsManagerTest, RefreshLooksUpAgainWithoutDisturbingHeldRecord) {
    CRtDnsRecord* held = nullptr;
    ASSERT_EQ(RT_OK, m_manager->SyncResolve(held, "localhost"));
    {
        CGate gate(m_worker->GetEventQueue());
        EXPECT_EQ(RT_ERROR_PENDING, m_manager->RefreshHost("localhost"));
        // The cache no longer answers: the request joins the refresh.
        EXPECT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[0], m_listeners[0]));
        EXPECT_EQ(CRtDnsRecord::RSV_SUCCESS, held->GetState());
        EXPECT_EQ(kLoopback, *held->begin());
    }
    EXPECT_EQ(0, m_observers[0].WaitCall().m_result);
    EXPECT_EQ(2, LookupsOf("localhost"));
    EXPECT_EQ(kLoopback, *held->begin());
    held->ReleaseReference();
}

TEST_F(RtDnsManagerTest, ShutdownDropsWaitersAndNextRequestStartsNewWorker) {
    {
        CGate gate(m_worker->GetEventQueue());
        ASSERT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[0], m_listeners[0]));
        m_manager->Shutdown();
    }
    EXPECT_EQ(0u, CachedAddress("127.0.0.1"));

    ASSERT_EQ(RT_ERROR_PENDING, Async("localhost", &m_observers[1], m_listeners[0]));
    EXPECT_EQ(0, m_observers[1].WaitCall().m_result);
    Flush(m_listeners[0]);
    EXPECT_EQ(0u, m_observers[0].Calls());
    EXPECT_EQ(1, LookupsOf("localhost"));
}

TEST_F(RtDnsManagerTest, LocalIpsAreThoseOfTheHostName) {
    char hostName[512] = {};
    ASSERT_EQ(0, ::gethostname(hostName, sizeof(hostName) - 1));
    CRtDnsRecord* record = nullptr;
    int rv = m_manager->GetLocalIps(record);
    if (rv == RT_ERROR_NETWORK_DNS_FAILURE) GTEST_SKIP() << "the host name does not resolve here";
    ASSERT_EQ(RT_OK, rv);
    EXPECT_EQ(hostName, record->GetHostName());
    EXPECT_TRUE(record->begin() != record->end());
    record->ReleaseReference();
}

}  // namespace
