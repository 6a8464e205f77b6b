/*
 * Wraps the pthread mutex calls and turns their results into RT codes. The two constructors
 * initialise the lock inherited from the base and the base destructor destroys it, so locking and
 * unlocking are shared and the variants differ just in the mutex attributes.
 */
#include "RtMutex.h"

#include <errno.h>

#include "RtLog.h"

CRtMutexBase::~CRtMutexBase() {
    int err = ::pthread_mutex_destroy(&m_Lock);
    if (err != 0) RT_ERROR_TRACE("CRtMutexBase::~CRtMutexBase, pthread_mutex_destroy() failed! err=" << err);
}

int CRtMutexBase::Lock() {
    return ::pthread_mutex_lock(&m_Lock) == 0 ? RT_OK : RT_ERROR_FAILURE;
}

int CRtMutexBase::TryLock() {
    // A busy lock and a real error both come back as RT_ERROR_FAILURE, without blocking.
    return ::pthread_mutex_trylock(&m_Lock) == 0 ? RT_OK : RT_ERROR_FAILURE;
}

int CRtMutexBase::UnLock() {
    int err = ::pthread_mutex_unlock(&m_Lock);
    if (err != 0) {
        RT_ERROR_TRACE("CRtMutexBase::UnLock, pthread_mutex_unlock() failed! err=" << err);
        return RT_ERROR_FAILURE;
    }
    return RT_OK;
}

CRtMutexThread::CRtMutexThread() {
    int err = ::pthread_mutex_init(&m_Lock, nullptr);
    if (err != 0) RT_ERROR_TRACE("CRtMutexThread::CRtMutexThread, pthread_mutex_init() failed! err=" << err);
}

CRtMutexThreadRecursive::CRtMutexThreadRecursive() {
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    // The mutex keeps no link to attr, which can be destroyed straight after this call.
    int err = ::pthread_mutex_init(&m_Lock, &attr);
    ::pthread_mutexattr_destroy(&attr);
    if (err != 0) {
        RT_ERROR_TRACE(
            "CRtMutexThreadRecursive::CRtMutexThreadRecursive, pthread_mutex_init() failed! err=" << err);
    }
}
