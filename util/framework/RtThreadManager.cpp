/*
 * Keeps the process's registry of threads, at most one per type, and controls its life. The first
 * call of Instance builds it: the calling thread becomes the main thread, the network thread is
 * started, and only then is the registry published to other threads. Lookups and changes of the
 * list take one mutex, while stopping and joining work on a copy so that ending threads can still
 * use the registry. At process exit the destructor stops the other threads, destroys the
 * singletons and finally deletes the thread objects.
 */
#include "RtThreadManager.h"

#include <errno.h>
#include <stdlib.h>
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <new>

#include "RtCleanUp.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "RtReactorSelect.h"
#include "RtThread.h"
#include "RtThreadReactor.h"
#include "RtThreadTask.h"

std::atomic<CRtThreadManager*> CRtThreadManager::s_pInstance{nullptr};
bool CRtThreadManager::s_bThreadManagerCreated = false;

namespace {

// The registry under construction is published only once its main and network threads exist;
// meanwhile its creator and the threads it starts use it, and other first callers wait.
struct CCreation {
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    // Set while InitMainThread runs, and also during the deletion that follows its failure.
    CRtThreadManager* m_pCreating = nullptr;
    // Meaningful only while m_pCreating is set.
    pthread_t m_CreatorTid;
};

// A local static is built on first use, so this also works when Instance is called while other
// static objects are still being constructed.
CCreation& GetCreation() {
    static CCreation s_Creation;
    return s_Creation;
}

// Set on threads started through CRtThread::ThreadProc; Create_i reads it to tell them from
// outside callers.
thread_local bool t_bThreadOfManager = false;

}  // namespace

CRtThreadManager::CRtThreadManager() : m_TTpyeUserThread(TT_USER_DEFINE_BASE), m_pNetworkThread(nullptr) {
    RT_INFO_TRACE_THIS("CRtThreadManager::CRtThreadManager,");
}

CRtThreadManager::~CRtThreadManager() {
    RT_INFO_TRACE("CRtThreadManager::~CRtThreadManager");
    // The other threads end before the singletons they may still be using are destroyed.
    StopOtherThreads_i();
    CRtCleanUpBase::CleanupAll();

    std::vector<CRtThread*> threads;
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_ThreadsMutex);
        // Destory calls UnregisterThread, which takes the same mutex and erases from m_Threads.
        // With the list moved out and the mutex free, it finds nothing and this walk stays valid.
        threads.swap(m_Threads);
    }
    for (CRtThread* pThread : threads) {
        if (!pThread->IsStopped()) pThread->Stop(nullptr);
        // For threads joined in StopOtherThreads_i this returns at once, because Join remembers
        // that it succeeded.
        if (pThread->IsJoinableNative_i()) pThread->Join();
        pThread->Destory(0);
    }
    m_pNetworkThread = nullptr;
    // Cleared only now, since Destory above still reaches the registry through Instance.
    s_pInstance = nullptr;
    RT_INFO_TRACE("CRtThreadManager::~CRtThreadManager end");
}

// Goes from the newest to the oldest: with main, network and two user threads registered in that
// order, the second user thread ends first and the network thread last. The main thread normally
// has no native thread of its own and is skipped, as is the caller. Detached threads are told to
// stop but not waited for.
void CRtThreadManager::StopOtherThreads_i() {
    std::vector<CRtThread*> threads = CopyThreads_i();
    for (auto it = threads.rbegin(); it != threads.rend(); ++it) {
        CRtThread* pThread = *it;
        if (!pThread->m_bNativeThread || IsThreadEqual(pThread->GetThreadId(), GetThreadSelfId())) continue;
        if (!pThread->IsStopped()) pThread->Stop(nullptr);
        if (pThread->IsJoinable()) pThread->Join();
    }
}

CRtThreadManager* CRtThreadManager::Instance() {
    CRtThreadManager* pManager = s_pInstance.load(std::memory_order_acquire);
    return pManager ? pManager : Create_i();
}

void CRtThreadManager::MarkThreadOfManager_i() {
    t_bThreadOfManager = true;
}

