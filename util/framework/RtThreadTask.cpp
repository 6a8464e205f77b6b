/*
 * Implements two task loops that wait for events and run them; the second also fires expired
 * timers at the head of each pass. OnThreadInit binds the queues to the calling thread, so it has
 * to run on the loop's thread before OnThreadRun. Stop ends a loop by queueing an event that sets
 * the flag the loop tests.
 */
#include "RtThreadTask.h"

#include <list>
#include <new>

#include "RtDebug.h"
#include "RtLog.h"
#include "RtTimerQueueOrderedList.h"

CRtThreadTaskWithEventQueueOnly::CRtThreadTaskWithEventQueueOnly() = default;

CRtThreadTaskWithEventQueueOnly::~CRtThreadTaskWithEventQueueOnly() = default;

int CRtThreadTaskWithEventQueueOnly::Stop(CRtTimeValue* aTimeout) {
    (void)aTimeout;
    RT_INFO_TRACE("CRtThreadTaskWithEventQueueOnly::Stop");
    // The flag is set when the task thread reaches this event, so events queued ahead of it still
    // run.
    int rv = m_EventQueue.PostEvent(new CRtEventStopT<CRtThreadTaskWithEventQueueOnly>(this));
    m_EventQueue.SetStopped();
    SetStopped();
    return rv;
}

void CRtThreadTaskWithEventQueueOnly::OnThreadInit() {
    m_EventQueue.Reset2CurrentThreadId();
    m_Est.Reset2CurrentThreadId();
    SetStartFlag();
}

void CRtThreadTaskWithEventQueueOnly::OnThreadRun() {
    RT_INFO_TRACE("CRtThreadTaskWithEventQueueOnly::OnThreadRun, Begin.");
    while (!IsFlagStopped()) {
        std::list<IRtEvent*> events;
        if (RT_SUCCEEDED(m_EventQueue.PopOrWaitPendingEvents(events, nullptr, ~0U)))
            CRtEventQueueBase::ProcessEvents(events);
    }
    // Events left over once the flag is seen are destroyed, not run.
    m_EventQueue.DestoryPendingEvents();
    RT_INFO_TRACE("CRtThreadTaskWithEventQueueOnly::OnThreadRun, End.");
}

IRtEventQueue* CRtThreadTaskWithEventQueueOnly::GetEventQueue() {
    return &m_EventQueue;
}

CRtThreadTask::CRtThreadTask() : m_pTimerQueue(nullptr) {}

CRtThreadTask::~CRtThreadTask() {
    delete m_pTimerQueue;
}

void CRtThreadTask::OnThreadInit() {
    // Kept when the loop moves to another thread: timers scheduled before the move stay.
    if (!m_pTimerQueue) m_pTimerQueue = new (std::nothrow) CRtTimerQueueOrderedList();
    // A failed allocation leaves the pointer null, and OnThreadRun then returns before its loop.
    if (m_pTimerQueue) m_pTimerQueue->Reset2CurrentThreadId();
    CRtThreadTaskWithEventQueueOnly::OnThreadInit();
}

void CRtThreadTask::OnThreadRun() {
    RT_INFO_TRACE("CRtThreadTask::OnThreadRun, Begin.");
    RT_ASSERTE_RETURN_VOID(m_pTimerQueue);
    while (!IsFlagStopped()) {
        CRtTimeValue wait = CRtTimeValue::s_tvMax;
        m_pTimerQueue->CheckExpire(&wait);
        std::list<IRtEvent*> events;
        // Without a timer wait stays s_tvMax and the wait gets no time limit; a timer due in 30 ms
        // gives {0, 30000}.
        CRtTimeValue* pTimeout = wait == CRtTimeValue::s_tvMax ? nullptr : &wait;
        // The cap lets timers in between events: 12 waiting events take passes of 5, 5 and 2.
        if (RT_SUCCEEDED(m_EventQueue.PopOrWaitPendingEvents(events, pTimeout, kMaxEventsPerPass)))
            CRtEventQueueBase::ProcessEvents(events);
    }
    m_EventQueue.DestoryPendingEvents();
    RT_INFO_TRACE("CRtThreadTask::OnThreadRun, End.");
}

IRtTimerQueue* CRtThreadTask::GetTimerQueue() {
    return m_pTimerQueue;
}
