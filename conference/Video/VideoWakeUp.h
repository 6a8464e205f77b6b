// CVideoWakeUp: where a video thread's loop sleeps. The loop checks for work and waits under one
// lock and every producer signals under it, so no wake-up falls between the check and the wait.
#pragma once

#include "RtConditionVariable.h"
#include "RtMutex.h"

class CVideoWakeUp {
public:
    CVideoWakeUp() : m_condition(m_mutex) {}
    CVideoWakeUp(CVideoWakeUp const&) = delete;
    CVideoWakeUp& operator=(CVideoWakeUp const&) = delete;

    void Signal() {
        CRtMutexGuardT<CRtMutexThread> guard(m_mutex);
        m_condition.Signal();
    }

    // Returns once aReady() holds; aReady runs under the wake lock and may take the queue lock.
    template <class TReady>
    void WaitUntil(TReady aReady) {
        CRtMutexGuardT<CRtMutexThread> guard(m_mutex);
        while (!aReady()) m_condition.Wait();
    }

private:
    CRtMutexThread m_mutex;
    CRtConditionVariableThread m_condition;
};
