// Reference counts of shared objects: the counting interface, the counting base over a lock policy,
// and the small shared-lock counter used by thread bookkeeping.
#pragma once

#include "RtDebug.h"
#include "RtEnsureSingleThread.h"
#include "RtMutex.h"

class IRtReferenceControl {
public:
    // Both return the count after the change.
    virtual unsigned AddReference() = 0;
    virtual unsigned ReleaseReference() = 0;

protected:
    virtual ~IRtReferenceControl() = default;
};

// The one lock guarding every thread-safe count of the process (owned by the thread manager).
CRtMutexThread& RtGetReferenceControlMutex();

// How a count is guarded: by the shared lock, or not at all for objects living on one thread.
template <class LockType>
class CRtReferenceLockT;

template <>
class CRtReferenceLockT<CRtMutexThread> {
public:
    CRtReferenceLockT() : m_pMutex(&RtGetReferenceControlMutex()) {}
    int Lock() { return m_pMutex->Lock(); }
    int UnLock() { return m_pMutex->UnLock(); }

private:
    CRtMutexThread* m_pMutex;
};

template <>
class CRtReferenceLockT<CRtMutexNullSingleThread> {
public:
    int Lock() { return RT_OK; }
    int UnLock() { return RT_OK; }

private:
    CRtEnsureSingleThread m_Est;
};

template <class LockType>
class CRtReferenceControlT {
public:
    CRtReferenceControlT() = default;
    virtual ~CRtReferenceControlT() = default;
    CRtReferenceControlT(CRtReferenceControlT const&) = delete;
    CRtReferenceControlT& operator=(CRtReferenceControlT const&) = delete;

    unsigned AddReference() {
        CRtMutexGuardT<CRtReferenceLockT<LockType> > guard(m_Lock);
        return ++m_dwReference;
    }

    unsigned ReleaseReference() {
        unsigned count;
        {
            CRtMutexGuardT<CRtReferenceLockT<LockType> > guard(m_Lock);
            RT_ASSERTE_RETURN(m_dwReference > 0, 0);
            count = --m_dwReference;
        }
        // Outside the lock: the hook may delete the object, lock included.
        if (count == 0) OnReferenceDestory();
        return count;
    }

    unsigned GetReference() {
        CRtMutexGuardT<CRtReferenceLockT<LockType> > guard(m_Lock);
        return m_dwReference;
    }

protected:
    virtual void OnReferenceDestory() { delete this; }

private:
    CRtReferenceLockT<LockType> m_Lock;
    unsigned m_dwReference = 0;
};

template <class LockType>
class CRtAtomicOperationT {
public:
    explicit CRtAtomicOperationT(long aValue = 0) : m_lValue(aValue) {}
    CRtAtomicOperationT(CRtAtomicOperationT const&) = delete;
    CRtAtomicOperationT& operator=(CRtAtomicOperationT const&) = delete;

    // Returns the value after the increment.
    long operator++() {
        CRtMutexGuardT<CRtReferenceLockT<LockType> > guard(m_Lock);
        return ++m_lValue;
    }

    long GetValue() {
        CRtMutexGuardT<CRtReferenceLockT<LockType> > guard(m_Lock);
        return m_lValue;
    }

private:
    CRtReferenceLockT<LockType> m_Lock;
    long m_lValue;
};
