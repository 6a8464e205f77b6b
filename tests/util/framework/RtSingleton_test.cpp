/*
 * Exercises creation and cleanup of singletons with small services that log their own destruction.
 * Their destructors add a name to g_Destroyed, and the tests compare that log with the order
 * expected from CleanupAll. A second template with an atomic counter serves to race first calls
 * from several threads.
 */
#include "RtSingleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RtThreadManager.h"

namespace {

std::vector<std::string> g_Destroyed;

template <char Name>
class CService {
public:
    // Each Name makes a distinct class, so this counter and the singleton belong to one letter
    // only.
    static int s_nCreated;
    char GetName() const { return Name; }

private:
    friend class CRtSingletonT<CService>;
    CService() { ++s_nCreated; }
    ~CService() { g_Destroyed.push_back(std::string(1, Name)); }
};

template <char Name>
int CService<Name>::s_nCreated = 0;

// Its destruction needs another service that does not exist yet.
class CLateUser {
private:
    friend class CRtSingletonT<CLateUser>;
    CLateUser() = default;
    ~CLateUser() {
        g_Destroyed.push_back("late-user");
        // Creates service L in the middle of the cleanup run. The log entry is written first, so
        // late-user comes before L.
        CRtSingletonT<CService<'L'> >::Instance();
    }
};

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, CRtThreadManager::Instance());
        // The log is a global, so entries from an earlier test in the same process would upset the
        // exact comparisons.
        g_Destroyed.clear();
    }
};

TEST_F(SingletonTest, InstanceCreatesOnceAndCleanupDestroysNewestFirst) {
    auto* pA = CRtSingletonT<CService<'A'> >::Instance();
    CRtSingletonT<CService<'B'> >::Instance();
    CRtSingletonT<CService<'C'> >::Instance();
    EXPECT_EQ(pA, CRtSingletonT<CService<'A'> >::Instance());
    EXPECT_EQ(1, CService<'A'>::s_nCreated);

    CRtCleanUpBase::CleanupAll();
    EXPECT_EQ((std::vector<std::string>{"C", "B", "A"}), g_Destroyed);

    // The holder is forgotten: the next call makes a new service.
    EXPECT_EQ('A', CRtSingletonT<CService<'A'> >::Instance()->GetName());
    EXPECT_EQ(2, CService<'A'>::s_nCreated);
}

TEST_F(SingletonTest, SingletonCreatedDuringCleanupGoesInTheSameRun) {
    CRtSingletonT<CService<'F'> >::Instance();
    CRtSingletonT<CLateUser>::Instance();

    CRtCleanUpBase::CleanupAll();
    // F was created first and goes last; L is newer than F although it appeared during the run.
    EXPECT_EQ((std::vector<std::string>{"late-user", "L", "F"}), g_Destroyed);
    EXPECT_EQ(1, CService<'L'>::s_nCreated);
}

// A service whose creations are counted across threads.
template <int Id>
class CRaced {
public:
    static std::atomic<int> s_nCreated;

private:
    friend class CRtSingletonT<CRaced>;
    CRaced() { ++s_nCreated; }
    ~CRaced() = default;
};

template <int Id>
std::atomic<int> CRaced<Id>::s_nCreated{0};

// Starts all callers together, then each asks for the singleton.
template <int Id>
void RaceInstance(int aThreads) {
    std::mutex mutex;
    std::condition_variable ready;
    int waiting = 0;
    std::vector<CRaced<Id>*> results(aThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < aThreads; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The thread that brings the count to aThreads wakes the others, so the calls to
                // Instance overlap as much as possible.
                if (++waiting == aThreads) ready.notify_all();
                ready.wait(lock, [&] { return waiting == aThreads; });
            }
            // Each thread writes only its own element, so no lock is needed; the joins make the
            // writes visible to the checks.
            results[i] = CRtSingletonT<CRaced<Id> >::Instance();
        });
    }
    for (auto& t : threads) t.join();

    EXPECT_EQ(1, CRaced<Id>::s_nCreated.load()) << "race " << Id;
    for (auto* p : results) EXPECT_EQ(results[0], p) << "race " << Id;
}

// Runs one race per Id, in order. A first call can be raced only while the singleton does not
// exist, so 32 ids give 32 fresh types, each raced by four threads.
template <int... Ids>
void RaceAll(std::integer_sequence<int, Ids...>) {
    (RaceInstance<Ids>(4), ...);
}

TEST_F(SingletonTest, ConcurrentFirstCallsCreateOneObject) {
    RaceAll(std::make_integer_sequence<int, 32>());
}

}  // namespace
