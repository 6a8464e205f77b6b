// Mutexes over pthreads, the null lock of the single-thread policy, and the scoped guard.
#pragma once

#include <pthread.h>

#include "RtDefines.h"

// The base leaves m_Lock uninitialised; a derived constructor must initialise it before the first
// Lock. The protected, non-virtual destructor keeps outside code from deleting through a base
// pointer.
class CRtMutexBase {
public:
    int Lock();
    int TryLock();
    int UnLock();
    pthread_mutex_t& GetMutexType() { return m_Lock; }

protected:
    CRtMutexBase() = default;
    ~CRtMutexBase();
    CRtMutexBase(CRtMutexBase const&) = delete;
    CRtMutexBase& operator=(CRtMutexBase const&) = delete;

    pthread_mutex_t m_Lock;
};

class CRtMutexThread : public CRtMutexBase {
public:
    CRtMutexThread();
};

// The owning thread may lock again, and must unlock as many times as it locked.
class CRtMutexThreadRecursive : public CRtMutexBase {
public:
    CRtMutexThreadRecursive();
};

// Lock type of objects that live on one thread: locks nothing.
class CRtMutexNullSingleThread {
public:
    int Lock() { return RT_OK; }
    int TryLock() { return RT_OK; }
    int UnLock() { return RT_OK; }
};

// Holds the lock until scope end, or until an earlier UnLock.
template <class MutexType>
class CRtMutexGuardT {
public:
    explicit CRtMutexGuardT(MutexType& aMutex) : m_Mutex(aMutex), m_bLocked(false) { Lock(); }
    ~CRtMutexGuardT() { UnLock(); }
    CRtMutexGuardT(CRtMutexGuardT const&) = delete;
    CRtMutexGuardT& operator=(CRtMutexGuardT const&) = delete;

    int Lock() {
        int rv = m_Mutex.Lock();
        m_bLocked = RT_SUCCEEDED(rv);
        return rv;
    }
    int UnLock() {
        // After an early UnLock or a failed Lock, the destructor's call stops here and leaves the
        // mutex alone.
        if (!m_bLocked) return RT_OK;
        m_bLocked = false;
        return m_Mutex.UnLock();
    }

private:
    MutexType& m_Mutex;
    bool m_bLocked;
};
