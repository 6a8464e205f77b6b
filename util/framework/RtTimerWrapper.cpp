/*
 * Puts itself into a thread's timer queue as the handler and passes the sink along as the queue's
 * argument, so OnTimeout gets the sink back without storing it. The flag and the count mirror what
 * the queue is expected to do, and Cancel reads the flag to decide whether the queue needs to be
 * told.
 */
#include "RtTimerWrapper.h"

#include "RtDebug.h"
#include "RtThread.h"
#include "RtThreadManager.h"

CRtTimerWrapper::CRtTimerWrapper() : m_bScheduled(false), m_pTimerQueue(nullptr), m_dwCount(0) {}

CRtTimerWrapper::~CRtTimerWrapper() {
    Cancel();
}

int CRtTimerWrapper::Schedule(CRtTimerWrapperSink* aSink, CRtTimeValue const& aInterval, unsigned aCount) {
    // A null sink would be called on the first firing.
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    // The queue is looked up once and kept, so a later call from another thread still schedules on
    // the first thread's queue.
    if (!m_pTimerQueue) {
        CRtThread* thread = CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_CURRENT);
        m_pTimerQueue = thread ? thread->GetTimerQueue() : nullptr;
        if (!m_pTimerQueue) {
            RT_WARNING_TRACE_THIS("CRtTimerWrapper::Schedule, this thread doesn't suppport TimerQueue! sink="
                                  << static_cast<void const*>(aSink));
            return RT_ERROR_NULL_POINTER;
        }
    }
    Cancel();

    m_bScheduled = true;
    m_dwCount = aCount;
    int rv = m_pTimerQueue->ScheduleTimer(this, aSink, aInterval, aCount);
    if (RT_FAILED(rv)) {
        // Refused: no firing is to come.
        m_bScheduled = false;
        m_dwCount = 0;
    }
    return rv;
}

int CRtTimerWrapper::Cancel() {
    if (!m_bScheduled) {
        return RT_OK;
    }
    m_bScheduled = false;
    m_dwCount = 0;
    return m_pTimerQueue ? m_pTimerQueue->CancelTimer(this) : RT_ERROR_NULL_POINTER;
}

void CRtTimerWrapper::OnTimeout(CRtTimeValue const& /*aCurTime*/, void* aArg) {
    // With a count of 2 the first firing leaves 1 and the second leaves 0 and clears the flag,
    // before the sink runs, so OnTimer already sees the timer as idle on its last firing. An
    // endless timer stays at 0 and skips this.
    if (m_dwCount != 0 && --m_dwCount == 0) {
        m_bScheduled = false;
    }
    static_cast<CRtTimerWrapperSink*>(aArg)->OnTimer(this);
}
