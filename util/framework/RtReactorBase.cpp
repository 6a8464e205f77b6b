/*
 * Dispatches socket events, posted events and timers for one network thread, leaving the waiting
 * itself to a derived class. Open binds the thread checks to the calling thread and makes the
 * timer queue, so it must run on the loop's thread before handlers or timers are used. Handlers
 * are kept by descriptor; ProcessHandleEvent looks one up, calls it and removes it when its result
 * asks for that. Posted events go through the inherited queue, and a notification without a
 * handler brings the loop to ProcessPostedEvents.
 */
#include "RtReactorBase.h"

#include <list>
#include <new>

#include "RtDebug.h"
#include "RtTimerQueueOrderedList.h"

namespace {

// Caps the events served per wake-up: 12 queued events take three passes of 5, 5 and 2.
const unsigned kMaxEventsPerWakeUp = 5;
const long kRemoveAndCallOnClose = IRtEventHandler::ALL_EVENTS_MASK | IRtEventHandler::CALL_ONCLOSE_MASK;

}  // namespace

CRtReactorBase::CRtReactorBase() : m_pTimerQueue(nullptr) {}

CRtReactorBase::~CRtReactorBase() {
    delete m_pTimerQueue;
}

int CRtReactorBase::PostEvent(IRtEvent* aEvent, EPriority aPriority) {
    unsigned nOldSize = 0;
    int rv = PostEventWithOldSize(aEvent, aPriority, &nOldSize);
    if (RT_FAILED(rv) || nOldSize != 0) return rv;
    // Only the post that makes the queue non-empty wakes the loop; the loop re-notifies itself for the rest.
    return NotifyHandler(nullptr, IRtEventHandler::EVENTQUEUE_MASK);
}

int CRtReactorBase::SendEvent(IRtEvent* aEvent) {
    return CRtEventQueueUsingMutex::SendEvent(aEvent);
}

unsigned CRtReactorBase::GetPendingEventsCount() {
    return CRtEventQueueUsingMutex::GetPendingEventsCount();
}

int CRtReactorBase::ScheduleTimer(IRtTimerHandler* aEh, void* aArg, CRtTimeValue const& aInterval,
                                  unsigned aCount) {
    if (!m_pTimerQueue) {
        RT_WARNING_TRACE("CRtReactorBase::ScheduleTimer, m_pTimerQueue not inited or closed.");
        return RT_ERROR_NOT_INITIALIZED;
    }
    return m_pTimerQueue->ScheduleTimer(aEh, aArg, aInterval, aCount);
}

int CRtReactorBase::CancelTimer(IRtTimerHandler* aEh) {
    if (!m_pTimerQueue) {
        RT_WARNING_TRACE("CRtReactorBase::CancelTimer, m_pTimerQueue not inited or closed.");
        return RT_ERROR_NOT_INITIALIZED;
    }
    return m_pTimerQueue->CancelTimer(aEh);
}

int CRtReactorBase::Open() {
    // Rebinds the owner-thread records, so the reactor may be constructed on a different thread
    // from the one that runs it.
    m_Est.Reset2CurrentThreadId();
    CRtStopFlag::m_Est.Reset2CurrentThreadId();
    Reset2CurrentThreadId();

    if (!m_pTimerQueue) {
        m_pTimerQueue = new (std::nothrow) CRtTimerQueueOrderedList();
        if (!m_pTimerQueue) return RT_ERROR_OUT_OF_MEMORY;
    }
    return m_EhRepository.Open();
}

