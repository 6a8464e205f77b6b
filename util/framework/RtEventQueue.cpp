/*
 * Queues events first in, first out for one owner thread, which pops them in batches, runs them
 * and destroys them. The base class does the list work without a lock; the two subclasses run the
 * same template helpers under their own mutex, and the condition-variable one also lets its owner
 * sleep while nothing is queued. A non-null event handed to a queue belongs to it from then on,
 * even when the post is refused. A send from another thread wraps the event in a CRtEventSync,
 * which travels through PostEvent like any other event while the sender blocks on it.
 */
#include "RtEventQueue.h"

#include "RtDebug.h"

// The constructing thread counts as the owner until Reset2CurrentThreadId is called on another
// one; SendEvent relies on this to choose between running and posting.
CRtEventQueueBase::CRtEventQueueBase() : m_dwSize(0), m_Tid(::pthread_self()), m_bIsStopped(false) {}

// Virtual dispatch would reach the base version here anyway, because the subclass part is already
// destroyed; the qualified name makes that explicit.
CRtEventQueueBase::~CRtEventQueueBase() {
    // Subclass locks are gone by now and nobody posts any more.
    CRtEventQueueBase::DestoryPendingEvents();
}

template <class LockType>
int CRtEventQueueBase::PostLocked_i(IRtEvent* aEvent, LockType& aLock, unsigned* aOldSize) {
    RT_ASSERTE_RETURN(aEvent, RT_ERROR_INVALID_ARG);
    {
        CRtMutexGuardT<LockType> guard(aLock);
        if (!m_bIsStopped) {
            // Taken before the push, so 0 means the consumer may be asleep on an empty queue. A
            // refused post leaves it unwritten, so callers test the result first.
            if (aOldSize) *aOldSize = m_dwSize;
            m_Events.push_back(aEvent);
            ++m_dwSize;
            return RT_OK;
        }
    }
    RT_ERROR_TRACE("CRtEventQueueBase::PostEvent, has been stopped.");
    aEvent->OnDestorySelf();
    return RT_ERROR_NOT_INITIALIZED;
}

template <class LockType>
unsigned CRtEventQueueBase::GetPendingEventsCountLocked_i(LockType& aLock) {
    CRtMutexGuardT<LockType> guard(aLock);
    return m_dwSize;
}

template <class LockType>
int CRtEventQueueBase::DestoryPendingEventsLocked_i(LockType& aLock) {
    RT_INFO_TRACE_THIS("CRtEventQueueBase::DestoryPendingEvents");
    std::deque<IRtEvent*> events;
    {
        CRtMutexGuardT<LockType> guard(aLock);
        // The swap keeps the lock short and the walk below valid: an event posted by a destruction
        // lands in the emptied m_Events, not in the deque being iterated.
        events.swap(m_Events);
        m_dwSize = 0;
    }
    // Outside the lock: an event's destruction may post to this queue.
    for (IRtEvent* pEvent : events) pEvent->OnDestorySelf();
    return RT_OK;
}

int CRtEventQueueBase::PostEvent(IRtEvent* aEvent, EPriority) {
    CRtMutexNullSingleThread noLock;
    return PostLocked_i(aEvent, noLock, nullptr);
}

int CRtEventQueueBase::SendEvent(IRtEvent* aEvent) {
    RT_ASSERTE_RETURN(aEvent, RT_ERROR_INVALID_ARG);
    if (m_bIsStopped) {
        RT_ERROR_TRACE("CRtEventQueueBase::SendEvent, has been stopped.");
        aEvent->OnDestorySelf();
        return RT_ERROR_NOT_INITIALIZED;
    }
    // Waiting here would block the one thread able to run the event. The direct call also
    // overtakes whatever is already queued.
    if (::pthread_equal(m_Tid, ::pthread_self())) {
        int rv = aEvent->OnEventFire();
        aEvent->OnDestorySelf();
        return rv;
    }
    CRtEventSync* pSync = new CRtEventSync(aEvent, this);
    // Whatever the post answers, the sync is signalled exactly once: by the owner, or at once by a
    // refusal. A reactor post may fail to wake its loop and still keep the sync queued.
    int rv = PostEvent(pSync, EPRIORITY_NORMAL);
    // If the queue is stopped between the check above and the post, the refusal calls
    // OnDestorySelf on the sync: the sent event is destroyed unrun, the signal is set, this wait
    // returns at once and deletes the sync, and the caller gets 10002.
    int result = pSync->WaitResultAndDeleteThis();
    return RT_SUCCEEDED(rv) ? result : rv;
}

