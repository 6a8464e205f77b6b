/*
 * Brings conference actions to the main worker thread and calls the component there. An action
 * that finds itself on that thread calls at once; elsewhere it binds a functor and hands it over.
 * Actions with plain values post themselves again through CallOrPost, while those with text or
 * bytes bind a separate _sync method that owns copies. GetSelfID and the two IsSupport queries
 * skip the hand-off and run where they are called. Each call loads the component pointer once into
 * a local and tests that, because ClearTargets may null the member between the posting and the
 * run.
 */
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

// Builds a wrapper without a manager: the management calls are still handed over, but end on the
// worker without doing anything.
CJNIConfClient::CJNIConfClient(CRtThread* aMainThread, IConfClient* aComponent)
    : CJNIConfClient(aMainThread, aComponent, nullptr) {}

CJNIConfClient::~CJNIConfClient() = default;

void CJNIConfClient::ClearTargets() {
    // GetSelfID holds this mutex through its whole component call, so clearing waits for one in
    // progress on another thread, and a later one finds null. The other methods rely on the atomic
    // pointers alone.
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    m_pConfClient = nullptr;
    m_pConfManager = nullptr;
}

// False without a main thread, so such a call takes the hand-off road and gets that road's -1
// instead of touching the component.
bool CJNIConfClient::OnMainThread() const {
    return m_pMainThread && CRtThreadManager::IsThreadEqual(m_pMainThread->GetThreadId(), pthread_self());
}

// Takes over the functor. Both ids are logged, the calling thread's and the one recorded at
// construction, so that a trace shows which thread handed over. The last argument 1 means posted:
// the return value tells whether the hand-off worked, not how the action ended.
int CJNIConfClient::Post(char const* aOperation, Function::Functor* aFunctor) {
    RT_INFO_TRACE("<CJNIConfClient::" << aOperation << "> CRtThreadManager::GetThreadSelfId():"
                                      << (unsigned long)CRtThreadManager::GetThreadSelfId());
    RT_INFO_TRACE("<CJNIConfClient::" << aOperation << "> m_selfThreadID:" << (unsigned long)m_selfThreadID);
    return Switch2MainThread(aFunctor, 1);
}

// Runs twice for a caller on another thread. KickUser(7) from a Java thread finds OnMainThread
// false, binds KickUser with 7 and returns the post's result; on the worker KickUser(7) runs
// again, finds it true and calls the component with 7. The second result cannot reach the first
// caller, who has gone on. Arguments are bound as they are, so a pointer would be kept without its
// text: use this only for plain values. Both member pointers must have the same parameter list.
template <class... Params, class... Args>
int CJNIConfClient::CallOrPost(char const* aOperation, int (IConfClient::*aComponentOperation)(Params...),
                               int (CJNIConfClient::*aOwnOperation)(Params...), int aNoComponent,
                               Args... aArgs) {
    if (!OnMainThread()) return Post(aOperation, Bind::bind(this, aOwnOperation, aArgs...));
    // One load serves both the test and the call; reading the member twice could pass the test and
    // then call through null.
    IConfClient* component = m_pConfClient;
    return component ? (component->*aComponentOperation)(aArgs...) : aNoComponent;
}

int CJNIConfClient::JoinConference(char const* aXml, int aLength) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->JoinConference(aXml, aLength) : 0;
    }
    // Checked only before copying; on the worker the arguments go to the component untouched. A
    // length of 0 is accepted.
    if (!aXml || aLength < 0) return -1;
    // The block wraps the caller's bytes; the functor's wrapper copies them, length and all.
    CRtMessageBlock xml(static_cast<unsigned>(aLength), aXml, CRtMessageBlock::WRAPS_CALLER_DATA,
                        static_cast<unsigned>(aLength));
    // The block lives on this stack frame and points at the caller's memory, so binding its bare
    // address would leave the queued call with a dangling pointer. The wrapper has to hold its own
    // duplicate before this method returns.
    return Post("JoinConference",
                Bind::bind(this, &CJNIConfClient::JoinConference_sync, CRtBindMessageBlockWrapper(&xml)));
}

void CJNIConfClient::JoinConference_sync(CRtMessageBlock* aXml) {
    IConfClient* component = m_pConfClient;
    if (!component || !aXml) return;
    // Joins the chained blocks into one text. The local keeps the bytes alive during the component
    // call, and the length comes from the same text.
    CRtString text = aXml->FlattenChained();
    component->JoinConference(text.c_str(), static_cast<int>(text.length()));
}

