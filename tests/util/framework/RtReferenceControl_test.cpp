/*
 * Checks intrusive reference counting, an atomic counter and the smart pointer that works on
 * counted objects. A new object starts at zero references and belongs to nobody until AddReference
 * or a CRtAutoPtr takes it; the release from one to zero destroys it. Test objects report their
 * destruction through an outside int, which can still be read once they are gone. The basic count
 * tests run with both lock types, the threaded ones with CRtMutexThread only.
 */
#include "RtReferenceControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "RtAutoPtr.h"

namespace {

template <class LockType>
class CCounted : public CRtReferenceControlT<LockType> {
public:
    explicit CCounted(int* aDestroyed) : m_pDestroyed(aDestroyed) {}
    ~CCounted() override { ++*m_pDestroyed; }

private:
    int* m_pDestroyed;
};

template <class LockType>
class ReferenceControlTest : public ::testing::Test {};

// TypeParam takes each of these in turn, so both locks must give the same counts.
typedef ::testing::Types<CRtMutexThread, CRtMutexNullSingleThread> LockTypes;
TYPED_TEST_SUITE(ReferenceControlTest, LockTypes);

TYPED_TEST(ReferenceControlTest, DestroyedExactlyOnceOnLastRelease) {
    int destroyed = 0;
    auto* pObject = new CCounted<TypeParam>(&destroyed);
    EXPECT_EQ(0u, pObject->GetReference());
    EXPECT_EQ(1u, pObject->AddReference());
    EXPECT_EQ(2u, pObject->AddReference());
    EXPECT_EQ(1u, pObject->ReleaseReference());
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(0u, pObject->ReleaseReference());
    EXPECT_EQ(1, destroyed);
}

TYPED_TEST(ReferenceControlTest, ReleaseAtZeroIsRefused) {
    int destroyed = 0;
    // Lives on the stack, so a release at zero must neither destroy it nor wrap the unsigned
    // count.
    CCounted<TypeParam> object(&destroyed);
    EXPECT_EQ(0u, object.ReleaseReference());
    EXPECT_EQ(0u, object.GetReference());
    EXPECT_EQ(0, destroyed);
}

// The destroy hook runs after the shared lock is released: it may take the lock itself.
class CLockProbe : public CRtReferenceControlT<CRtMutexThread> {
public:
    bool m_bLockFreeInHook = false;

protected:
    // Does not call the base, so the last release leaves the probe alive on the stack and its flag
    // readable.
    void OnReferenceDestory() override {
        CRtMutexThread& mutex = RtGetReferenceControlMutex();
        m_bLockFreeInHook = RT_SUCCEEDED(mutex.TryLock());
        if (m_bLockFreeInHook) mutex.UnLock();
    }
};

TEST(ReferenceControlThreadSafe, DestroyHookRunsOutsideTheLock) {
    CLockProbe probe;
    probe.AddReference();
    probe.ReleaseReference();
    EXPECT_TRUE(probe.m_bLockFreeInHook);
}

TEST(ReferenceControlThreadSafe, ConcurrentAddAndReleaseKeepTheCount) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    int destroyed = 0;
    auto* pObject = new CCounted<CRtMutexThread>(&destroyed);
    // The test's own reference keeps the count between 1 and 5 while four threads add and release,
    // so no release in a thread can be the last.
    pObject->AddReference();

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([pObject] {
            for (int n = 0; n < kRounds; ++n) {
                pObject->AddReference();
                pObject->ReleaseReference();
            }
        });
    }
    for (auto& t : threads) t.join();

    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(1u, pObject->GetReference());
    pObject->ReleaseReference();
    EXPECT_EQ(1, destroyed);
}