unsigned CRtEventQueueBase::GetPendingEventsCount() {
    return m_dwSize;
}

// Takes no lock, so subclass methods hold theirs around the call. With 10 events queued and
// aMaxCount 4, the oldest 4 move over and aRemain becomes 6; on an empty queue aRemain is not
// written.
int CRtEventQueueBase::PopPendingEvents(std::list<IRtEvent*>& aEvents, unsigned aMaxCount,
                                        unsigned* aRemain) {
    if (m_dwSize == 0) return RT_ERROR_NOT_FOUND;
    unsigned count = aMaxCount < m_dwSize ? aMaxCount : m_dwSize;
    auto last = m_Events.begin() + count;
    aEvents.insert(aEvents.end(), m_Events.begin(), last);
    m_Events.erase(m_Events.begin(), last);
    m_dwSize -= count;
    if (aRemain) *aRemain = m_dwSize;
    return RT_OK;
}

// The popped event passes to the caller, who has to run and destroy it, as ProcessOneEvent does.
int CRtEventQueueBase::PopOnePendingEvent(IRtEvent*& aEvent, unsigned* aRemain) {
    if (m_dwSize == 0) return RT_ERROR_NOT_FOUND;
    aEvent = m_Events.front();
    m_Events.pop_front();
    --m_dwSize;
    if (aRemain) *aRemain = m_dwSize;
    return RT_OK;
}

// The list keeps its now dangling pointers, so the caller must clear it before popping into it
// again, since a pop appends.
int CRtEventQueueBase::ProcessEvents(std::list<IRtEvent*> const& aEvents) {
    for (IRtEvent* pEvent : aEvents) ProcessOneEvent(pEvent);
    return RT_OK;
}

int CRtEventQueueBase::ProcessOneEvent(IRtEvent* aEvent) {
    RT_ASSERTE_RETURN(aEvent, RT_ERROR_INVALID_ARG);
    // The event's own result is dropped here; a CRtEventSync stores it for its sender. For a sync,
    // these two calls in this order are what run the sent event and then release the sender.
    aEvent->OnEventFire();
    aEvent->OnDestorySelf();
    return RT_OK;
}

int CRtEventQueueBase::DestoryPendingEvents() {
    CRtMutexNullSingleThread noLock;
    return DestoryPendingEventsLocked_i(noLock);
}

int CRtEventQueueUsingMutex::PostEvent(IRtEvent* aEvent, EPriority aPriority) {
    return PostEventWithOldSize(aEvent, aPriority, nullptr);
}

int CRtEventQueueUsingMutex::PostEventWithOldSize(IRtEvent* aEvent, EPriority, unsigned* aOldSize) {
    return PostLocked_i(aEvent, m_Mutex, aOldSize);
}

unsigned CRtEventQueueUsingMutex::GetPendingEventsCount() {
    return GetPendingEventsCountLocked_i(m_Mutex);
}

int CRtEventQueueUsingMutex::PopPendingEventsWithoutWait(std::list<IRtEvent*>& aEvents, unsigned aMaxCount,
                                                         unsigned* aRemain) {
    // Held across the whole pop so that m_dwSize and the deque are read and changed together.
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    return PopPendingEvents(aEvents, aMaxCount, aRemain);
}

int CRtEventQueueUsingMutex::DestoryPendingEvents() {
    return DestoryPendingEventsLocked_i(m_Mutex);
}

