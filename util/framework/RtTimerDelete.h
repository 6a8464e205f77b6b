// Deferred deletion: the last release of a network object schedules a zero-delay timer on its thread,
// and the object is deleted when that timer fires, after every call into it has returned.
#pragma once

#include "RtDebug.h"
#include "RtReferenceControl.h"
#include "RtThreadManager.h"
#include "RtTimerQueue.h"

template <class Owner>
class CRtTimerDeleteT : public IRtTimerHandler {
public:
    explicit CRtTimerDeleteT(Owner* aOwner) : m_pOwner(aOwner) {}

    // Once only. On failure the owner is never deleted.
    int Launch() {
        RT_ASSERTE_RETURN(!m_bHaveLaunched, RT_ERROR_ALREADY_INITIALIZED);
        m_bHaveLaunched = true;

        int rv = RT_ERROR_NULL_POINTER;
        IRtTimerQueue* pQueue =
            CRtThreadManager::Instance()->GetThreadTimerQueue(CRtThreadManager::TT_CURRENT);
        if (pQueue) {
            rv = pQueue->ScheduleTimer(this, nullptr, CRtTimeValue::s_tvZero, 1);
            if (rv == RT_ERROR_FOUND) rv = RT_OK;
        }
        if (RT_FAILED(rv)) RT_ERROR_TRACE("CRtTimerDeleteT::Launch, ScheduleTimer() failde! rv=" << rv);
        return rv;
    }

    void OnTimeout(CRtTimeValue const&, void*) override { delete m_pOwner; }

private:
    Owner* m_pOwner;
    bool m_bHaveLaunched = false;
};

template <class LockType>
class CRtReferenceControlTimerDeleteT : public CRtReferenceControlT<LockType> {
public:
    CRtReferenceControlTimerDeleteT() : m_TimerDelete(this) {}

protected:
    void OnReferenceDestory() override { m_TimerDelete.Launch(); }

private:
    CRtTimerDeleteT<CRtReferenceControlTimerDeleteT> m_TimerDelete;
};
