// Condition variable, event object (manual or automatic reset) and semaphore over POSIX.
#pragma once

#include <semaphore.h>

#include "RtMutex.h"
#include "RtTimeValue.h"

class CRtConditionVariableThread {
public:
    explicit CRtConditionVariableThread(CRtMutexThread& aMutex);
    ~CRtConditionVariableThread();
    CRtConditionVariableThread(CRtConditionVariableThread const&) = delete;
    CRtConditionVariableThread& operator=(CRtConditionVariableThread const&) = delete;

    // The caller holds the bound mutex.
    int Signal();
    int Broadcast();
    // A null time waits without limit; otherwise the time is relative. 0 when woken, 10014 on time-out.
    int Wait(CRtTimeValue* aTimeout = nullptr);
    CRtMutexThread& GetUnderlyingMutex() { return m_MutexExternal; }

private:
    CRtMutexThread& m_MutexExternal;
    pthread_cond_t m_Condition;
};

class CRtEventThread {
public:
    CRtEventThread(int aManualReset = 0, int aInitialSignaled = 0, char const* aName = nullptr);
    ~CRtEventThread() = default;

    int Wait(CRtTimeValue* aTimeout = nullptr);
    int Signal();
    int Pulse();

private:
    CRtMutexThread m_Mutex;
    CRtConditionVariableThread m_Condition;
    bool m_bManualReset;
    bool m_bSignaled;
    unsigned m_nWaiters;
    // Waiters released by Signal or Pulse and not yet returned; guards against spurious wake-ups.
    unsigned m_nReleases;
};

class CRtSemaphore {
public:
    CRtSemaphore(int aInitialCount = 0, char const* aName = nullptr, int aMaximumCount = 0x7FFFFFFF);
    ~CRtSemaphore();
    CRtSemaphore(CRtSemaphore const&) = delete;
    CRtSemaphore& operator=(CRtSemaphore const&) = delete;

    int Lock();
    int UnLock() { return PostN(1); }
    int PostN(int aCount);

private:
    sem_t m_Semaphore;
};
