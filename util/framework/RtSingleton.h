// CRtSingletonT: a lazily created process-wide service whose holder is destroyed by CleanupAll.
#pragma once

#include <atomic>

#include "RtCleanUp.h"
#include "RtMutex.h"

// The holder keeps the service as a member, so both live and die together. Creation is
// double-checked: the usual call costs one atomic load, and the lock is taken only while no holder
// is seen.
template <class T>
class CRtSingletonT : public CRtCleanUpBase {
public:
    static T* Instance() {
        CRtSingletonT* pHolder = s_pInstance.load(std::memory_order_acquire);
        if (!pHolder) {
            CRtMutexGuardT<CRtMutexThreadRecursive> guard(GetSingletonMutex());
            // Another thread may have created the holder while this one waited for the lock.
            pHolder = s_pInstance.load(std::memory_order_relaxed);
            if (!pHolder) {
                pHolder = new CRtSingletonT();
                // Release pairs with the acquire load above, so a reader that sees the pointer
                // also sees a fully constructed T.
                s_pInstance.store(pHolder, std::memory_order_release);
            }
        }
        return &pHolder->m_Instance;
    }

    // Runs under the singleton lock, from CleanupAll.
    void CleanUp() override {
        delete this;
        s_pInstance.store(nullptr, std::memory_order_release);
    }

private:
    CRtSingletonT() = default;

    T m_Instance;

    static std::atomic<CRtSingletonT*> s_pInstance;
};

template <class T>
std::atomic<CRtSingletonT<T>*> CRtSingletonT<T>::s_pInstance{nullptr};