// Has the shape of CallOrPost written out, but answers 0 instead of kNoComponent when the
// component is gone, so a 0 does not prove that anything was left.
int CJNIConfClient::LeaveConference(int aMode) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->LeaveConference(aMode) : 0;
    }
    return Post("LeaveConference", Bind::bind(this, &CJNIConfClient::LeaveConference, aMode));
}

// Not handed over, because the answer is written through the caller's pointer and must be there on
// return.
int CJNIConfClient::GetSelfID(unsigned int* aNodeId) {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    IConfClient* component = m_pConfClient;
    return component ? component->GetSelfID(aNodeId) : kNoComponent;
}

int CJNIConfClient::CloseConference() {
    return CallOrPost("CloseConference", &IConfClient::CloseConference, &CJNIConfClient::CloseConference,
                      kNoComponent);
}

int CJNIConfClient::KickUser(unsigned int aNodeId) {
    return CallOrPost("KickUser", &IConfClient::KickUser, &CJNIConfClient::KickUser, kNoComponent, aNodeId);
}

int CJNIConfClient::UserRole2Host(unsigned int aNodeId) {
    return CallOrPost("UserRole2Host", &IConfClient::UserRole2Host, &CJNIConfClient::UserRole2Host,
                      kNoComponent, aNodeId);
}

int CJNIConfClient::UserRole2Presentor(unsigned int aNodeId) {
    return CallOrPost("UserRole2Presentor", &IConfClient::UserRole2Presentor,
                      &CJNIConfClient::UserRole2Presentor, kNoComponent, aNodeId);
}

int CJNIConfClient::UserRole2Assistant(unsigned int aNodeId) {
    return CallOrPost("UserRole2Assistant", &IConfClient::UserRole2Assistant,
                      &CJNIConfClient::UserRole2Assistant, kNoComponent, aNodeId);
}

int CJNIConfClient::UserRole2Attendee(unsigned int aNodeId) {
    return CallOrPost("UserRole2Attendee", &IConfClient::UserRole2Attendee,
                      &CJNIConfClient::UserRole2Attendee, kNoComponent, aNodeId);
}

int CJNIConfClient::SetUserName(unsigned int aNodeId, char* aName, int aLength) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->SetUserName(aNodeId, aName, aLength) : kNoComponent;
    }
    if (!aName || aLength < 0) return -1;
    // The 0 sends instead of posting, so the caller is blocked until the worker has run the call.
    // The name is copied by its length and needs no terminator. SetUserName_sync returns nothing,
    // so what comes back is the hand-off's result. This road bypasses Post and its two trace
    // lines.
    return Switch2MainThread(Bind::bind(this, &CJNIConfClient::SetUserName_sync, aNodeId,
                                        CRtString(aName, static_cast<size_t>(aLength))),
                             0);
}

void CJNIConfClient::SetUserName_sync(unsigned int aNodeId, CRtString aName) {
    // The component takes a writable pointer; it gets the parameter's own buffer, which lasts
    // until the call returns.
    if (IConfClient* component = m_pConfClient)
        component->SetUserName(aNodeId, &aName[0], static_cast<int>(aName.size()));
}

int CJNIConfClient::BeginRecord(bool aBegin) {
    return CallOrPost("BeginRecord", &IConfClient::BeginRecord, &CJNIConfClient::BeginRecord, kNoComponent,
                      aBegin);
}

int CJNIConfClient::InvitePhones(char* aNumber, int aNumberLength, char* aName, int aNameLength) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->InvitePhones(aNumber, aNumberLength, aName, aNameLength) : kNoComponent;
    }
    // Each text needs its own pointer and length, and one bad pair refuses the whole call before
    // anything is queued. Empty texts pass with length 0.
    if (!aNumber || !aName || aNumberLength < 0 || aNameLength < 0) return -1;
    return Post("InvitePhones", Bind::bind(this, &CJNIConfClient::InvitePhones_sync,
                                           CRtString(aNumber, static_cast<size_t>(aNumberLength)),
                                           CRtString(aName, static_cast<size_t>(aNameLength))));
}

