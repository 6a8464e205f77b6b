/*
 * Keeps timers as nodes with an absolute wall-clock expiry and fires those that are due when the
 * owning thread calls CheckExpire. Scheduling and cancelling go to the derived queue's storage
 * methods, which hold one node per handler. A due node is taken out, put back with a later expiry
 * if it has firings left, and only then is its handler called. Since nothing is locked, all calls
 * must come from the owning thread.
 */
#include "RtTimerQueueBase.h"

#include "RtDebug.h"
#include "RtObserver.h"

namespace {

const long kBigJumpSec = 3600;

// Time values are 32-bit on some targets: sums are formed in 64-bit microseconds and capped at s_tvMax.
CRtTimeValue TimeFromUsec(long long aUsec) {
    // An interval of s_tvMax added to the current time ends up here, as the latest expiry there
    // is.
    if (aUsec >= CRtTimeValue::s_tvMax.GetTotalInUsec()) {
        return CRtTimeValue::s_tvMax;
    }
    return CRtTimeValue(static_cast<long>(aUsec / CRtTimeValue::kUsecPerSec),
                        static_cast<long>(aUsec % CRtTimeValue::kUsecPerSec));
}

}  // namespace

CRtTimerQueueBase::CRtTimerQueueBase(IRtObserver* aObserver) : m_pObserver(aObserver) {}

CRtTimerQueueBase::~CRtTimerQueueBase() = default;

int CRtTimerQueueBase::ScheduleTimer(IRtTimerHandler* aEh, void* aArg, CRtTimeValue const& aInterval,
                                     unsigned aCount) {
    m_Est.EnsureSingleThread();
    RT_ASSERTE_RETURN(aEh, RT_ERROR_INVALID_ARG);
    // A repeating timer needs a positive interval, because AdvanceExpiry divides by it; a zero
    // delay is accepted for a single firing.
    RT_ASSERTE_RETURN(aInterval > CRtTimeValue::s_tvZero || aCount == 1, RT_ERROR_INVALID_ARG);

    CNode node(aEh, aArg);
    node.m_tvInterval = aInterval;
    node.m_tvExpired =
        TimeFromUsec(CRtTimeValue::GetTimeOfDay().GetTotalInUsec() + aInterval.GetTotalInUsec());
    node.m_dwCount = aCount == 0 ? CNode::kCountForever : aCount;

    CRtTimeValue earliest;
    // Has to be read before the push, as the observer is told only when an empty queue gets its
    // first timer.
    bool wasEmpty = GetEarliestTime_l(earliest) != 0;
    int pushed = PushNode_l(node);
    if (pushed < 0) {
        return RT_ERROR_FAILURE;
    }
    if (m_pObserver && wasEmpty) {
        m_pObserver->OnObserve("TimerQueue", nullptr);
    }
    // RT_ERROR_FOUND still means the new timer is stored; it took the place of the handler's
    // earlier one.
    return pushed == 1 ? RT_ERROR_FOUND : RT_OK;
}

int CRtTimerQueueBase::CancelTimer(IRtTimerHandler* aEh) {
    m_Est.EnsureSingleThread();
    RT_ASSERTE_RETURN(aEh, RT_ERROR_INVALID_ARG);
    switch (EraseNode_l(aEh)) {
        case 0:
            return RT_OK;
        case 1:
            return RT_ERROR_NOT_FOUND;
        default:
            return RT_ERROR_FAILURE;
    }
}

int CRtTimerQueueBase::CheckExpire(CRtTimeValue* aRemainTime) {
    m_Est.EnsureSingleThread();
    CRtTimeValue now = CRtTimeValue::GetTimeOfDay();
    // Compares with the previous pass, so it must come before m_tvPrevious is overwritten. It only
    // logs; the timers are handled the same way after a jump.
    CheckClockJump(now);
    m_tvPrevious = now;

    int fired = 0;
    for (;;) {
        CRtTimeValue earliest;
        if (GetEarliestTime_l(earliest) != 0) {
            if (aRemainTime) {
                *aRemainTime = CRtTimeValue::s_tvMax;
            }
            break;
        }
        // The time is read once per pass, so a timer expiring exactly at now fires, while one that
        // falls due during a slow handler waits for the next pass.
        if (earliest > now) {
            if (aRemainTime) {
                *aRemainTime = earliest - now;
            }
            break;
        }

        CNode node;
        if (PopFirstNode_l(node) != 0) {
            break;
        }
        // A count of 3 goes back as 2, and a count of 1 drops to 0 and stays out; the forever
        // value is not counted down.
        if (node.m_dwCount != CNode::kCountForever) {
            --node.m_dwCount;
        }
        // Back in the queue before the handler runs, so that it may cancel or reschedule itself.
        if (node.m_dwCount != 0 && node.m_tvInterval > CRtTimeValue::s_tvZero) {
            AdvanceExpiry(node, now);
            RePushNode_l(node);
        }
        // The handler may delete itself here, as CRtTimerDeleteT does through its owner, so it
        // must not be touched after this call.
        node.m_pEh->OnTimeout(now, node.m_pToken);
        ++fired;
    }
    return fired;
}

CRtTimeValue CRtTimerQueueBase::GetEarliestTime() {
    m_Est.EnsureSingleThread();
    CRtTimeValue earliest;
    return GetEarliestTime_l(earliest) == 0 ? earliest : CRtTimeValue::s_tvMax;
}

void CRtTimerQueueBase::CheckClockJump(CRtTimeValue const& aNow) const {
    if (m_tvPrevious > aNow) {
        long long last = m_tvPrevious.GetTotalInMsec();
        long long cur = aNow.GetTotalInMsec();
        RT_ERROR_TRACE_THIS("CheckExpire, time fall back! last=" << last << " cur=" << cur
                                                                 << " diff=" << (last - cur));
    } else if (m_tvPrevious != CRtTimeValue::s_tvZero && aNow - m_tvPrevious > CRtTimeValue(kBigJumpSec)) {
        long long last = m_tvPrevious.GetSec();
        long long cur = aNow.GetSec();
        RT_INFO_TRACE_THIS("CheckExpire, big jump ahead! last=" << last << " cur=" << cur
                                                                << " diff=" << (cur - last));
    }
}

// Moves the expiry to the first period strictly after aNow; missed periods are skipped, not fired.
void CRtTimerQueueBase::AdvanceExpiry(CNode& aNode, CRtTimeValue const& aNow) const {
    long long interval = aNode.m_tvInterval.GetTotalInUsec();
    long long expired = aNode.m_tvExpired.GetTotalInUsec();
    // Needs an expiry not later than aNow. With interval 100, expiry 1000 and now 1250, 250 / 100
    // + 1 = 3 periods give 1300; with now 1000 the result is 1100. Counting from the old expiry
    // keeps the timer on its original grid.
    long long periods = (aNow.GetTotalInUsec() - expired) / interval + 1;
    aNode.m_tvExpired = TimeFromUsec(expired + periods * interval);
}