// m_Mutex is declared before m_Condition and so already exists when the condition is tied to it.
CRtEventQueueUsingConditionVariable::CRtEventQueueUsingConditionVariable() : m_Condition(m_Mutex) {}

int CRtEventQueueUsingConditionVariable::PostEvent(IRtEvent* aEvent, EPriority) {
    unsigned oldSize = 0;
    int rv = PostLocked_i(aEvent, m_Mutex, &oldSize);
    // Only the owner waits, and only on an empty queue: a post onto a non-empty queue wakes nobody.
    if (RT_SUCCEEDED(rv) && oldSize == 0) m_Condition.Signal();
    return rv;
}

unsigned CRtEventQueueUsingConditionVariable::GetPendingEventsCount() {
    return GetPendingEventsCountLocked_i(m_Mutex);
}

int CRtEventQueueUsingConditionVariable::PopOrWaitPendingEvents(std::list<IRtEvent*>& aEvents,
                                                                CRtTimeValue* aTimeout, unsigned aMaxCount) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    if (m_dwSize == 0) {
        // The wait gives up the mutex while asleep, or no post could get in. It happens once, not
        // in a loop: a timeout or a wake-up with nothing queued falls through to the pop, which
        // answers 10011.
        int rv = m_Condition.Wait(aTimeout);
        if (rv != RT_OK && rv != RT_ERROR_TIMEOUT) {
            RT_ERROR_TRACE(
                "CRtEventQueueUsingConditionVariable::PopOrWaitPendingEvents,m_Events is not empty. nSize="
                << m_dwSize << " rv=" << rv);
        }
    }
    return PopPendingEvents(aEvents, aMaxCount, nullptr);
}

int CRtEventQueueUsingConditionVariable::DestoryPendingEvents() {
    return DestoryPendingEventsLocked_i(m_Mutex);
}

CRtEventSync::CRtEventSync(IRtEvent* aEventPost, CRtEventQueueBase* aEventQueue)
    : m_pEventPost(aEventPost),
      m_Result(RT_ERROR_NOT_AVAILABLE),
      m_pEventQueue(aEventQueue),
      m_bHasDestoryed(false),
      m_bHasFired(false) {}

CRtEventSync::~CRtEventSync() {
    if (m_pEventPost) m_pEventPost->OnDestorySelf();
}

int CRtEventSync::OnEventFire() {
    // On the second visit the sent event is long destroyed, so there is nothing left to run.
    if (m_bHasDestoryed) return RT_OK;
    m_Result = m_pEventPost ? m_pEventPost->OnEventFire() : RT_ERROR_NULL_POINTER;
    m_bHasFired = true;
    return m_Result;
}

void CRtEventSync::OnDestorySelf() {
    if (m_bHasDestoryed) {
        delete this;
        return;
    }
    m_bHasDestoryed = true;
    // Destroyed before the signal, so that any reference the event holds into the sender's stack
    // is gone before the sender moves on.
    if (m_pEventPost) {
        m_pEventPost->OnDestorySelf();
        m_pEventPost = nullptr;
    }
    if (!m_bHasFired) m_Result = RT_ERROR_NOT_INITIALIZED;
    // Last touch on this side: from here on the sender may delete or re-post the object.
    m_SendEvent.Signal();
}

int CRtEventSync::WaitResultAndDeleteThis() {
    int rv = m_SendEvent.Wait();
    if (RT_FAILED(rv)) {
        // The owner may still signal: leaving the object alive is the only safe choice.
        RT_ERROR_TRACE("CRtEventSync::WaitResultAndDeleteThis, m_SendEvent.Wait() failed!");
        return rv;
    }
    // Copied first, because the owner may delete this object as soon as it is re-posted. Should
    // the queue have stopped meanwhile, the refusal calls OnDestorySelf, which counts as the
    // second visit and deletes it too.
    int result = m_Result;
    if (m_bHasFired) {
        m_pEventQueue->PostEvent(this, IRtEventQueue::EPRIORITY_NORMAL);
    } else {
        delete this;
    }
    return result;
}
