// CRtThread: one native thread of the system, registered by type in CRtThreadManager.
#pragma once

#include <pthread.h>

#include <atomic>

#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtThreadManager.h"
#include "RtTimeValue.h"

class CRtEventThread;
class IRtEventQueue;
class IRtReactor;
class IRtTimerQueue;

class CRtThread {
public:
    CRtThread();

    // Creates and registers the thread; returns once OnThreadInit has run on it.
    virtual int Create(int aType, CRtThreadManager::TFlag aFlag = CRtThreadManager::TF_JOINABLE);
    // Runs the loop of an object already created and registered on a new native thread.
    virtual int CreateIndirection(int aType, CRtThreadManager::TFlag aFlag = CRtThreadManager::TF_JOINABLE);
    virtual int Stop(CRtTimeValue* aTimeout = nullptr);
    virtual void OnThreadInit();
    virtual void OnThreadRun() = 0;
    virtual IRtReactor* GetReactor();
    virtual IRtEventQueue* GetEventQueue();
    virtual IRtTimerQueue* GetTimerQueue();

    pthread_t GetThreadId() const { return m_Tid.load(); }
    pthread_t GetThreadHandle() const { return m_Handle; }
    int GetThreadType() const { return m_Type.load(); }
    bool IsStopped() const { return m_bStopped.load(); }
    int Join(unsigned aTimeout = 0);
    // Unregisters and deletes the object; a detached thread's object only once its loop is over.
    int Destory(int aReason);

    static void* ThreadProc(void* aParam);

    static pthread_t const INVALID_HANDLE;

    CRtThread(CRtThread const&) = delete;
    CRtThread& operator=(CRtThread const&) = delete;

protected:
    virtual ~CRtThread();

    bool IsJoinable() const { return (m_Flag & CRtThreadManager::TF_JOINABLE) != 0; }
    void SetStopped() { m_bStopped = true; }

private:
    friend class CRtThreadManager;

    int StartNativeThread_i(pthread_t& aTid);
    // Counts the two ends of a detached thread (its loop, Destory); the second deletes.
    void FinishDetached_i();
    // Whether the manager may wait for this thread at shutdown.
    bool IsJoinableNative_i() const;

    std::atomic<pthread_t> m_Tid;
    pthread_t m_Handle;
    std::atomic<int> m_Type;
    CRtThreadManager::TFlag m_Flag;
    std::atomic<bool> m_bStopped;
    CRtEventThread* m_pEvent4Start;
    bool m_bRegistered;
    CRtAtomicOperationT<CRtMutexThread> m_NeedDelete;
    // A native thread was started for this object (Create of types other than 0, CreateIndirection).
    bool m_bNativeThread;
    // pthread_join may be called once only.
    bool m_bJoined;
};
