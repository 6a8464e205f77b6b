// CRtTimerQueueBase: the timer logic of a thread's queue (schedule, cancel, fire what expired) over the
// storage primitives of a concrete queue.
#pragma once

#include "RtEnsureSingleThread.h"
#include "RtTimeValue.h"
#include "RtTimerQueue.h"

class IRtObserver;

class CRtTimerQueueBase : public IRtTimerQueue {
public:
    // One scheduled timer; a count of kCountForever fires until cancelled.
    struct CNode {
        static constexpr unsigned kCountForever = 0xFFFFFFFF;

        CNode(IRtTimerHandler* aEh = nullptr, void* aArg = nullptr) : m_pEh(aEh), m_pToken(aArg) {}

        IRtTimerHandler* m_pEh;
        void* m_pToken;
        CRtTimeValue m_tvExpired;
        CRtTimeValue m_tvInterval;
        unsigned m_dwCount = kCountForever;
    };

    explicit CRtTimerQueueBase(IRtObserver* aObserver);
    ~CRtTimerQueueBase() override;

    int ScheduleTimer(IRtTimerHandler* aEh, void* aArg, CRtTimeValue const& aInterval,
                      unsigned aCount) override;
    int CancelTimer(IRtTimerHandler* aEh) override;

    // Fires every expired timer and leaves in aRemainTime (when given) the time until the next expiry,
    // s_tvMax when none is scheduled. Returns the number of timers fired.
    int CheckExpire(CRtTimeValue* aRemainTime = nullptr);
    // The earliest expiry, s_tvMax when the queue is empty.
    CRtTimeValue GetEarliestTime();

    // The owning thread becomes the calling one (the thread's init runs there).
    void Reset2CurrentThreadId() { m_Est.Reset2CurrentThreadId(); }

    CRtTimerQueueBase(CRtTimerQueueBase const&) = delete;
    CRtTimerQueueBase& operator=(CRtTimerQueueBase const&) = delete;

protected:
    // Stores the node, replacing one of the same handler: 1 when one was replaced, 0 if not, -1 on failure.
    virtual int PushNode_l(CNode const& aNode) = 0;
    // Removes the handler's node: 0, or 1 when it has none.
    virtual int EraseNode_l(IRtTimerHandler* aEh) = 0;
    // Stores a node known not to be in the queue: 0, or -1 on failure.
    virtual int RePushNode_l(CNode const& aNode) = 0;
    // Takes out the earliest node: 0, or -1 when empty.
    virtual int PopFirstNode_l(CNode& aNode) = 0;
    // The earliest expiry: 0, or -1 when empty.
    virtual int GetEarliestTime_l(CRtTimeValue& aEarliest) const = 0;

    // Used as the queue's lock; the queue belongs to one thread, so it locks nothing.
    CRtEnsureSingleThread m_Est;
    IRtObserver* m_pObserver;

private:
    void CheckClockJump(CRtTimeValue const& aNow) const;
    void AdvanceExpiry(CNode& aNode, CRtTimeValue const& aNow) const;

    CRtTimeValue m_tvPrevious;
};