// Lets one thread build the registry while others sleep. The condition is looked at again after
// each wake-up, so if a creation fails, one of the waiting callers finds neither a registry nor a
// creator and tries again itself.
CRtThreadManager* CRtThreadManager::Create_i() {
    CCreation& creation = GetCreation();
    std::unique_lock<std::mutex> lock(creation.m_Mutex);
    for (;;) {
        CRtThreadManager* pManager = s_pInstance.load(std::memory_order_acquire);
        if (pManager) return pManager;
        if (!creation.m_pCreating) break;
        // These callers take part in the creation. Making them wait for its end would block it for
        // good, because the creator itself waits for the network thread to start.
        if (t_bThreadOfManager || IsThreadEqual(creation.m_CreatorTid, GetThreadSelfId()))
            return creation.m_pCreating;
        creation.m_Done.wait(lock);
    }

    RT_INFO_TRACE("CRtThreadManager::Instance, new CRtThreadManager.");
    CRtThreadManager* pManager = new (std::nothrow) CRtThreadManager();
    if (!pManager) return nullptr;
    // Needed before InitMainThread, whose threads register themselves through Instance and come
    // back into this function.
    creation.m_pCreating = pManager;
    creation.m_CreatorTid = GetThreadSelfId();
    // Those nested calls lock this mutex too, so it cannot stay held during the initialisation.
    lock.unlock();

    int rv = pManager->InitMainThread(0, nullptr);
    if (RT_FAILED(rv)) {
        // Still reachable as the registry in creation while its destructor runs.
        delete pManager;
        pManager = nullptr;
    }

    lock.lock();
    creation.m_pCreating = nullptr;
    if (pManager) {
        s_bThreadManagerCreated = true;
        // Release pairs with the acquire loads in Instance and Create_i: whoever sees the pointer
        // also sees both threads registered.
        s_pInstance.store(pManager, std::memory_order_release);
    }
    // Done after a failure too, or the waiting callers would sleep on.
    creation.m_Done.notify_all();
    lock.unlock();

    // Registered only for a published registry. If this fails, the registry still works but is not
    // deleted at exit.
    if (pManager && ::atexit(&CRtThreadManager::CleanupOnlyOne) != 0)
        RT_ERROR_TRACE("CRtThreadManager::Instance, atexit() failed. err=" << errno);
    return pManager;
}

void CRtThreadManager::CleanupOnlyOne() {
    RT_INFO_TRACE("CRtThreadManager::CleanupOnlyOne");
    CRtThreadManager* pManager = s_pInstance.load();
    if (s_bThreadManagerCreated && pManager) delete pManager;
    s_pInstance = nullptr;
    RT_INFO_TRACE("CRtThreadManager::CleanupOnlyOne, end");
}

int CRtThreadManager::InitMainThread(int aArgc, char** aArgv) {
    (void)aArgc;
    (void)aArgv;
    RT_INFO_TRACE("CRtThreadManager::InitMainThread,");
    {
        // Held for the check alone, because RegisterThread below takes the same mutex.
        CRtMutexGuardT<CRtMutexThread> guard(m_ThreadsMutex);
        if (!m_Threads.empty()) {
            RT_ERROR_TRACE(
                "CRtThreadManager::InitMainThread, You should InitMainThread before creating other thread!");
            return RT_ERROR_ALREADY_INITIALIZED;
        }
    }

    CRtThreadTask* pMain = new (std::nothrow) CRtThreadTask();
    if (!pMain) return RT_ERROR_OUT_OF_MEMORY;
    // Starts no native thread: whichever thread first called Instance becomes the main thread.
    int rv = pMain->Create(TT_MAIN, TF_JOINABLE);
    if (RT_FAILED(rv)) {
        pMain->Destory(rv);
        return rv;
    }
    rv = SpawnNetworkThread_i();
    if (RT_FAILED(rv)) {
        // Takes the main thread off the registry again and deletes it.
        pMain->Destory(rv);
        return RT_ERROR_UNEXPECTED;
    }
    // ThreadProc does not run for the adopted thread, so its initialisation is called by hand,
    // once the network thread exists.
    pMain->OnThreadInit();
    return RT_OK;
}