void CJNIConfClient::InvitePhones_sync(CRtString aNumber, CRtString aName) {
    if (IConfClient* component = m_pConfClient)
        component->InvitePhones(&aNumber[0], static_cast<int>(aNumber.size()), &aName[0],
                                static_cast<int>(aName.size()));
}

int CJNIConfClient::CancelInvitePhone(char* aNumber, int aLength) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->CancelInvitePhone(aNumber, aLength) : kNoComponent;
    }
    if (!aNumber || aLength < 0) return -1;
    return Post("CancelInvitePhone", Bind::bind(this, &CJNIConfClient::CancelInvitePhone_sync,
                                                CRtString(aNumber, static_cast<size_t>(aLength))));
}

void CJNIConfClient::CancelInvitePhone_sync(CRtString aNumber) {
    if (IConfClient* component = m_pConfClient)
        component->CancelInvitePhone(&aNumber[0], static_cast<int>(aNumber.size()));
}

// Answers directly on the calling thread, without the mutex. A caller cannot tell a missing
// component from one that itself answers 0.
int CJNIConfClient::IsSupportSvc() {
    IConfClient* component = m_pConfClient;
    return component ? component->IsSupportSvc() : 0;
}

int CJNIConfClient::IsSupportCloudRecord() {
    IConfClient* component = m_pConfClient;
    return component ? component->IsSupportCloudRecord() : 0;
}

int CJNIConfClient::StartLocalRecord(char* aPath, int aArg1, bool aAudio, int aArg2, int aArg3, int aArg4,
                                     bool aVideo, int aArg5, int aArg6, int aArg7, int aArg8) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->StartLocalRecord(aPath, aArg1, aAudio, aArg2, aArg3, aArg4, aVideo,
                                                       aArg5, aArg6, aArg7, aArg8)
                         : kNoComponent;
    }
    // aArg1 is the length of the path: with 12, twelve bytes of aPath are copied and 12 is also
    // passed on. The remaining numbers are carried unchanged.
    if (!aPath || aArg1 < 0) return -1;
    return Post("StartLocalRecord", Bind::bind(this, &CJNIConfClient::StartLocalRecord_sync,
                                               CRtString(aPath, static_cast<size_t>(aArg1)), aArg1, aAudio,
                                               aArg2, aArg3, aArg4, aVideo, aArg5, aArg6, aArg7, aArg8));
}

void CJNIConfClient::StartLocalRecord_sync(CRtString aPath, int aArg1, bool aAudio, int aArg2, int aArg3,
                                           int aArg4, bool aVideo, int aArg5, int aArg6, int aArg7,
                                           int aArg8) {
    // Passes aArg1 on rather than the copy's size; the copy was made with exactly that length.
    if (IConfClient* component = m_pConfClient)
        component->StartLocalRecord(&aPath[0], aArg1, aAudio, aArg2, aArg3, aArg4, aVideo, aArg5, aArg6,
                                    aArg7, aArg8);
}

int CJNIConfClient::StopLocalRecord() {
    return CallOrPost("StopLocalRecord", &IConfClient::StopLocalRecord, &CJNIConfClient::StopLocalRecord,
                      kNoComponent);
}

int CJNIConfClient::StartRecordPCMFile(char* aPath) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->StartRecordPCMFile(aPath) : kNoComponent;
    }
    // No length comes with this path, so it is copied up to its terminating zero and must have
    // one.
    if (!aPath) return -1;
    return Post("StartRecordPCMFile",
                Bind::bind(this, &CJNIConfClient::StartRecordPCMFile_sync, CRtString(aPath)));
}

void CJNIConfClient::StartRecordPCMFile_sync(CRtString aPath) {
    if (IConfClient* component = m_pConfClient) component->StartRecordPCMFile(&aPath[0]);
}

int CJNIConfClient::StopRecordPCMFile() {
    return CallOrPost("StopRecordPCMFile", &IConfClient::StopRecordPCMFile,
                      &CJNIConfClient::StopRecordPCMFile, kNoComponent);
}

int CJNIConfClient::BeginCloudRecord(unsigned int aValue1, unsigned int aValue2, unsigned int aValue3,
                                     unsigned int aValue4) {
    return CallOrPost("BeginCloudRecord", &IConfClient::BeginCloudRecord, &CJNIConfClient::BeginCloudRecord,
                      kNoComponent, aValue1, aValue2, aValue3, aValue4);
}

