/*
 * Wraps POSIX condition variables and semaphores and builds an event object on top of them. The
 * event keeps its state under its own mutex: a latched signal, the number of waiting threads and
 * the number of releases granted to them. Signal and Pulse hand out releases and wake threads, and
 * Wait returns successfully only by consuming the latch or one release. Error numbers from the
 * system calls are traced and turned into RT_ result codes.
 */
#include "RtConditionVariable.h"

#include <errno.h>

#include "RtDebug.h"

namespace {

// pthread_cond_timedwait measures against the system's real-time clock, never the test clock seam.
CRtTimeValue RealTimeNow() {
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    return CRtTimeValue(tv);
}

}  // namespace

CRtConditionVariableThread::CRtConditionVariableThread(CRtMutexThread& aMutex) : m_MutexExternal(aMutex) {
    int err = ::pthread_cond_init(&m_Condition, nullptr);
    if (err != 0) {
        RT_ERROR_TRACE(
            "CRtConditionVariableThread::CRtConditionVariableThread, pthread_cond_init() failed! err="
            << err);
    }
}

CRtConditionVariableThread::~CRtConditionVariableThread() {
    int err = ::pthread_cond_destroy(&m_Condition);
    if (err != 0) {
        RT_ERROR_TRACE(
            "CRtConditionVariableThread::~CRtConditionVariableThread, pthread_cond_destroy() failed! err="
            << err);
    }
}

int CRtConditionVariableThread::Signal() {
    int err = ::pthread_cond_signal(&m_Condition);
    if (err != 0) {
        RT_ERROR_TRACE("CRtConditionVariableThread::Signal, pthread_cond_signal() failed! err=" << err);
        return RT_ERROR_FAILURE;
    }
    return RT_OK;
}

int CRtConditionVariableThread::Broadcast() {
    int err = ::pthread_cond_broadcast(&m_Condition);
    if (err != 0) {
        RT_ERROR_TRACE("CRtConditionVariableThread::Signal, pthread_cond_broadcast() failed! err=" << err);
        return RT_ERROR_FAILURE;
    }
    return RT_OK;
}

// May return RT_OK without a signal, after a spurious wake-up or EINTR, so callers must test their
// own condition again in a loop.
int CRtConditionVariableThread::Wait(CRtTimeValue* aTimeout) {
    if (!aTimeout) {
        int err = ::pthread_cond_wait(&m_Condition, &m_MutexExternal.GetMutexType());
        if (err != 0) {
            RT_ERROR_TRACE("CRtConditionVariableThread::Wait, pthread_cond_wait() failed! err=" << err);
            return RT_ERROR_FAILURE;
        }
        return RT_OK;
    }
    // The system call takes an absolute time, so the relative time-out is added to the current
    // real time.
    CRtTimeValue deadline = RealTimeNow() + *aTimeout;
    timespec ts;
    ts.tv_sec = deadline.GetSec();
    ts.tv_nsec = deadline.GetUsec() * 1000;
    int err = ::pthread_cond_timedwait(&m_Condition, &m_MutexExternal.GetMutexType(), &ts);
    if (err == 0 || err == EINTR) return RT_OK;
    if (err == ETIMEDOUT) return RT_ERROR_TIMEOUT;
    RT_ERROR_TRACE("CRtConditionVariableThread::Wait, pthread_cond_timedwait() failed! err=" << err);
    return RT_ERROR_FAILURE;
}

CRtEventThread::CRtEventThread(int aManualReset, int aInitialSignaled, char const*)
    : m_Condition(m_Mutex),
      m_bManualReset(aManualReset != 0),
      m_bSignaled(aInitialSignaled != 0),
      m_nWaiters(0),
      m_nReleases(0) {}