int CRtThreadManager::SpawnNetworkThread_i() {
    if (m_pNetworkThread) return RT_OK;
    CRtThread* pThread = nullptr;
    int rv = CreateReactorThread(TT_NETWORK, CreateNetworkReactor(), pThread);
    if (RT_FAILED(rv)) return rv;
    // Locked only for the pointer; CreateReactorThread has already registered the thread under
    // this mutex.
    CRtMutexGuardT<CRtMutexThread> guard(m_ThreadsMutex);
    m_pNetworkThread = pThread;
    return RT_OK;
}

// The copy holds plain pointers and keeps no thread alive: none of them may be destroyed while a
// caller walks it.
std::vector<CRtThread*> CRtThreadManager::CopyThreads_i() {
    CRtMutexGuardT<CRtMutexThread> guard(m_ThreadsMutex);
    return m_Threads;
}

// TT_CURRENT compares native thread ids, other values compare types. A calling thread that was
// never registered gets null. The mutex is released on return, so the caller must know that the
// thread lives on.
CRtThread* CRtThreadManager::GetThread(int aType) {
    pthread_t self = GetThreadSelfId();
    CRtMutexGuardT<CRtMutexThread> guard(m_ThreadsMutex);
    for (CRtThread* pThread : m_Threads) {
        bool match = aType == TT_CURRENT ? IsThreadEqual(pThread->GetThreadId(), self)
                                         : pThread->GetThreadType() == aType;
        if (match) return pThread;
    }
    return nullptr;
}

IRtReactor* CRtThreadManager::GetThreadReactor(int aType) {
    CRtThread* pThread = GetThread(aType);
    return pThread ? pThread->GetReactor() : nullptr;
}

IRtEventQueue* CRtThreadManager::GetThreadEventQueue(int aType) {
    CRtThread* pThread = GetThread(aType);
    return pThread ? pThread->GetEventQueue() : nullptr;
}

IRtTimerQueue* CRtThreadManager::GetThreadTimerQueue(int aType) {
    CRtThread* pThread = GetThread(aType);
    return pThread ? pThread->GetTimerQueue() : nullptr;
}

int CRtThreadManager::IsEqualCurrentThread(int aType) {
    CRtThreadManager* pManager = Instance();
    CRtThread* pThread = pManager ? pManager->GetThread(aType) : nullptr;
    return pThread && IsThreadEqual(pThread->GetThreadId(), GetThreadSelfId()) ? 1 : 0;
}

// aThread is written only on success. The types come from a counter that is raised before use, so
// the first user thread gets TT_USER_DEFINE_BASE + 1 and no two get the same.
int CRtThreadManager::CreateUserTaskThread(CRtThread*& aThread, TFlag aFlag, int aWithTimerQueue) {
    CRtThread* pThread = aWithTimerQueue ? static_cast<CRtThread*>(new (std::nothrow) CRtThreadTask())
                                         : new (std::nothrow) CRtThreadTaskWithEventQueueOnly();
    RT_ASSERTE_RETURN(pThread, RT_ERROR_OUT_OF_MEMORY);
    int rv = pThread->Create(GetAndIncreamUserType(), aFlag);
    if (RT_FAILED(rv)) {
        pThread->Destory(rv);
        return rv;
    }
    aThread = pThread;
    return RT_OK;
}

int CRtThreadManager::CreateReactorThread(int aType, IRtReactor* aReactor, CRtThread*& aThread) {
    RT_ASSERTE_RETURN(aReactor, RT_ERROR_INVALID_ARG);
    CRtThreadReactor* pThread = new (std::nothrow) CRtThreadReactor();
    if (!pThread) {
        // No thread object exists to take the reactor over, so it is deleted here.
        delete aReactor;
        return RT_ERROR_OUT_OF_MEMORY;
    }
    int rv = pThread->Init(aReactor);
    // The reactor must be in place before Create, which starts the native thread and with it the
    // loop.
    if (RT_SUCCEEDED(rv)) rv = pThread->Create(aType, TF_JOINABLE);
    if (RT_FAILED(rv)) {
        pThread->Destory(rv);
        return rv;
    }
    aThread = pThread;
    return RT_OK;
}