int CJNIConfClient::StopCloudRecord() {
    return CallOrPost("StopCloudRecord", &IConfClient::StopCloudRecord, &CJNIConfClient::StopCloudRecord,
                      kNoComponent);
}

int CJNIConfClient::SetMeetingBox() {
    return CallOrPost("SetMeetingBox", &IConfClient::SetMeetingBox, &CJNIConfClient::SetMeetingBox,
                      kNoComponent);
}

int CJNIConfClient::SetMixVideo() {
    return CallOrPost("SetMixVideo", &IConfClient::SetMixVideo, &CJNIConfClient::SetMixVideo, kNoComponent);
}

int CJNIConfClient::SetLayout(unsigned int aLayoutType, unsigned int aPosition) {
    return CallOrPost("SetLayout", &IConfClient::SetLayout, &CJNIConfClient::SetLayout, kNoComponent,
                      aLayoutType, aPosition);
}

int CJNIConfClient::UpdateLiveState(int aState) {
    return CallOrPost("UpdateLiveState", &IConfClient::UpdateLiveState, &CJNIConfClient::UpdateLiveState,
                      kNoComponent, aState);
}

int CJNIConfClient::GetLiveState() {
    return CallOrPost("GetLiveState", &IConfClient::GetLiveState, &CJNIConfClient::GetLiveState,
                      kNoComponent);
}

int CJNIConfClient::UpdateASState(bool aSharing) {
    return CallOrPost("UpdateASState", &IConfClient::UpdateASState, &CJNIConfClient::UpdateASState,
                      kNoComponent, aSharing);
}

int CJNIConfClient::InviteH323User(char const* aGatewayIp, char const* aMcuIp, char const* aUserName,
                                   int aType) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        // Without a component the answer is 1 here, unlike the kNoComponent of the neighbouring
        // actions.
        return component ? component->InviteH323User(aGatewayIp, aMcuIp, aUserName, aType) : 1;
    }
    // The three texts are copied up to their terminators, as the signature has no lengths.
    return Post("InviteH323User",
                Bind::bind(this, &CJNIConfClient::InviteH323User_sync, CRtString(aGatewayIp),
                           CRtString(aMcuIp), CRtString(aUserName), aType));
}

void CJNIConfClient::InviteH323User_sync(CRtString aGatewayIp, CRtString aMcuIp, CRtString aUserName,
                                         int aType) {
    if (IConfClient* component = m_pConfClient)
        component->InviteH323User(aGatewayIp.c_str(), aMcuIp.c_str(), aUserName.c_str(), aType);
}

int CJNIConfClient::CallRespose(bool aFlag, int aValue, unsigned long aNodeId) {
    return CallOrPost("CallRespose", &IConfClient::CallRespose, &CJNIConfClient::CallRespose, kNoComponent,
                      aFlag, aValue, aNodeId);
}

int CJNIConfClient::GetUserViewState(unsigned int aNodeId) {
    return CallOrPost("GetUserViewState", &IConfClient::GetUserViewState, &CJNIConfClient::GetUserViewState,
                      kNoComponent, aNodeId);
}

int CJNIConfClient::Transparent_SendUserData(unsigned long aLength, unsigned char const* aData) {
    if (OnMainThread()) {
        IConfClient* component = m_pConfClient;
        return component ? component->Transparent_SendUserData(aLength, aData) : 0;
    }
    // 0x7FFFFFFF is 2147483647, the largest 32-bit signed value: that length still passes this
    // test, 2147483648 is refused with -1.
    if (!aData || aLength > 0x7FFFFFFFul) return -1;
    // The string serves as a byte container: it is built with an explicit length, so zero bytes
    // inside the data do not end it.
    CRtString bytes(reinterpret_cast<char const*>(aData), static_cast<size_t>(aLength));
    return Switch2MainThread(Bind::bind(this, &CJNIConfClient::Transparent_SendUserData_sync, bytes), 0);
}

void CJNIConfClient::Transparent_SendUserData_sync(CRtString aData) {
    // The length is taken from the copy, which holds exactly the bytes handed in, and goes before
    // the pointer in this call.
    if (IConfClient* component = m_pConfClient)
        component->Transparent_SendUserData(aData.size(),
                                            reinterpret_cast<unsigned char const*>(aData.data()));
}
