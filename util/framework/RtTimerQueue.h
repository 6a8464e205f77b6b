// IRtTimerHandler and IRtTimerQueue: raw timer callbacks and the per-thread timer queue.
#pragma once

#include "RtTimeValue.h"

class IRtTimerHandler {
public:
    virtual void OnTimeout(CRtTimeValue const& aCurTime, void* aArg) = 0;

protected:
    virtual ~IRtTimerHandler() = default;
};

class IRtTimerQueue {
public:
    // aCount 0 fires until cancelled.
    virtual int ScheduleTimer(IRtTimerHandler* aEh, void* aArg, CRtTimeValue const& aInterval,
                              unsigned aCount) = 0;
    virtual int CancelTimer(IRtTimerHandler* aEh) = 0;

protected:
    virtual ~IRtTimerQueue() = default;
};
