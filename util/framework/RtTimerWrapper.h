// CRtTimerWrapper: a member timer bound to the timer queue of the thread that first schedules it,
// calling back a CRtTimerWrapperSink on that thread.
#pragma once

#include "RtTimeValue.h"
#include "RtTimerQueue.h"

class CRtTimerWrapper;

class CRtTimerWrapperSink {
public:
    virtual void OnTimer(CRtTimerWrapper* aId) = 0;

protected:
    virtual ~CRtTimerWrapperSink() = default;
};

class CRtTimerWrapper : public IRtTimerHandler {
public:
    CRtTimerWrapper();
    ~CRtTimerWrapper() override;

    // Fires aSink every aInterval, aCount times in all (0: until cancelled); replaces a pending schedule.
    int Schedule(CRtTimerWrapperSink* aSink, CRtTimeValue const& aInterval, unsigned aCount = 0);
    int Cancel();
    // Whether a firing is still to come.
    bool IsScheduled() const { return m_bScheduled; }

    void OnTimeout(CRtTimeValue const& aCurTime, void* aArg) override;

    CRtTimerWrapper(CRtTimerWrapper const&) = delete;
    CRtTimerWrapper& operator=(CRtTimerWrapper const&) = delete;

private:
    bool m_bScheduled;
    IRtTimerQueue* m_pTimerQueue;
    // Firings left; 0 without end.
    unsigned m_dwCount;
};
