/*
 * Forwards conference-control calls to the CConfClient held in m_pImpl and adds the create and
 * destroy steps of a component. CreateInstance asks for a new facade, whose constructor makes the
 * implementation; DestoryInstance tears the implementation down first and the facade after it.
 * Each forwarder tests m_pImpl before it calls, so after DestroyComponent a call does nothing and
 * yields 0, nullptr or no effect. Join results also reach the application as events on the sink,
 * so SetSink belongs before JoinConference.
 */
#include "ConfClientComponent.h"

#include "ConfClient.h"
#include "RtLog.h"

// The implementation lives from here until DestroyComponent; nothing in this class creates a
// second one, so a destroyed component cannot be revived.
IConfClientComponent::IConfClientComponent() : m_pImpl(new CConfClient) {}

// Inside a destructor the virtual call resolves to this class's own DestroyComponent. If that has
// already run, m_pImpl is null and the delete has no effect.
IConfClientComponent::~IConfClientComponent() {
    DestroyComponent();
}

int IConfClientComponent::CreateInstance(IConfClientComponent** aOut) {
    return NewComponent(aOut);
}

int IConfClientComponent::DestoryInstance(IConfClientComponent** aComponent) {
    // Both the address and the pointer behind it may be null; then only DeleteComponent sees the
    // argument. Otherwise the implementation goes while the facade is still a whole object.
    if (aComponent && *aComponent) (*aComponent)->DestroyComponent();
    return DeleteComponent(aComponent);
}

void IConfClientComponent::DestroyComponent() {
    delete m_pImpl;
    // The reset matters as much as the delete: the forwarders test this pointer, and the
    // destructor deletes it again.
    m_pImpl = nullptr;
}

int IConfClientComponent::JoinConference(char const* aXml, int aLength) {
    // A 0 does not prove that a join is under way, since it is also the answer once the
    // implementation is gone. The outcome comes as OnJoinConference on the sink.
    return m_pImpl ? m_pImpl->JoinConference(aXml, aLength) : 0;
}

int IConfClientComponent::LeaveConference(int aMode) {
    return m_pImpl ? m_pImpl->LeaveConference(aMode) : 0;
}

int IConfClientComponent::GetSelfID(unsigned int* aNodeId) {
    // Without an implementation *aNodeId is left untouched, so callers should set it beforehand.
    return m_pImpl ? m_pImpl->GetSelfID(aNodeId) : 0;
}

int IConfClientComponent::CloseConference() {
    return m_pImpl ? m_pImpl->CloseConference() : 0;
}

int IConfClientComponent::KickUser(unsigned int aNodeId) {
    return m_pImpl ? m_pImpl->KickUser(aNodeId) : 0;
}

int IConfClientComponent::UserRole2Host(unsigned int aNodeId) {
    return m_pImpl ? m_pImpl->UserRole2Host(aNodeId) : 0;
}

int IConfClientComponent::UserRole2Presentor(unsigned int aNodeId) {
    return m_pImpl ? m_pImpl->UserRole2Presentor(aNodeId) : 0;
}

int IConfClientComponent::UserRole2Assistant(unsigned int aNodeId) {
    return m_pImpl ? m_pImpl->UserRole2Assistant(aNodeId) : 0;
}

int IConfClientComponent::UserRole2Attendee(unsigned int aNodeId) {
    return m_pImpl ? m_pImpl->UserRole2Attendee(aNodeId) : 0;
}

int IConfClientComponent::SetUserRole(unsigned int aNodeId, unsigned int aOldRole, unsigned int aNewRole) {
    return m_pImpl ? m_pImpl->SetUserRole(aNodeId, aOldRole, aNewRole) : 0;
}

int IConfClientComponent::SetUserPriviledge(unsigned int aUser, unsigned int aPrivilege) {
    return m_pImpl ? m_pImpl->SetUserPriviledge(aUser, aPrivilege) : 0;
}

int IConfClientComponent::SetUserName(unsigned int aNodeId, char* aName, int aLength) {
    return m_pImpl ? m_pImpl->SetUserName(aNodeId, aName, aLength) : 0;
}

int IConfClientComponent::BeginRecord(bool aBegin) {
    return m_pImpl ? m_pImpl->BeginRecord(aBegin) : 0;
}

int IConfClientComponent::InvitePhones(char* aNumber, int aNumberLength, char* aName, int aNameLength) {
    return m_pImpl ? m_pImpl->InvitePhones(aNumber, aNumberLength, aName, aNameLength) : 0;
}

int IConfClientComponent::CancelInvitePhone(char* aNumber, int aLength) {
    return m_pImpl ? m_pImpl->CancelInvitePhone(aNumber, aLength) : 0;
}

int IConfClientComponent::IsSupportSvc() {
    return m_pImpl ? m_pImpl->IsSupportSvc() : 0;
}

