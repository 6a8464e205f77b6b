/*
 * Checks bound calls: an object, a member function and its arguments packed into a heap event that
 * a queue can run later. The target records what it was called with, so a test can change or free
 * the originals after binding and then see what was copied and what was merely pointed at. A
 * functor is either handed to event processing, which fires and destroys it, or fired and
 * destroyed by hand when the state in between matters. It must be destroyed exactly once.
 */
#include "RtFunctor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "RtEventQueue.h"
#include "RtReferenceControl.h"

namespace {

class CTarget {
public:
    void Take(CRtString const& aText, int aNumber, int* aPointer) {
        m_Text = aText;
        m_Number = aNumber;
        m_pPointer = aPointer;
    }
    int Compute(int aIn, int& aOut, int* aOutPointer) {
        aOut = aIn * 2;
        *aOutPointer = aIn * 3;
        // Not zero, so that a test can tell this value from the 0 that firing reports.
        return 99;
    }
    void Nothing() { ++m_Calls; }
    void Read(CRtMessageBlock* aBlock) {
        m_Text = aBlock->FlattenChained();
        // Points at the block held by the functor, so it dangles once the functor is destroyed.
        // Use it only before that.
        m_pBlock = aBlock;
    }
    void ReadRef(CRtMessageBlock& aBlock) { m_Text = aBlock.FlattenChained(); }
    void Five(int a, int b, int c, int d, int e) { m_Text = Digits({a, b, c, d, e}); }
    void Seven(int a, int b, int c, int d, int e, int f, int g) { m_Text = Digits({a, b, c, d, e, f, g}); }
    void Eleven(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k) {
        m_Text = Digits({a, b, c, d, e, f, g, h, i, j, k});
    }
    int Peek(int* aOut) const {
        *aOut = m_Number;
        return 5;
    }

    // Turns each number into one character, so numbers must be 0 to 9. That is why the call with
    // eleven arguments goes on with 0 and 1 after 9.
    static CRtString Digits(std::initializer_list<int> aDigits) {
        CRtString s;
        for (int d : aDigits) s += static_cast<char>('0' + d);
        return s;
    }

    CRtString m_Text;
    int m_Number = 0;
    int* m_pPointer = nullptr;
    int m_Calls = 0;
    CRtMessageBlock* m_pBlock = nullptr;
};

// Sets a flag outside the object on destruction, so a test can check for deletion without touching
// freed memory. The count uses the null mutex, so keep the object on one thread.
class CCountedTarget : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    explicit CCountedTarget(bool& aDeleted) : m_bDeleted(aDeleted) {}
    ~CCountedTarget() override { m_bDeleted = true; }
    void Touch() { ++m_Calls; }
    int m_Calls = 0;

private:
    bool& m_bDeleted;
};

void RunAndDestroy(Function::Functor* aFunctor) {
    EXPECT_EQ(RT_OK, CRtEventQueueBase::ProcessOneEvent(aFunctor));
}

}  // namespace

TEST(RtFunctor, BoundCallKeepsCopiesOfStringsAndScalarsAndTheCallersPointers) {
    CTarget target;
    char text[] = "hello";
    int number = 7;
    int pointee = 0;
    Function::Functor* pFunctor = Bind::bind(&target, &CTarget::Take, text, number, &pointee);
    // The new text has the same length and fits the array. Had the functor kept only the pointer,
    // the target would see "HELLO".
    std::strcpy(text, "HELLO");
    number = 8;
    // Binding alone must not call the target.
    EXPECT_EQ(0, target.m_Number);
    RunAndDestroy(pFunctor);
    EXPECT_EQ("hello", target.m_Text);
    EXPECT_EQ(7, target.m_Number);
    EXPECT_EQ(&pointee, target.m_pPointer);
}

TEST(RtFunctor, EveryArityUsedCallsWithTheArgumentsInOrder) {
    CTarget target;
    RunAndDestroy(Bind::bind(&target, &CTarget::Nothing));
    EXPECT_EQ(1, target.m_Calls);
    RunAndDestroy(Bind::bind(&target, &CTarget::Five, 1, 2, 3, 4, 5));
    EXPECT_EQ("12345", target.m_Text);
    RunAndDestroy(Bind::bind(&target, &CTarget::Seven, 7, 6, 5, 4, 3, 2, 1));
    EXPECT_EQ("7654321", target.m_Text);
    RunAndDestroy(Bind::bind(&target, &CTarget::Eleven, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1));
    EXPECT_EQ("12345678901", target.m_Text);
}

TEST(RtFunctor, NumberedNamesNameTheBoundCallTypes) {
    CTarget target;
    // Spells out the template arguments that Bind::bind deduces elsewhere.
    Function::Functor* pFunctor =
        new Function::MemFunctor5<CTarget*, void (CTarget::*)(int, int, int, int, int), int, int, int, int,
                                  int>(&target, &CTarget::Five, 5, 4, 3, 2, 1);
    RunAndDestroy(pFunctor);
    EXPECT_EQ("54321", target.m_Text);
}