int CRtEventThread::Wait(CRtTimeValue* aTimeout) {
    int rv = m_Mutex.Lock();
    RT_ASSERTE_RETURN(RT_SUCCEEDED(rv), rv);
    if (m_bSignaled) {
        if (!m_bManualReset) m_bSignaled = false;
        m_Mutex.UnLock();
        return RT_OK;
    }
    CRtTimeValue deadline;
    // The deadline is fixed once, so repeated wake-ups do not lengthen the total wait.
    if (aTimeout) deadline = RealTimeNow() + *aTimeout;
    ++m_nWaiters;
    // The loop tests the releases and not m_bSignaled, because Pulse clears that flag while still
    // letting the current waiters go.
    while (m_nReleases == 0 && RT_SUCCEEDED(rv)) {
        if (!aTimeout) {
            rv = m_Condition.Wait(nullptr);
            continue;
        }
        CRtTimeValue left = deadline - RealTimeNow();
        // Time already used up gives a time-out without blocking, so a zero time-out only polls
        // the event.
        rv = left > CRtTimeValue::s_tvZero ? m_Condition.Wait(&left) : RT_ERROR_TIMEOUT;
    }
    // A release granted just as the wait timed out still counts as success. Leaving it unconsumed
    // would let a later waiter through without a signal.
    if (m_nReleases > 0) {
        --m_nReleases;
        rv = RT_OK;
    }
    --m_nWaiters;
    m_Mutex.UnLock();
    return rv;
}

int CRtEventThread::Signal() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    if (m_bManualReset) {
        m_bSignaled = true;
        // Assigned, not added: m_nWaiters still includes threads released earlier that have not
        // returned, and adding would count them twice.
        m_nReleases = m_nWaiters;
        return m_Condition.Broadcast();
    }
    // Only a waiter without a release takes this signal: with 2 waiters and 1 release pending the
    // count becomes 2, and a third signal is latched instead. Repeated signals with nobody left to
    // release collapse into one latch.
    if (m_nWaiters > m_nReleases) {
        ++m_nReleases;
        return m_Condition.Signal();
    }
    m_bSignaled = true;
    return RT_OK;
}

int CRtEventThread::Pulse() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    int rv = RT_OK;
    if (m_bManualReset) {
        m_nReleases = m_nWaiters;
        rv = m_Condition.Broadcast();
    } else if (m_nWaiters > m_nReleases) {
        ++m_nReleases;
        rv = m_Condition.Signal();
    }
    // Nothing stays latched, so a pulse without waiters has no effect on later calls to Wait.
    m_bSignaled = false;
    return rv;
}

// The name and the maximum count are ignored; the semaphore is shared only between threads of this
// process.
CRtSemaphore::CRtSemaphore(int aInitialCount, char const*, int) {
    if (::sem_init(&m_Semaphore, 0, static_cast<unsigned>(aInitialCount)) == -1) {
        RT_ERROR_TRACE("CRtSemaphore::CRtSemaphore, sem_init() failed! err=" << errno);
    }
}

CRtSemaphore::~CRtSemaphore() {
    if (::sem_destroy(&m_Semaphore) == -1)
        RT_ERROR_TRACE("CRtSemaphore::~CRtSemaphore, sem_destroy() failed! err=" << errno);
}

int CRtSemaphore::Lock() {
    while (::sem_wait(&m_Semaphore) == -1) {
        if (errno == EINTR) continue;
        RT_ERROR_TRACE("CRtSemaphore::Lock, sem_wait() failed! err=" << errno);
        return RT_ERROR_FAILURE;
    }
    return RT_OK;
}

// A count of zero or less posts nothing and succeeds. After a failure the posts already made stay
// in force.
int CRtSemaphore::PostN(int aCount) {
    for (int i = 0; i < aCount; ++i) {
        if (::sem_post(&m_Semaphore) == -1) {
            RT_ERROR_TRACE("CRtSemaphore::UnLock, sem_post() failed! err=" << errno);
            return RT_ERROR_FAILURE;
        }
    }
    return RT_OK;
}
