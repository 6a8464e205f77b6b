#include "JNIBase.h"

#include <atomic>

#include "RtDefines.h"
#include "RtEvent.h"
#include "RtLog.h"
#include "RtThread.h"

namespace {

std::atomic<int> s_nLive{0};

}  // namespace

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
        if (aFunctor) aFunctor->OnDestorySelf();
        return -1;
    }
    if (aPost) return queue->PostEvent(aFunctor, IRtEventQueue::EPRIORITY_NORMAL);
    return queue->SendEvent(aFunctor);
}
