// CRtThreadManager: the process registry of threads by type and owner of the process-wide locks.
#pragma once

#include <pthread.h>

#include <atomic>
#include <vector>

#include "RtMutex.h"
#include "RtTimeValue.h"

class CRtThread;
class IRtEventQueue;
class IRtReactor;
class IRtTimerQueue;

class CRtThreadManager {
public:
    enum {
        TT_UNKNOWN = -1,
        TT_MAIN = 0,
        TT_NETWORK = 1,
        // Lookups only: the calling thread, whatever its type.
        TT_CURRENT = 3,
        TT_USER_DEFINE_BASE = 1000
    };

    typedef unsigned TFlag;
    static constexpr TFlag TF_NONE = 0;
    static constexpr TFlag TF_JOINABLE = 1;
    static constexpr TFlag TF_DETACHED = 2;

    // Created on the first call: registers the caller as the main worker thread and starts the
    // network thread before returning. Null when the creation fails.
    static CRtThreadManager* Instance();
    // The atexit handler: destroys the registry.
    static void CleanupOnlyOne();

    int InitMainThread(int aArgc, char** aArgv);

    // The lookups return raw pointers valid until the thread object is destroyed.
    CRtThread* GetThread(int aType);
    IRtReactor* GetThreadReactor(int aType);
    IRtEventQueue* GetThreadEventQueue(int aType);
    IRtTimerQueue* GetThreadTimerQueue(int aType);
    static int IsEqualCurrentThread(int aType);

    // A task thread of the next user type; with aWithTimerQueue 0 it has an event queue only.
    int CreateUserTaskThread(CRtThread*& aThread, TFlag aFlag = TF_JOINABLE, int aWithTimerQueue = 1);
    // The new thread owns aReactor, also when the creation fails.
    int CreateReactorThread(int aType, IRtReactor* aReactor, CRtThread*& aThread);
    static IRtReactor* CreateNetworkReactor();

    int RegisterThread(CRtThread* aThread);
    int UnregisterThread(CRtThread* aThread);
    int GetAndIncreamUserType();

    // Both only from the main worker thread; they leave type 0 alone.
    int StopAllThreads(CRtTimeValue* aTimeout = nullptr);
    int JoinAllThreads();

    static void SleepMs(unsigned aMsec);
    static int GetNetworkThreadModule() { return 1; }
    static int SocketStartup() { return 0; }
    static int SocketCleanup() { return 0; }

    static bool IsThreadEqual(pthread_t aLeft, pthread_t aRight) {
        return ::pthread_equal(aLeft, aRight) != 0;
    }
    static pthread_t GetThreadSelfId() { return ::pthread_self(); }

    void GetSingletonMutex(CRtMutexThreadRecursive*& aMutex) { aMutex = &m_SingletonMutex; }
    CRtMutexThread& GetReferenceControlMutex() { return m_ReferenceControlMutex; }

    CRtThreadManager(CRtThreadManager const&) = delete;
    CRtThreadManager& operator=(CRtThreadManager const&) = delete;

private:
    friend class CRtThread;

    CRtThreadManager();
    ~CRtThreadManager();

    static CRtThreadManager* Create_i();
    // Marks the calling thread as started by a CRtThread: it may use a registry still being created.
    static void MarkThreadOfManager_i();
    int SpawnNetworkThread_i();
    std::vector<CRtThread*> CopyThreads_i();
    // Stops and joins the threads other than the caller, newest first, before the singletons go.
    void StopOtherThreads_i();

    CRtMutexThreadRecursive m_SingletonMutex;
    CRtMutexThread m_ReferenceControlMutex;
    std::vector<CRtThread*> m_Threads;
    CRtMutexThread m_ThreadsMutex;
    int m_TTpyeUserThread;
    CRtThread* m_pNetworkThread;

    static std::atomic<CRtThreadManager*> s_pInstance;
    static bool s_bThreadManagerCreated;
};