IRtReactor* CRtThreadManager::CreateNetworkReactor() {
    return new (std::nothrow) CRtReactorSelect();
}

int CRtThreadManager::RegisterThread(CRtThread* aThread) {
    RT_ASSERTE_RETURN(aThread, RT_ERROR_INVALID_ARG);
    CRtMutexGuardT<CRtMutexThread> guard(m_ThreadsMutex);
    for (CRtThread* pThread : m_Threads) {
        // Refusing a second thread of a type keeps GetThread by type unambiguous.
        if (pThread == aThread || pThread->GetThreadType() == aThread->GetThreadType()) {
            RT_ERROR_TRACE("CRtThreadManager::RegisterThread, have registered. aThread="
                           << aThread << " tid=" << (unsigned long)aThread->GetThreadId()
                           << " type=" << aThread->GetThreadType());
            return RT_ERROR_FOUND;
        }
    }
    m_Threads.push_back(aThread);
    return RT_OK;
}

int CRtThreadManager::UnregisterThread(CRtThread* aThread) {
    RT_ASSERTE_RETURN(aThread, RT_ERROR_INVALID_ARG);
    CRtMutexGuardT<CRtMutexThread> guard(m_ThreadsMutex);
    RT_INFO_TRACE_THIS("CRtThreadManager::UnregisterThread, thread=" << aThread);
    for (auto it = m_Threads.begin(); it != m_Threads.end(); ++it) {
        if (*it == aThread || (*it)->GetThreadType() == aThread->GetThreadType()) {
            // Forgetting the pointer avoids a dangling one and lets SpawnNetworkThread_i start a
            // new network thread.
            if (*it == m_pNetworkThread) m_pNetworkThread = nullptr;
            m_Threads.erase(it);
            return RT_OK;
        }
    }
    return RT_ERROR_NOT_FOUND;
}

int CRtThreadManager::GetAndIncreamUserType() {
    CRtMutexGuardT<CRtMutexThread> guard(m_ThreadsMutex);
    return ++m_TTpyeUserThread;
}

// Only asks the threads to stop; JoinAllThreads waits for them. Both must be called on the main
// thread when one is registered, and both leave it out.
int CRtThreadManager::StopAllThreads(CRtTimeValue* aTimeout) {
    CRtThread* pMain = GetThread(TT_MAIN);
    if (pMain) RT_ASSERTE_RETURN(IsThreadEqual(pMain->GetThreadId(), GetThreadSelfId()), RT_ERROR_FAILURE);
    for (CRtThread* pThread : CopyThreads_i()) {
        if (pThread->GetThreadType() != TT_MAIN) pThread->Stop(aTimeout);
    }
    return RT_OK;
}

int CRtThreadManager::JoinAllThreads() {
    CRtThread* pMain = GetThread(TT_MAIN);
    if (pMain) RT_ASSERTE_RETURN(IsThreadEqual(pMain->GetThreadId(), GetThreadSelfId()), RT_ERROR_FAILURE);
    for (CRtThread* pThread : CopyThreads_i()) {
        // A detached thread makes Join fail; that result is ignored and the walk goes on.
        if (pThread->GetThreadType() != TT_MAIN) pThread->Join();
    }
    return RT_OK;
}

void CRtThreadManager::SleepMs(unsigned aMsec) {
    // tv_nsec must stay below one second, hence the split: 2500 ms becomes 2 s and 500000000 ns.
    timespec left = {static_cast<time_t>(aMsec / 1000), static_cast<long>(aMsec % 1000) * 1000000L};
    // An interrupted nanosleep writes the remaining time into left, so the retry sleeps only the
    // rest.
    while (::nanosleep(&left, &left) == -1) {
        if (errno != EINTR) {
            RT_ERROR_TRACE("CRtThreadManager::SleepMs,nanosleep() failed! err=" << errno);
            return;
        }
    }
}
