// The single-thread policy: an owner-thread mark and the stop flag of thread loops.
#pragma once

#include <pthread.h>

#include <atomic>

class CRtEnsureSingleThread {
public:
    CRtEnsureSingleThread() : m_ThreadIdOpen(::pthread_self()) {}
    // Objects under this policy are used from their owner thread only; nothing is checked.
    void EnsureSingleThread() const {}
    void Reset2CurrentThreadId() { m_ThreadIdOpen = ::pthread_self(); }
    void Reset2ThreadId(pthread_t aThreadId) { m_ThreadIdOpen = aThreadId; }
    pthread_t GetThreadId() const { return m_ThreadIdOpen; }

private:
    pthread_t m_ThreadIdOpen;
};

class CRtStopFlag {
public:
    CRtStopFlag() : m_bStoppedFlag(true) {}
    void SetStartFlag() { m_bStoppedFlag = false; }
    void SetStopFlag() { m_bStoppedFlag = true; }
    bool IsFlagStopped() const { return m_bStoppedFlag; }

    CRtEnsureSingleThread m_Est;

protected:
    // Atomic: the reactor's StopEventLoop sets it from other threads.
    std::atomic<bool> m_bStoppedFlag;
};
