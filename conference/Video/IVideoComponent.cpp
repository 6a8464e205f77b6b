/*
 * Hands each operation of the video component to the CVideoManager that the constructor creates
 * and the destructor deletes. The forwarders pass their arguments on as they are and return the
 * manager's result unchanged, with no lock, check or state of their own. An instance starts in
 * CreateInstance and ends in DestoryInstance, and the manager lives exactly as long as the
 * component.
 */
#include "IVideoComponent.h"

#include "VideoManager.h"

int IVideoComponent::CreateInstance(IVideoComponent** aOut) {
    // Tested first because the result is written through aOut.
    if (!aOut) return RT_ERROR_INVALID_ARG;
    *aOut = new (std::nothrow) IVideoComponent;
    // The nothrow form gives null instead of throwing, so on this error the caller's pointer has
    // been set to null.
    return *aOut ? RT_OK : RT_ERROR_OUT_OF_MEMORY;
}

// Passes on the address of the caller's pointer, not the pointer itself.
int IVideoComponent::DestoryInstance(IVideoComponent** aComponent) { return DeleteComponent(aComponent); }

// The manager exists from construction on, which is why most calls below use m_pImpl without a
// test.
IVideoComponent::IVideoComponent() : m_pImpl(new CVideoManager) {}
// Ends the manager too, so no call may still be running in it.
IVideoComponent::~IVideoComponent() { delete m_pImpl; }

// Falls back to the fixed video type, so the type can be told even without a manager.
_COMPONENT_TYPE IVideoComponent::GetComponentType() const {
    return m_pImpl ? m_pImpl->GetComponentType() : COMPONENT_TYPE_VIDEO;
}
// The session pointer goes straight through; the component keeps no copy, so attach state has to
// be looked for in the manager.
int IVideoComponent::Attach(ISessionClient* aSession) { return m_pImpl->Attach(aSession); }
int IVideoComponent::Detach(int aReason) { return m_pImpl->Detach(aReason); }
int IVideoComponent::SetUserInfo(COrvoRosterInfo const& aInfo) { return m_pImpl->SetUserInfo(aInfo); }
int IVideoComponent::BeginRecord(bool aBegin) { return m_pImpl->BeginRecord(aBegin); }
int IVideoComponent::SetSvcSupportFlag(bool aSvc) { return m_pImpl->SetSvcSupportFlag(aSvc); }
int IVideoComponent::SetMixVideoFlag(bool aMix) { return m_pImpl->SetMixVideoFlag(aMix); }
int IVideoComponent::UpdateUserInfo(COrvoRosterInfo const& aInfo, bool aRemoved) {
    return m_pImpl->UpdateUserInfo(aInfo, aRemoved);
}
// The component neither stores nor deletes the sink.
int IVideoComponent::SetSink(IVideoSink* aSink) { return m_pImpl->SetSink(aSink); }
int IVideoComponent::SetLiveVideo(unsigned long aChannelId, int aIsLive) {
    return m_pImpl->SetLiveVideo(aChannelId, aIsLive);
}
// The bytes are not copied at this level; the manager gets the caller's own pointer and length.
int IVideoComponent::SendMyVideoData(const unsigned char* aData, int aLength, bool aKeyFrame, int aWidth, int aHeight,
                                     bool aEncoded) {
    return m_pImpl->SendMyVideoData(aData, aLength, aKeyFrame, aWidth, aHeight, aEncoded);
}
int IVideoComponent::InitializeMyVideo(int aWidth, int aHeight, int aFps) {
    return m_pImpl->InitializeMyVideo(aWidth, aHeight, aFps);
}
int IVideoComponent::OpenVideo(unsigned long aVideoId) { return m_pImpl->OpenVideo(aVideoId); }
int IVideoComponent::CloseVideo(unsigned long aVideoId) { return m_pImpl->CloseVideo(aVideoId); }
int IVideoComponent::CloseMyVideo() { return m_pImpl->CloseMyVideo(); }
int IVideoComponent::OpenMyVideo() { return m_pImpl->OpenMyVideo(); }
int IVideoComponent::SetH323SupportFlag(bool aFlag, int aPayloadType, int aWidth, int aHeight, int aRateFactor) {
    return m_pImpl->SetH323SupportFlag(aFlag, aPayloadType, aWidth, aHeight, aRateFactor);
}
int IVideoComponent::SetH323View(bool aView, unsigned int aChannelId) { return m_pImpl->SetH323View(aView, aChannelId); }
int IVideoComponent::SetVideoSync(unsigned long aChannelId, int aIsSync) {
    return m_pImpl->SetVideoSync(aChannelId, aIsSync);
}
int IVideoComponent::SetVideoSyncAll(int aIsSync) { return m_pImpl->SetVideoSyncAll(aIsSync); }
int IVideoComponent::EXchange(int aWidth, int aHeight) { return m_pImpl->EXchange(aWidth, aHeight); }
int IVideoComponent::SetHardDecoder(unsigned long aVideoId, bool aHard) {
    return m_pImpl->SetHardDecoder(aVideoId, aHard);
}
int IVideoComponent::SetConfData(IConfData* aConfData) { return m_pImpl->SetConfData(aConfData); }
int IVideoComponent::RemoveLocalChannel(unsigned long aChannelId) { return m_pImpl->RemoveLocalChannel(aChannelId); }
int IVideoComponent::CreateLocalChannel(int aUnused) { return m_pImpl->CreateLocalChannel(aUnused); }
// Width and height are not checked on the way; the same holds for SetChannelSvc.
int IVideoComponent::EnableSvc(bool aEnable, int aWidth, int aHeight) {
    return m_pImpl->EnableSvc(aEnable, aWidth, aHeight);
}
int IVideoComponent::IsSvcEnable(unsigned long aChannelId) { return m_pImpl->IsSvcEnable(aChannelId); }
int IVideoComponent::SetChannelSvc(unsigned long aChannelId, bool aEnable, int aWidth, int aHeight) {
    return m_pImpl->SetChannelSvc(aChannelId, aEnable, aWidth, aHeight);
}
// Without a manager this returns -1 and leaves the three outputs as the caller had them, so test
// the result before using them.
int IVideoComponent::GetChannelSvc(unsigned long aChannelId, bool& aEnable, int& aWidth, int& aHeight) {
    return m_pImpl ? m_pImpl->GetChannelSvc(aChannelId, aEnable, aWidth, aHeight) : -1;
}
int IVideoComponent::EnableCloudRecordAll() { return m_pImpl->EnableCloudRecordAll(); }
int IVideoComponent::DisableCloudRecordALL() { return m_pImpl->DisableCloudRecordALL(); }
int IVideoComponent::EnableCloudRecord(unsigned long aChannelId) { return m_pImpl->EnableCloudRecord(aChannelId); }
int IVideoComponent::DisableCloudRecord(unsigned long aChannelId) { return m_pImpl->DisableCloudRecord(aChannelId); }
int IVideoComponent::SetVideoLayout(unsigned long aLayout) { return m_pImpl->SetVideoLayout(aLayout); }
int IVideoComponent::DisableSVC() { return m_pImpl->DisableSVC(); }
