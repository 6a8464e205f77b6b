// Task threads: an event-only loop, the task loop with a timer queue, and the event that stops them.
#pragma once

#include "RtEnsureSingleThread.h"
#include "RtEvent.h"
#include "RtEventQueue.h"
#include "RtThread.h"

class CRtTimerQueueOrderedList;

// Used by the DNS worker and user threads without timers.
class CRtThreadTaskWithEventQueueOnly : public CRtThread, public CRtStopFlag {
public:
    CRtThreadTaskWithEventQueueOnly();

    // Queued events still run; the loop ends after the pass that runs the stop event.
    int Stop(CRtTimeValue* aTimeout = nullptr) override;
    // Binds the queue and the single-thread marks to the calling thread.
    void OnThreadInit() override;
    void OnThreadRun() override;
    IRtEventQueue* GetEventQueue() override;

protected:
    ~CRtThreadTaskWithEventQueueOnly() override;

    CRtEventQueueUsingConditionVariable m_EventQueue;
};

// The main worker thread and timer-capable user threads: timers are served before events in each
// pass, and a pass runs at most 5 events.
class CRtThreadTask : public CRtThreadTaskWithEventQueueOnly {
public:
    CRtThreadTask();

    void OnThreadInit() override;
    void OnThreadRun() override;
    IRtTimerQueue* GetTimerQueue() override;

protected:
    ~CRtThreadTask() override;

private:
    static constexpr unsigned kMaxEventsPerPass = 5;

    CRtTimerQueueOrderedList* m_pTimerQueue;
};

// Sets the stop flag of its task thread when it runs.
template <class TaskType>
class CRtEventStopT : public IRtEvent {
public:
    explicit CRtEventStopT(TaskType* aTask) : m_pTask(aTask) {}

    int OnEventFire() override {
        m_pTask->SetStopFlag();
        return RT_OK;
    }

private:
    TaskType* m_pTask;
};
