#include "JNIConfClient.h"

#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"

namespace {

// The result of an action on the direct road without a component.
int const kNoComponent = -1;

}  // namespace

CJNIConfClient::CJNIConfClient(CRtThread* aMainThread, IConfClient* aComponent, IConfManager* aManager)
    : CJNIBase(aMainThread), m_pConfClient(aComponent), m_pConfManager(aManager) {}

CJNIConfClient::CJNIConfClient(CRtThread* aMainThread, IConfClient* aComponent)
    : CJNIConfClient(aMainThread, aComponent, nullptr) {}

CJNIConfClient::~CJNIConfClient() = default;

void CJNIConfClient::ClearTargets() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    m_pConfClient = nullptr;
    m_pConfManager = nullptr;
}

bool CJNIConfClient::OnMainThread() const {
    return m_pMainThread && CRtThreadManager::IsThreadEqual(m_pMainThread->GetThreadId(), pthread_self());
}

int CJNIConfClient::Post(char const* aOperation, Function::Functor* aFunctor) {
    RT_INFO_TRACE("<CJNIConfClient::" << aOperation << "> CRtThreadManager::GetThreadSelfId():"
                                      << (unsigned long)CRtThreadManager::GetThreadSelfId());
    RT_INFO_TRACE("<CJNIConfClient::" << aOperation << "> m_selfThreadID:" << (unsigned long)m_selfThreadID);
    return Switch2MainThread(aFunctor, 1);
}

int CJNIConfClient::CallOrPost(char const* aOperation, int (IConfClient::*aComponentOperation)(),
                               int (CJNIConfClient::*aOwnOperation)()) {
    if (!OnMainThread()) return Post(aOperation, Bind::bind(this, aOwnOperation));
    IConfClient* component = m_pConfClient;
    return component ? (component->*aComponentOperation)() : kNoComponent;
}

int CJNIConfClient::JoinConference(char const* aXml, int aLength) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->JoinConference(aXml, aLength) : 0;
    }
    if (!aXml || aLength < 0) return -1;
    // The block wraps the caller's bytes; the functor's wrapper copies them, length and all.
    CRtMessageBlock xml(static_cast<unsigned>(aLength), aXml, CRtMessageBlock::WRAPS_CALLER_DATA,
                        static_cast<unsigned>(aLength));
    return Post("JoinConference",
                Bind::bind(this, &CJNIConfClient::JoinConference_sync, CRtBindMessageBlockWrapper(&xml)));
}

void CJNIConfClient::JoinConference_sync(CRtMessageBlock* aXml) {
    IConfClient* component = m_pConfClient;
    if (!component || !aXml) return;
    CRtString text = aXml->FlattenChained();
    component->JoinConference(text.c_str(), static_cast<int>(text.length()));
}

int CJNIConfClient::LeaveConference(int aMode) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->LeaveConference(aMode) : 0;
    }
    return Post("LeaveConference", Bind::bind(this, &CJNIConfClient::LeaveConference, aMode));
}

int CJNIConfClient::GetSelfID(unsigned int* aNodeId) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    IConfClient* component = m_pConfClient;
    return component ? component->GetSelfID(aNodeId) : kNoComponent;
}

int CJNIConfClient::CloseConference() {
    return CallOrPost("CloseConference", &IConfClient::CloseConference, &CJNIConfClient::CloseConference);
}

int CJNIConfClient::IsSupportSvc() {
    IConfClient* component = m_pConfClient;
    return component ? component->IsSupportSvc() : 0;
}

int CJNIConfClient::IsSupportCloudRecord() {
    IConfClient* component = m_pConfClient;
    return component ? component->IsSupportCloudRecord() : 0;
}

int CJNIConfClient::SetMeetingBox() {
    return CallOrPost("SetMeetingBox", &IConfClient::SetMeetingBox, &CJNIConfClient::SetMeetingBox);
}

int CJNIConfClient::SetMixVideo() {
    return CallOrPost("SetMixVideo", &IConfClient::SetMixVideo, &CJNIConfClient::SetMixVideo);
}