int CRtReactorBase::RegisterHandler(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) {
    m_Est.EnsureSingleThread();
    RT_ASSERTE_RETURN(aEh, RT_ERROR_INVALID_ARG);
    // Strips control bits such as CALL_ONCLOSE_MASK; just event bits reach the table.
    IRtEventHandler::MASK maskNew = aMask & IRtEventHandler::ALL_EVENTS_MASK;
    if (maskNew == IRtEventHandler::NULL_MASK) {
        RT_WARNING_TRACE("CRtReactorBase::RegisterHandler, NULL_MASK. aMask=" << aMask);
        return RT_ERROR_INVALID_ARG;
    }

    int fd = aEh->GetHandle();
    CRtEventHandlerRepository::CElement ele;
    int rv = m_EhRepository.Find(fd, ele);
    if (RT_SUCCEEDED(rv) && ele.m_pEh == aEh && ele.m_Mask == maskNew) return RT_OK;
    // OnHandleRegister runs just for an empty slot. On a taken slot Bind overwrites the entry, so
    // the new mask replaces the old one: READ_MASK followed by WRITE_MASK leaves 0x8, not 0xC.
    if (rv == RT_ERROR_NOT_FOUND) {
        rv = OnHandleRegister(fd, maskNew, aEh);
        if (RT_FAILED(rv)) return rv;
    } else if (RT_FAILED(rv)) {
        return rv;
    }
    return m_EhRepository.Bind(fd, CRtEventHandlerRepository::CElement(aEh, maskNew));
}

int CRtReactorBase::RemoveHandler(IRtEventHandler* aEh, IRtEventHandler::MASK aMask) {
    m_Est.EnsureSingleThread();
    RT_ASSERTE_RETURN(aEh, RT_ERROR_INVALID_ARG);
    IRtEventHandler::MASK maskRemove = aMask & IRtEventHandler::ALL_EVENTS_MASK;
    if (maskRemove == IRtEventHandler::NULL_MASK) {
        RT_WARNING_TRACE("CRtReactorBase::RemoveHandler, NULL_MASK. aMask=" << aMask);
        return RT_ERROR_INVALID_ARG;
    }

    int fd = aEh->GetHandle();
    CRtEventHandlerRepository::CElement ele;
    int rv = m_EhRepository.Find(fd, ele);
    if (RT_FAILED(rv)) return rv;
    // The descriptor may have been closed and reused by another handler: leave that one alone.
    if (ele.m_pEh != aEh) return RT_ERROR_NOT_FOUND;
    // maskRemove no longer carries CALL_ONCLOSE_MASK, so OnClose does not run for a handler
    // removed through this method.
    return RemoveHandleWithoutFinding_i(fd, ele, maskRemove);
}

// Takes bits out of a registration the caller has just looked up. The handler stays while any bit
// is left: 0xC minus 0x4 keeps 0x8. When none is left the slot is freed, and OnClose runs only if
// CALL_ONCLOSE_MASK was asked for.
int CRtReactorBase::RemoveHandleWithoutFinding_i(int aFd, CRtEventHandlerRepository::CElement const& aEle,
                                                 IRtEventHandler::MASK aMask) {
    IRtEventHandler::MASK maskRemove = aMask & IRtEventHandler::ALL_EVENTS_MASK;
    if ((aEle.m_Mask & maskRemove) == IRtEventHandler::NULL_MASK) {
        RT_WARNING_TRACE("CRtReactorBase::RemoveHandleWithoutFinding_i, mask is equal. aMask=" << aMask);
        return RT_OK;
    }

    IRtEventHandler::MASK maskLeft = aEle.m_Mask & ~maskRemove;
    if (maskLeft != IRtEventHandler::NULL_MASK) {
        // Overwrites the occupied slot, so Bind's "already there" answer is expected.
        m_EhRepository.Bind(aFd, CRtEventHandlerRepository::CElement(aEle.m_pEh, maskLeft));
        return RT_OK;
    }

    int rv = m_EhRepository.UnBind(aFd);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE("CRtReactorBase::RemoveHandleWithoutFinding_i, UnBind() failed! aFd="
                         << aFd << " aMask=" << aMask << " rv=" << rv);
    }
    OnHandleRemoved(aFd);
    // Comes last because OnClose may delete the handler; neither this method nor its callers here
    // touch it afterwards.
    if (aMask & IRtEventHandler::CALL_ONCLOSE_MASK) aEle.m_pEh->OnClose(aFd, aEle.m_Mask);
    return RT_OK;
}

int CRtReactorBase::Close() {
    RT_INFO_TRACE_THIS("CRtReactorBase::Close m_pTimerQueue=" << (void const*)m_pTimerQueue);
    delete m_pTimerQueue;
    // Null makes later ScheduleTimer and CancelTimer calls answer RT_ERROR_NOT_INITIALIZED instead
    // of using the deleted queue.
    m_pTimerQueue = nullptr;
    m_EhRepository.Close();
    RT_INFO_TRACE("CRtReactorBase::Close after m_EhRepository.Close");
    // Stopped before emptying: a post racing with Close is either destroyed here or refused, never stranded.
    SetStopped();
    DestoryPendingEvents();
    RT_INFO_TRACE("CRtReactorBase::Close after DestoryPendingEvents");
    return RT_OK;
}

