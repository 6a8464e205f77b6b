/*
 * Carries a thread object from creation to deletion. Create starts the native thread, waits until
 * ThreadProc has run OnThreadInit, then registers the object; for the main type it adopts the
 * calling thread instead. ThreadProc runs the derived class's loop and cleans up after it. A
 * joinable object is deleted by Destory, so its thread must be joined before that, while a
 * detached one goes when both its loop and Destory are done.
 */
#include "RtThread.h"

#include <errno.h>
#include <openssl/crypto.h>

#include <new>

#include "RtConditionVariable.h"
#include "RtDebug.h"
#include "RtLog.h"

pthread_t const CRtThread::INVALID_HANDLE = static_cast<pthread_t>(-1);

CRtThread::CRtThread()
    : m_Tid(INVALID_HANDLE),
      m_Handle(INVALID_HANDLE),
      m_Type(CRtThreadManager::TT_UNKNOWN),
      m_Flag(CRtThreadManager::TF_NONE),
      m_bStopped(false),
      m_pEvent4Start(nullptr),
      m_bRegistered(false),
      m_bNativeThread(false),
      m_bJoined(false) {}

CRtThread::~CRtThread() {
    RT_INFO_TRACE("CRtThread::~CRtThread m_bRegistered=" << m_bRegistered);
    // Destory clears this flag after unregistering, so the registry is not asked twice.
    if (m_bRegistered) {
        CRtThreadManager::Instance()->UnregisterThread(this);
        m_bRegistered = false;
    }
    delete m_pEvent4Start;
}

int CRtThread::Create(int aType, CRtThreadManager::TFlag aFlag) {
    RT_INFO_TRACE_THIS("CRtThread::Create, aType=" << aType << " aFlag=" << aFlag);
    // The type doubles as the mark of a used object: a second Create is refused.
    RT_ASSERTE_RETURN(m_Type == CRtThreadManager::TT_UNKNOWN, RT_ERROR_ALREADY_INITIALIZED);
    RT_ASSERTE_RETURN(aType != CRtThreadManager::TT_UNKNOWN, RT_ERROR_INVALID_ARG);

    m_Type = aType;
    // A zero flag falls back to joinable.
    m_Flag = aFlag ? aFlag : CRtThreadManager::TF_JOINABLE;

    if (aType == CRtThreadManager::TT_MAIN) {
        // The calling thread becomes the main worker thread.
        m_Tid = ::pthread_self();
    } else {
        // Must exist before the thread starts, because ThreadProc signals it only if it finds it.
        m_pEvent4Start = new (std::nothrow) CRtEventThread();
        if (!m_pEvent4Start) return RT_ERROR_OUT_OF_MEMORY;
        pthread_t tid;
        int rv = StartNativeThread_i(tid);
        if (RT_FAILED(rv)) {
            delete m_pEvent4Start;
            m_pEvent4Start = nullptr;
            return rv;
        }
        m_Handle = tid;
        // After this the new thread has stored its id and finished OnThreadInit, so the registry
        // never lists it half set up.
        m_pEvent4Start->Wait();
        delete m_pEvent4Start;
        m_pEvent4Start = nullptr;
    }

    int rv = CRtThreadManager::Instance()->RegisterThread(this);
    // Fails, for example, when the type is already registered. The native thread is running by
    // now, so it is asked to stop and is joined; the object itself stays with the caller, who ends
    // it with Destory.
    if (RT_FAILED(rv)) {
        Stop(nullptr);
        Join();
        return rv;
    }
    m_bRegistered = true;
    return RT_OK;
}

int CRtThread::CreateIndirection(int aType, CRtThreadManager::TFlag aFlag) {
    // A request for the main type from a thread other than the one that owns the object starts
    // nothing and still reports success.
    if (aType == CRtThreadManager::TT_MAIN && !CRtThreadManager::IsThreadEqual(m_Tid, ::pthread_self()))
        return RT_OK;
    m_Type = aType;
    m_Flag = aFlag ? aFlag : CRtThreadManager::TF_JOINABLE;
    pthread_t tid;
    int rv = StartNativeThread_i(tid);
    // ThreadProc stores the same id from the new thread; either store may come first.
    if (RT_SUCCEEDED(rv)) m_Tid = tid;
    return rv;
}