TEST(AtomicOperation, ConcurrentIncrementsGiveDistinctValues) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 10000;
    CRtAtomicOperationT<CRtMutexThread> counter;
    std::vector<std::vector<long>> seen(kThreads);

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&counter, &seen, i] {
            // Each thread fills only its own vector, so the counter is the only thing they contend
            // for.
            for (int n = 0; n < kRounds; ++n) seen[i].push_back(++counter);
        });
    }
    for (auto& t : threads) t.join();

    std::vector<long> all;
    for (auto& values : seen) all.insert(all.end(), values.begin(), values.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(size_t(kThreads * kRounds), all.size());
    // After sorting, the values must be exactly 1 to 40000. A lost update would show up as a
    // duplicate.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(long(i + 1), all[i]);
    EXPECT_EQ(long(kThreads * kRounds), counter.GetValue());
}

typedef CCounted<CRtMutexNullSingleThread> CPlain;

TEST(AutoPtr, HoldsOneReferencePerPointer) {
    int destroyed = 0;
    auto* pObject = new CPlain(&destroyed);
    {
        // Construction from a raw pointer adds a reference, taking the count from 0 to 1.
        CRtAutoPtr<CPlain> first(pObject);
        EXPECT_EQ(1u, pObject->GetReference());
        CRtAutoPtr<CPlain> second(first);
        EXPECT_EQ(2u, pObject->GetReference());
        CRtAutoPtr<CPlain> third;
        EXPECT_FALSE(third);
        third = second;
        EXPECT_EQ(3u, pObject->GetReference());
        EXPECT_TRUE(third == pObject);
        EXPECT_EQ(pObject, &*third);
    }
    // The three holders left the scope one by one, and only the last release destroyed the object.
    EXPECT_EQ(1, destroyed);
}

TEST(AutoPtr, AssigningTheHeldObjectChangesNothing) {
    int destroyed = 0;
    CRtAutoPtr<CPlain> holder(new CPlain(&destroyed));
    CRtAutoPtr<CPlain>& alias = holder;
    // Self-assignment through the alias: releasing before adding would drop the count from 1 to 0
    // and destroy the object.
    holder = alias;
    EXPECT_EQ(1u, holder->GetReference());
    // The same hazard through a raw pointer, where comparing the addresses of the two holders
    // would not help.
    holder = holder.Get();
    EXPECT_EQ(1u, holder->GetReference());
    EXPECT_EQ(0, destroyed);
}

// Replacing a node by the child it owns: releasing the old node first would free the child before it
// gains the new reference.
class CNode : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    explicit CNode(int* aDestroyed) : m_pDestroyed(aDestroyed) {}
    ~CNode() override { ++*m_pDestroyed; }
    CRtAutoPtr<CNode> m_pNext;

private:
    int* m_pDestroyed;
};

TEST(AutoPtr, ReplacingAnObjectByTheChildItOwns) {
    int destroyed = 0;
    CRtAutoPtr<CNode> head(new CNode(&destroyed));
    head->m_pNext = new CNode(&destroyed);
    // The child goes from 1 to 2 when head takes it, then back to 1 when the old node dies and its
    // m_pNext lets go.
    head = head->m_pNext.Get();
    EXPECT_EQ(1, destroyed);
    ASSERT_TRUE(head);
    EXPECT_EQ(1u, head->GetReference());
}

// Hands out the object with one reference already added, which the caller then owns.
int MakeObject(int* aDestroyed, CPlain** aOut) {
    *aOut = new CPlain(aDestroyed);
    (*aOut)->AddReference();
    return RT_OK;
}

TEST(AutoPtr, ParaOutReleasesTheOldObjectAndTakesTheNewReference) {
    int oldDestroyed = 0;
    int newDestroyed = 0;
    CRtAutoPtr<CPlain> holder(new CPlain(&oldDestroyed));
    // The holder adopts the reference made by MakeObject without adding another, so the count is 1
    // and not 2.
    ASSERT_EQ(RT_OK, MakeObject(&newDestroyed, holder.ParaOut()));
    EXPECT_EQ(1, oldDestroyed);
    ASSERT_TRUE(holder);
    EXPECT_EQ(1u, holder->GetReference());
    holder = nullptr;
    EXPECT_EQ(1, newDestroyed);
}

}  // namespace
