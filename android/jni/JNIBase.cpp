/*
 * Carries calls from other threads to the event queue of the main worker thread. SendCall and
 * PostCall wrap a std::function in a CCall, HandOff traces the thread ids, and Switch2Thread finds
 * the queue and either posts the functor or sends it and waits.
 */
#include "JNIBase.h"

#include <atomic>

#include "RtDefines.h"
#include "RtEvent.h"
#include "RtLog.h"
#include "RtThread.h"

namespace {

// Atomic, so the count stays right when wrappers are created and destroyed on different threads.
std::atomic<int> s_nLive{0};

// A call run once on the thread it is handed to.
class CCall : public Function::Functor {
public:
    explicit CCall(std::function<void()> aCall) : m_Call(std::move(aCall)) {}
    int OnEventFire() override {
        m_Call();
        return 0;
    }

private:
    std::function<void()> m_Call;
};

}  // namespace

// A null thread is accepted: IsMainThread is then false, and each hand-off fails with -1.
CJNIBase::CJNIBase(CRtThread* aMainThread)
    : m_selfThreadID(aMainThread ? aMainThread->GetThreadId() : CRtThread::INVALID_HANDLE),
      m_pMainThread(aMainThread) {
    RT_INFO_TRACE_THIS("CJNIBase::CJNIBase, main thread=" << (void const*)aMainThread);
    ++s_nLive;
}

CJNIBase::~CJNIBase() {
    --s_nLive;
}

int CJNIBase::LiveCount() {
    return s_nLive;
}

bool CJNIBase::IsMainThread() const {
    return m_pMainThread && CRtThreadManager::IsThreadEqual(m_selfThreadID, CRtThreadManager::GetThreadSelfId());
}

int CJNIBase::Switch2MainThread(Function::Functor* aFunctor, int aPost) {
    return Switch2Thread(m_pMainThread, aFunctor, aPost);
}

int CJNIBase::Switch2Thread(CRtThread* aThread, Function::Functor* aFunctor, int aPost) {
    IRtEventQueue* queue = aThread ? aThread->GetEventQueue() : nullptr;
    if (!queue) {
        RT_ERROR_TRACE("JniConference::Switch2MainThread MainThread IS NULL");
        // No queue has taken the functor, so it has to be disposed of here.
        if (aFunctor) aFunctor->OnDestorySelf();
        return -1;
    }
    if (aPost) return queue->PostEvent(aFunctor, IRtEventQueue::EPRIORITY_NORMAL);
    return queue->SendEvent(aFunctor);
}

int CJNIBase::HandOff(char const* aOperation, Function::Functor* aFunctor, int aPost) {
    RT_INFO_TRACE("<" << aOperation << "> CRtThreadManager::GetThreadSelfId():"
                      << (unsigned long)CRtThreadManager::GetThreadSelfId());
    RT_INFO_TRACE("<" << aOperation << "> m_selfThreadID:" << (unsigned long)m_selfThreadID);
    return Switch2MainThread(aFunctor, aPost);
}

int CJNIBase::SendCall(char const* aOperation, std::function<int()> aCall) {
    int result = 0;
    // The sender waits, so the result may live on its stack.
    int rv = HandOff(aOperation, new CCall([&result, &aCall] { result = aCall(); }), 0);
    // The result counts only when the send returned 0; otherwise the caller gets the send's own
    // code.
    return rv != 0 ? rv : result;
}

// Nobody waits for this call, so it is moved into the functor and must not refer to the caller's
// locals.
int CJNIBase::PostCall(char const* aOperation, std::function<void()> aCall) {
    return HandOff(aOperation, new CCall(std::move(aCall)), 1);
}
