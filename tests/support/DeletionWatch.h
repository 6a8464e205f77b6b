// Test helper: learns on which thread an object was deleted. Made the first base of a watched
// subclass, CDeletionSignal is destroyed last, so its signal means the whole object is gone.
#pragma once

#include <pthread.h>

#include "RtConditionVariable.h"

namespace rttest {

struct CDeletion {
    CRtEventThread m_Done;
    pthread_t m_Thread = pthread_t();
};

class CDeletionSignal {
public:
    explicit CDeletionSignal(CDeletion* aDeletion) : m_pDeletion(aDeletion) {}
    ~CDeletionSignal() {
        m_pDeletion->m_Thread = ::pthread_self();
        m_pDeletion->m_Done.Signal();
    }

private:
    CDeletion* m_pDeletion;
};

}  // namespace rttest