int CRtThread::StartNativeThread_i(pthread_t& aTid) {
    pthread_attr_t attr;
    int err = ::pthread_attr_init(&attr);
    if (err) {
        RT_ERROR_TRACE("CRtThread::Create, pthread_attr_init() failed! err=" << err);
        return RT_ERROR_UNEXPECTED;
    }
    int detach = PTHREAD_CREATE_JOINABLE;
    // Joinable wins when both flags are given.
    if (!IsJoinable() && (m_Flag & CRtThreadManager::TF_DETACHED)) detach = PTHREAD_CREATE_DETACHED;
    err = ::pthread_attr_setdetachstate(&attr, detach);
    if (err) {
        RT_ERROR_TRACE("CRtThread::Create, pthread_attr_setdetachstate() failed! err=" << err);
        ::pthread_attr_destroy(&attr);
        return RT_ERROR_UNEXPECTED;
    }
    // The flag is set before the thread may end: a detached thread's object can be gone right after.
    m_bNativeThread = true;
    err = ::pthread_create(&aTid, &attr, &CRtThread::ThreadProc, this);
    ::pthread_attr_destroy(&attr);
    if (err) {
        // Taken back, or Destory on a detached object would wait for the end of a loop that never
        // started.
        m_bNativeThread = false;
        RT_ERROR_TRACE("CRtThread::Create, pthread_create() failed! err=" << err);
        return RT_ERROR_UNEXPECTED;
    }
    return RT_OK;
}

int CRtThread::Stop(CRtTimeValue* aTimeout) {
    (void)aTimeout;
    return RT_ERROR_NOT_IMPLEMENTED;
}

void CRtThread::OnThreadInit() {}

IRtReactor* CRtThread::GetReactor() {
    return nullptr;
}

IRtEventQueue* CRtThread::GetEventQueue() {
    return nullptr;
}

IRtTimerQueue* CRtThread::GetTimerQueue() {
    return nullptr;
}

int CRtThread::Join(unsigned aTimeout) {
    (void)aTimeout;
    pthread_t tid = m_Tid;
    // A thread waiting for its own end would never return.
    if (CRtThreadManager::IsThreadEqual(tid, ::pthread_self())) {
        RT_WARNING_TRACE_THIS("CRtThread::Join, join in the same thread!");
        return RT_ERROR_FAILURE;
    }
    if (m_bJoined) return RT_OK;
    // A detached thread cannot be joined, and may already be gone.
    int err = (m_bNativeThread && !IsJoinable()) ? EINVAL : ::pthread_join(tid, nullptr);
    // pthread functions return their error code and do not set errno.
    if (err) {
        RT_ERROR_TRACE_THIS("CRtThread::Join, pthread_join() failed! err=" << err
                                                                           << " tid=" << (unsigned long)tid);
        return RT_ERROR_FAILURE;
    }
    m_bJoined = true;
    return RT_OK;
}

// Without a detached native thread the object is deleted at once. Otherwise this is only one of
// two ends, and the object may outlive the call until its loop has returned.
int CRtThread::Destory(int aReason) {
    RT_INFO_TRACE("CRtThread::Destory, aReason=" << aReason);
    if (m_bRegistered) {
        int rv = CRtThreadManager::Instance()->UnregisterThread(this);
        m_bRegistered = false;
        RT_INFO_TRACE("CRtThread::Destory, after UnregisterThread rv=" << rv);
    }
    if (IsJoinable() || !m_bNativeThread)
        delete this;
    else
        FinishDetached_i();
    return RT_OK;
}

void CRtThread::FinishDetached_i() {
    // The increment is made under a lock and returns the new value, so the first end gets 1 and
    // leaves, and the second gets 2 and deletes, whichever order they come in.
    if (++m_NeedDelete > 1) delete this;
}

bool CRtThread::IsJoinableNative_i() const {
    return m_bNativeThread && IsJoinable();
}

void* CRtThread::ThreadProc(void* aParam) {
    CRtThread* pThread = static_cast<CRtThread*>(aParam);
    RT_INFO_TRACE("CRtThread::ThreadProc, begin this=" << aParam);
    RT_ASSERTE_RETURN(pThread, nullptr);

    // Set here, not by the creator: the loop may look itself up before pthread_create returns.
    pThread->m_Tid = ::pthread_self();
    // Must precede OnThreadInit. During creation of the registry its creator waits for this
    // thread, so an Instance call from here has to get the unfinished registry; waiting for the
    // finished one would deadlock.
    CRtThreadManager::MarkThreadOfManager_i();
    pThread->OnThreadInit();
    // CreateIndirection makes no event, since nobody waits for its thread to initialise.
    if (pThread->m_Type != CRtThreadManager::TT_MAIN && pThread->m_pEvent4Start)
        pThread->m_pEvent4Start->Signal();

    pThread->OnThreadRun();
    // The loop is over: libcrypto's per-thread state (random generator, error queue) goes with it.
    OPENSSL_thread_stop();

    RT_INFO_TRACE("CRtThread::ThreadProc, quit ... this=" << aParam);
    // Last: once a detached object is handed over, its owner may take the process down.
    if (!pThread->IsJoinable()) pThread->FinishDetached_i();
    return nullptr;
}