int CRtReactorBase::ProcessPostedEvents() {
    std::list<IRtEvent*> events;
    unsigned nRemain = 0;
    if (RT_FAILED(PopPendingEventsWithoutWait(events, kMaxEventsPerWakeUp, &nRemain))) return RT_OK;
    ProcessEvents(events);
    // Serve the rest at the next wake-up, after sockets and timers had their turn.
    if (nRemain > 0) NotifyHandler(nullptr, IRtEventHandler::EVENTQUEUE_MASK);
    return RT_OK;
}

// RT_ERROR_PENDING tells the caller that the last callback would have blocked.
int CRtReactorBase::ProcessHandleEvent(int aFd, IRtEventHandler::MASK aMask, int aReason, int aFromNotify,
                                       int aDropConnect) {
    (void)aDropConnect;
    m_Est.EnsureSingleThread();
    if (aFd == -1) return ProcessPostedEvents();

    CRtEventHandlerRepository::CElement ele;
    int rv = m_EhRepository.Find(aFd, ele);
    if (RT_FAILED(rv)) {
        // A handler can be removed while its notify record still waits to be read, so a failed
        // lookup is logged only for other sources.
        if (!aFromNotify) {
            RT_WARNING_TRACE("CRtReactorBase::ProcessHandleEvent, handle not registed. aFd="
                             << aFd << " aMask=" << aMask << " aReason=" << aReason << " rv=" << rv);
        }
        return rv;
    }

    // A close request takes the whole registration, whatever its mask, without calling OnInput or
    // OnOutput first.
    if (aMask & IRtEventHandler::CLOSE_MASK) {
        RemoveHandleWithoutFinding_i(aFd, ele, kRemoveAndCallOnClose);
        return RT_ERROR_FAILURE;
    }

    // Only bits the handler registered for are served: 0xC reported against a mask of 0x4 gives
    // 0x4, so just OnInput is called.
    IRtEventHandler::MASK maskCommon = aMask & ele.m_Mask;
    if (maskCommon == IRtEventHandler::NULL_MASK) {
        if (!aFromNotify) {
            RT_WARNING_TRACE("CRtReactorBase::ProcessHandleEvent, mask not registed. aFd="
                             << aFd << " aMask=" << aMask << " m_Mask=" << ele.m_Mask
                             << " aReason=" << aReason);
        }
        return RT_OK;
    }

    int nCallback = 0;
    if (maskCommon & (IRtEventHandler::ACCEPT_MASK | IRtEventHandler::READ_MASK))
        nCallback = ele.m_pEh->OnInput(aFd);
    // Output follows input only if OnInput kept the handler. When both run, OnOutput's result
    // replaces OnInput's and decides what happens next.
    if ((nCallback == 0 || nCallback == -2) &&
        (maskCommon & (IRtEventHandler::CONNECT_MASK | IRtEventHandler::WRITE_MASK))) {
        nCallback = ele.m_pEh->OnOutput(aFd);
    }
    if (nCallback == 0) return RT_OK;
    if (nCallback == -2) return RT_ERROR_PENDING;

    // The callback may already have removed or replaced its own registration.
    CRtEventHandlerRepository::CElement eleNow;
    if (RT_FAILED(m_EhRepository.Find(aFd, eleNow)) || eleNow.m_pEh != ele.m_pEh) return RT_ERROR_FAILURE;
    RemoveHandleWithoutFinding_i(aFd, eleNow, kRemoveAndCallOnClose);
    return RT_ERROR_FAILURE;
}

int CRtReactorBase::ProcessTimerTick() {
    m_Est.EnsureSingleThread();
    // The timer queue exists just between Open and Close, so a tick outside that span is refused.
    RT_ASSERTE_RETURN(m_pTimerQueue, RT_ERROR_NOT_INITIALIZED);
    m_pTimerQueue->CheckExpire();
    return RT_OK;
}
