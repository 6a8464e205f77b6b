// Event queues of the thread loops (mutex-guarded for the reactor, condition variable for task
// threads) and CRtEventSync, which carries a SendEvent across threads.
#pragma once

#include <pthread.h>

#include <atomic>
#include <deque>
#include <list>

#include "RtConditionVariable.h"
#include "RtEvent.h"
#include "RtMutex.h"

// Strictly first in, first out; the priority is accepted and ignored. No locking here: the
// subclasses guard the list, and popping and processing happen on the owner thread only.
class CRtEventQueueBase : public IRtEventQueue {
public:
    CRtEventQueueBase();
    ~CRtEventQueueBase() override;
    CRtEventQueueBase(CRtEventQueueBase const&) = delete;
    CRtEventQueueBase& operator=(CRtEventQueueBase const&) = delete;

    int PostEvent(IRtEvent* aEvent, EPriority aPriority = EPRIORITY_NORMAL) override;
    // Runs at once on the owner thread; otherwise blocks until the owner has run or discarded it.
    int SendEvent(IRtEvent* aEvent) override;
    unsigned GetPendingEventsCount() override;

    // 10011 when empty; otherwise moves up to aMaxCount events to the end of aEvents.
    int PopPendingEvents(std::list<IRtEvent*>& aEvents, unsigned aMaxCount = ~0U,
                         unsigned* aRemain = nullptr);
    int PopOnePendingEvent(IRtEvent*& aEvent, unsigned* aRemain = nullptr);
    static int ProcessEvents(std::list<IRtEvent*> const& aEvents);
    static int ProcessOneEvent(IRtEvent* aEvent);
    // Destroys every queued event unrun.
    virtual int DestoryPendingEvents();

    void Reset2CurrentThreadId() { m_Tid = ::pthread_self(); }
    pthread_t GetOwnerThreadId() const { return m_Tid; }
    // From now on every post and send is refused with 10002.
    void SetStopped() { m_bIsStopped = true; }
    bool IsStopped() const { return m_bIsStopped; }

protected:
    // The operations above under a subclass's lock; a refused event is destroyed after unlocking.
    template <class LockType>
    int PostLocked_i(IRtEvent* aEvent, LockType& aLock, unsigned* aOldSize);
    template <class LockType>
    unsigned GetPendingEventsCountLocked_i(LockType& aLock);
    template <class LockType>
    int DestoryPendingEventsLocked_i(LockType& aLock);

    // A deque, not a list: a post allocates nothing in the common case, and the consumer's list
    // nodes are made and freed on its own thread.
    std::deque<IRtEvent*> m_Events;
    unsigned m_dwSize;
    pthread_t m_Tid;
    std::atomic<bool> m_bIsStopped;
};

// The reactor's queue: every operation that touches the list takes the mutex.
class CRtEventQueueUsingMutex : public CRtEventQueueBase {
public:
    int PostEvent(IRtEvent* aEvent, EPriority aPriority = EPRIORITY_NORMAL) override;
    // Also reports the number of events queued before this post (the reactor wakes on 0).
    int PostEventWithOldSize(IRtEvent* aEvent, EPriority aPriority, unsigned* aOldSize);
    unsigned GetPendingEventsCount() override;
    int PopPendingEventsWithoutWait(std::list<IRtEvent*>& aEvents, unsigned aMaxCount, unsigned* aRemain);
    int DestoryPendingEvents() override;

protected:
    CRtMutexThread m_Mutex;
};

// The task threads' queue: the owner sleeps on the condition variable while the queue is empty.
class CRtEventQueueUsingConditionVariable : public CRtEventQueueBase {
public:
    CRtEventQueueUsingConditionVariable();

    int PostEvent(IRtEvent* aEvent, EPriority aPriority = EPRIORITY_NORMAL) override;
    unsigned GetPendingEventsCount() override;
    // Waits while empty (no limit for a null time, else that relative time), then pops up to aMaxCount;
    // 10011 when nothing was queued.
    int PopOrWaitPendingEvents(std::list<IRtEvent*>& aEvents, CRtTimeValue* aTimeout, unsigned aMaxCount);
    int DestoryPendingEvents() override;

private:
    CRtMutexThread m_Mutex;
    CRtConditionVariableThread m_Condition;
};

// One send across threads. The owner thread visits it first to run and destroy the sent event and
// then signals the sender as its last touch. When the event ran, the sender posts the sync back so
// the owner thread deletes it on a second visit; when it was discarded unrun, the sender (released
// with 10002) deletes it itself and never touches the queue again.
class CRtEventSync : public IRtEvent {
public:
    CRtEventSync(IRtEvent* aEventPost, CRtEventQueueBase* aEventQueue);

    int OnEventFire() override;
    void OnDestorySelf() override;
    // The sender's side: waits for the owner, then re-posts or deletes this object.
    int WaitResultAndDeleteThis();

protected:
    ~CRtEventSync() override;

private:
    IRtEvent* m_pEventPost;
    int m_Result;
    CRtEventQueueBase* m_pEventQueue;
    // Set by the first visit of OnDestorySelf; the next one deletes.
    bool m_bHasDestoryed;
    // Whether the sent event ran; read by the sender after the signal.
    bool m_bHasFired;
    CRtEventThread m_SendEvent;
};
