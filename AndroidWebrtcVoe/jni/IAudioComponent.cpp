/*
 * Creates and destroys the audio component and passes its operations on to the my_WebrtcVoe it
 * owns. CreateInstance and DestoryInstance are a pair: the first makes the component together with
 * its implementation, the second unhooks it from the voice engine before deleting both. The
 * forwarding methods add no checks, locks or state, so their results and threading rules are those
 * of my_WebrtcVoe.
 */
#include "IAudioComponent.h"

#include "RtLog.h"
#include "WebrtcVoe.h"

// On failed allocation *aOut is null and the result is RT_ERROR_OUT_OF_MEMORY.
int IAudioComponent::CreateInstance(IAudioComponent** aOut) {
    if (!aOut) return RT_ERROR_INVALID_ARG;
    *aOut = new (std::nothrow) IAudioComponent;
    return *aOut ? RT_OK : RT_ERROR_OUT_OF_MEMORY;
}

int IAudioComponent::DestoryInstance(IAudioComponent** aComponent) {
    if (!aComponent) return RT_ERROR_INVALID_ARG;
    // The engine belongs to the process and outlives the component, so its sink pointer has to be
    // cleared before the object behind it goes.
    if (*aComponent) (*aComponent)->EmptySink();
    // Deleting null does nothing, and the pointer is nulled afterwards, so a second call with the
    // same variable is harmless and returns RT_OK.
    delete *aComponent;
    *aComponent = nullptr;
    return RT_OK;
}

IAudioComponent::IAudioComponent() : m_pImpl(new my_WebrtcVoe) {}
// Must stand where WebrtcVoe.h is included: the header only declares my_WebrtcVoe, and deleting an
// incomplete type would not run its destructor.
IAudioComponent::~IAudioComponent() { delete m_pImpl; }

_COMPONENT_TYPE IAudioComponent::GetComponentType() const {
    RT_INFO_TRACE("IAudioComponent::GetComponentType");
    return COMPONENT_TYPE_AUDIO;
}

// The session is handed to my_WebrtcVoe, which registers itself with it, not this facade, as the
// receiver of its callbacks.
int IAudioComponent::Attach(ISessionClient* aSession) { return m_pImpl->Attach(aSession); }
int IAudioComponent::Detach(int aReason) { return m_pImpl->Detach(aReason); }
int IAudioComponent::SetUserInfo(COrvoRosterInfo const& aInfo) { return m_pImpl->SetUserInfo(aInfo); }
int IAudioComponent::SetSecurity(bool aOn) { return m_pImpl->SetSecurity(aOn); }
int IAudioComponent::BeginRecord(bool aBegin) { return m_pImpl->BeginRecord(aBegin); }
int IAudioComponent::SetH323UserInside(bool aInside) { return m_pImpl->SetH323UserInside(aInside); }
int IAudioComponent::SetSvcSupportFlag(bool aSvc) { return m_pImpl->SetSvcSupportFlag(aSvc); }
int IAudioComponent::CreateVoe(JavaVM* aVm, jobject aContext) { return m_pImpl->CreateVoe(aVm, aContext); }
int IAudioComponent::DestroyVoe() { return m_pImpl->DestroyVoe(); }
int IAudioComponent::StartReceive() { return m_pImpl->StartReceive(); }
int IAudioComponent::StopReceive() { return m_pImpl->StopReceive(); }
int IAudioComponent::SetSpeakerVolume(int aVolume) { return m_pImpl->SetSpeakerVolume(aVolume); }
int IAudioComponent::SubscribeLocalPCMData(bool aWanted) { return m_pImpl->SubscribeLocalPCMData(aWanted); }
// Clears the sink of the shared engine, not the IAudioSink given to SetSink, which stays in place.
int IAudioComponent::EmptySink() { return m_pImpl->EmptySink(); }
int IAudioComponent::SendData(unsigned char const* aData, int aLength) { return m_pImpl->SendData(aData, aLength); }
int IAudioComponent::GetAudioData(unsigned char* aData, int* aLength) { return m_pImpl->GetAudioData(aData, aLength); }
// Passing null stops the events to the application and, with them, the measuring of voice energy.
int IAudioComponent::SetSink(IAudioSink* aSink) { return m_pImpl->SetSink(aSink); }
int IAudioComponent::OpenAudio(int aOpen, unsigned long aUserId) { return m_pImpl->OpenAudio(aOpen, aUserId); }
int IAudioComponent::SetStatus(int aStatus) { return m_pImpl->SetStatus(aStatus); }
int IAudioComponent::SetSupportH323(bool aSupport, int aPayloadType) {
    return m_pImpl->SetSupportH323(aSupport, aPayloadType);
}
int IAudioComponent::SetConfVoipCodec(int aCallResult) { return m_pImpl->SetConfVoipCodec(aCallResult); }
int IAudioComponent::StartSend(int aCodec) { return m_pImpl->StartSend(aCodec); }
int IAudioComponent::StopSend() { return m_pImpl->StopSend(); }
int IAudioComponent::SetConfData(IConfData* aConfData) { return m_pImpl->SetConfData(aConfData); }
int IAudioComponent::SetIsStartAudio(bool aStart) { return m_pImpl->SetIsStartAudio(aStart); }
int IAudioComponent::SetAudioCode(int aCode) { return m_pImpl->SetAudioCode(aCode); }
int IAudioComponent::GetRecordDeviceNum(int& aCount) { return m_pImpl->GetRecordDeviceNum(aCount); }
// The device queries below are answered with 0 and leave their output arguments as they were, so
// callers must initialise aCount and aName themselves.
int IAudioComponent::GetRecordDeviceName(int aIndex, char* aName) { return m_pImpl->GetRecordDeviceName(aIndex, aName); }
int IAudioComponent::SetRecordDevice(int aIndex) { return m_pImpl->SetRecordDevice(aIndex); }
int IAudioComponent::GetPlayoutDeviceNum(int& aCount) { return m_pImpl->GetPlayoutDeviceNum(aCount); }
int IAudioComponent::GetPlayoutDeviceName(int aIndex, char* aName) {
    return m_pImpl->GetPlayoutDeviceName(aIndex, aName);
}
int IAudioComponent::SetPlayoutDevice(int aIndex) { return m_pImpl->SetPlayoutDevice(aIndex); }
int IAudioComponent::SetPlayoutVolume(int aVolume) { return m_pImpl->SetPlayoutVolume(aVolume); }
// Answers -1 whatever SetPlayoutVolume was given; the record volume behaves alike.
int IAudioComponent::GetPlayoutVolume() { return m_pImpl->GetPlayoutVolume(); }
int IAudioComponent::SetRecordVolume(int aVolume) { return m_pImpl->SetRecordVolume(aVolume); }
int IAudioComponent::GetRecordVolume() { return m_pImpl->GetRecordVolume(); }
int IAudioComponent::SetRouteChange(int aRoute) { return m_pImpl->SetRouteChange(aRoute); }