TEST(RtFunctor, FireReturnsZeroAndOutArgumentsCarryTheResult) {
    CTarget target;
    int out = 0;
    int outPointer = 0;
    // The reference and the pointer lead back to these locals, which must live until the call has
    // run. An input of 21 gives 21 * 2 = 42 and 21 * 3 = 63.
    Function::Functor* pFunctor = Bind::bind(&target, &CTarget::Compute, 21, out, &outPointer);
    EXPECT_EQ(0, pFunctor->OnEventFire());
    pFunctor->OnDestorySelf();
    EXPECT_EQ(42, out);
    EXPECT_EQ(63, outPointer);

    target.m_Number = 11;
    int peeked = 0;
    pFunctor = Bind::bind(&target, &CTarget::Peek, &peeked);
    EXPECT_EQ(0, pFunctor->OnEventFire());
    pFunctor->OnDestorySelf();
    EXPECT_EQ(11, peeked);
}

TEST(RtFunctor, SendingABoundCallToAnotherThreadReturnsZero) {
    CRtEventQueueUsingConditionVariable queue;
    std::promise<void> started;
    bool quit = false;
    std::thread owner([&] {
        // Claims the queue before the signal, so that the send below really crosses threads.
        queue.Reset2CurrentThreadId();
        started.set_value();
        while (!quit) {
            std::list<IRtEvent*> events;
            queue.PopOrWaitPendingEvents(events, nullptr, 5);
            CRtEventQueueBase::ProcessEvents(events);
        }
    });
    started.get_future().wait();

    CTarget target;
    int out = 0;
    int outPointer = 0;
    // The send returns after the call has run on the owner, so both results can be read at once: 5
    // gives 10 and 15.
    EXPECT_EQ(0, queue.SendEvent(Bind::bind(&target, &CTarget::Compute, 5, out, &outPointer)));
    EXPECT_EQ(10, out);
    EXPECT_EQ(15, outPointer);

    struct CQuit {
        void Set(bool* aQuit) { *aQuit = true; }
    } quitter;
    // The flag is set on the owner thread, which is also its reader. Both quitter and quit have to
    // outlive the join.
    queue.PostEvent(Bind::bind(&quitter, &CQuit::Set, &quit));
    owner.join();
}

TEST(RtFunctor, MessageBlockIsDuplicatedSoTheCallerMayFreeItsOwn) {
    // These counters are shared by the whole process, so the test compares differences, not
    // absolute values.
    int const created = CRtMessageBlock::s_block_createcount;
    int const destroyed = CRtMessageBlock::s_block_destoycount;
    CTarget target;
    Function::Functor* pFunctor;
    Function::Functor* pByRef;
    {
        char data[] = "payload";
        // sizeof(data) - 1 is 7, the payload without its terminating zero.
        CRtMessageBlock block(sizeof(data) - 1, data, 0, sizeof(data) - 1);
        pFunctor = Bind::bind(&target, &CTarget::Read, CRtBindMessageBlockWrapper(&block));
        pByRef = Bind::bind(&target, &CTarget::ReadRef, CRtBindMessageBlockWrapper(&block));
        // If the functors shared the caller's bytes, they would now read "xxxxxxx".
        std::memset(data, 'x', sizeof(data) - 1);
    }
    RunAndDestroy(pByRef);
    EXPECT_EQ("payload", target.m_Text);
    // Fired by hand, so that the block pointer is checked while the functor still holds its copy.
    pFunctor->OnEventFire();
    EXPECT_EQ("payload", target.m_Text);
    EXPECT_NE(nullptr, target.m_pBlock);
    pFunctor->OnDestorySelf();
    // The caller's block and one copy per functor, every one of them freed.
    EXPECT_EQ(3, CRtMessageBlock::s_block_createcount - created);
    EXPECT_EQ(3, CRtMessageBlock::s_block_destoycount - destroyed);
}

TEST(RtFunctor, NullMessageBlockStaysNull) {
    CRtBindMessageBlockWrapper wrapper(nullptr);
    CRtBindMessageBlockWrapper copy(wrapper);
    EXPECT_EQ(nullptr, wrapper.Get());
    EXPECT_EQ(nullptr, copy.Get());
}

TEST(RtFunctor, AutoPtrTargetIsHeldUntilTheFunctorIsDestroyed) {
    bool deleted = false;
    CCountedTarget* pTarget = new CCountedTarget(deleted);
    pTarget->AddReference();
    Function::Functor* pFunctor =
        Bind::bind(CRtBindAutoPtrWrapper<CCountedTarget>(pTarget), &CCountedTarget::Touch);
    // One reference is the test's and one the functor's. Exactly 2 also shows that the temporary
    // wrapper has given back its own.
    EXPECT_EQ(2u, pTarget->GetReference());
    // From here on only the functor keeps the target alive, and pTarget may be used until the
    // functor is destroyed.
    pTarget->ReleaseReference();
    EXPECT_FALSE(deleted);
    pFunctor->OnEventFire();
    EXPECT_EQ(1, pTarget->m_Calls);
    EXPECT_FALSE(deleted);
    pFunctor->OnDestorySelf();
    EXPECT_TRUE(deleted);
}