int IConfClientComponent::IsSupportCloudRecord() {
    return m_pImpl ? m_pImpl->IsSupportCloudRecord() : 0;
}

// The eight ints and two bools convert to one another silently, so a swapped pair still compiles.
// Keep the order identical here, in the header and in CConfClient.
int IConfClientComponent::StartLocalRecord(char* aPath, int aArg1, bool aAudio, int aArg2, int aArg3,
                                           int aArg4, bool aVideo, int aArg5, int aArg6, int aArg7,
                                           int aArg8) {
    return m_pImpl ? m_pImpl->StartLocalRecord(aPath, aArg1, aAudio, aArg2, aArg3, aArg4, aVideo, aArg5,
                                               aArg6, aArg7, aArg8)
                   : 0;
}

int IConfClientComponent::StopLocalRecord() {
    return m_pImpl ? m_pImpl->StopLocalRecord() : 0;
}

int IConfClientComponent::StartRecordPCMFile(char* aPath) {
    return m_pImpl ? m_pImpl->StartRecordPCMFile(aPath) : 0;
}

int IConfClientComponent::StopRecordPCMFile() {
    return m_pImpl ? m_pImpl->StopRecordPCMFile() : 0;
}

int IConfClientComponent::BeginCloudRecord(unsigned int aValue1, unsigned int aValue2, unsigned int aValue3,
                                           unsigned int aValue4) {
    return m_pImpl ? m_pImpl->BeginCloudRecord(aValue1, aValue2, aValue3, aValue4) : 0;
}

int IConfClientComponent::StopCloudRecord() {
    return m_pImpl ? m_pImpl->StopCloudRecord() : 0;
}

int IConfClientComponent::SetMeetingBox() {
    return m_pImpl ? m_pImpl->SetMeetingBox() : 0;
}

int IConfClientComponent::SetMixVideo() {
    return m_pImpl ? m_pImpl->SetMixVideo() : 0;
}

int IConfClientComponent::SetLayout(unsigned int aLayoutType, unsigned int aPosition) {
    return m_pImpl ? m_pImpl->SetLayout(aLayoutType, aPosition) : 0;
}

int IConfClientComponent::UpdateLiveState(int aState) {
    return m_pImpl ? m_pImpl->UpdateLiveState(aState) : 0;
}

int IConfClientComponent::GetLiveState() {
    return m_pImpl ? m_pImpl->GetLiveState() : 0;
}

int IConfClientComponent::UpdateASState(bool aSharing) {
    return m_pImpl ? m_pImpl->UpdateASState(aSharing) : 0;
}

int IConfClientComponent::StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) {
    return m_pImpl ? m_pImpl->StartRtmpSend(aUrl, aApplication, aStream) : 0;
}

int IConfClientComponent::StopRtmpSend() {
    return m_pImpl ? m_pImpl->StopRtmpSend() : 0;
}

int IConfClientComponent::GetRtmpStatus() {
    return m_pImpl ? m_pImpl->GetRtmpStatus() : 0;
}

int IConfClientComponent::InviteH323User(char const* aGatewayIp, char const* aMcuIp, char const* aUserName,
                                         int aType) {
    return m_pImpl ? m_pImpl->InviteH323User(aGatewayIp, aMcuIp, aUserName, aType) : 0;
}

int IConfClientComponent::CallRespose(bool aFlag, int aValue, unsigned long aNodeId) {
    return m_pImpl ? m_pImpl->CallRespose(aFlag, aValue, aNodeId) : 0;
}

int IConfClientComponent::GetUserViewState(unsigned int aNodeId) {
    return m_pImpl ? m_pImpl->GetUserViewState(aNodeId) : 0;
}

// The length comes before the data here, the reverse of JoinConference and SetUserName.
int IConfClientComponent::Transparent_SendUserData(unsigned long aLength, unsigned char const* aData) {
    return m_pImpl ? m_pImpl->Transparent_SendUserData(aLength, aData) : 0;
}

void IConfClientComponent::SetSink(IConfClientSink* aSink) {
    // Traces the address only, so a null sink can be logged too.
    RT_INFO_TRACE("IConfClientComponent::SetSink:" << (void*)aSink);
    // A sink passed after DestroyComponent is dropped, and GetSink then returns nullptr.
    if (m_pImpl) m_pImpl->SetSink(aSink);
}

IConfClientSink* IConfClientComponent::GetSink() {
    return m_pImpl ? m_pImpl->GetSink() : nullptr;
}

void IConfClientComponent::SetComponents(tagComponetNode** aList, int aCount) {
    // The join code looks components up by type when a session arrives and skips a type it cannot
    // find, so the list belongs in place before joining.
    if (m_pImpl) m_pImpl->SetComponents(aList, aCount);
}

void IConfClientComponent::SetConfdata(IConfData* aConfData) {
    // On leaving, the join code clears the roster through this object, and skips that step when it
    // is null.
    if (m_pImpl) m_pImpl->SetConfdata(aConfData);
}
