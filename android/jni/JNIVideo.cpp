/*
 * Passes video operations straight to the component on the calling thread, with no hand-off to the
 * main worker thread. Each public method names the matching IVideo operation and leaves the rest
 * to Forward, which takes the lock, checks the component and makes the call. ClearTargets takes
 * the same lock, so it waits for a running call, and later calls find no component.
 */
#include "JNIVideo.h"

#include "RtLog.h"

// Params come from the operation and Args from the call, so the two lists are deduced separately
// and ordinary conversions apply between them. The call through the member pointer is virtual and
// runs the component's override, not this wrapper's.
template <class... Params, class... Args>
int CJNIVideo::Forward(int (IVideo::*aOperation)(Params...), Args&&... aArgs) {
    // The lock is held until the component returns, so a slow operation delays the other video
    // calls and ClearTargets.
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    IVideo* component = m_pComponent;
    return component ? (component->*aOperation)(std::forward<Args>(aArgs)...) : 0;
}

void CJNIVideo::ClearTargets() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    CJNIComponentWrapperT::ClearTargets();
}

int CJNIVideo::InitializeMyVideo(int aWidth, int aHeight, int aFps) {
    return Forward(&IVideo::InitializeMyVideo, aWidth, aHeight, aFps);
}

// The frame is not copied here: the component gets the caller's pointer, which must stay valid for
// the length of the call.
int CJNIVideo::SendMyVideoData(const unsigned char* aData, int aLength, bool aKeyFrame, int aWidth, int aHeight,
                               bool aEncoded) {
    return Forward(&IVideo::SendMyVideoData, aData, aLength, aKeyFrame, aWidth, aHeight, aEncoded);
}

int CJNIVideo::CloseMyVideo() {
    return Forward(&IVideo::CloseMyVideo);
}

int CJNIVideo::OpenMyVideo() {
    return Forward(&IVideo::OpenMyVideo);
}

int CJNIVideo::OpenVideo(unsigned long aVideoId) {
    // Traced before the lock and the component check, so the line appears in the log even when
    // nothing is opened.
    RT_INFO_TRACE("OpenVideo::" << aVideoId);
    return Forward(&IVideo::OpenVideo, aVideoId);
}

int CJNIVideo::CloseVideo(unsigned long aVideoId) {
    return Forward(&IVideo::CloseVideo, aVideoId);
}

int CJNIVideo::SetH323SupportFlag(bool aFlag, int aPayloadType, int aWidth, int aHeight, int aRateFactor) {
    RT_INFO_TRACE("SetH323SupportFlag bSupport=" << aFlag);
    return Forward(&IVideo::SetH323SupportFlag, aFlag, aPayloadType, aWidth, aHeight, aRateFactor);
}

int CJNIVideo::SetH323View(bool aView, unsigned int aChannelId) {
    RT_INFO_TRACE("SetH323View bView=" << aView << " channelID=" << aChannelId);
    return Forward(&IVideo::SetH323View, aView, aChannelId);
}

int CJNIVideo::SetVideoSync(unsigned long aChannelId, int aIsSync) {
    return Forward(&IVideo::SetVideoSync, aChannelId, aIsSync);
}

int CJNIVideo::SetVideoSyncAll(int aIsSync) {
    return Forward(&IVideo::SetVideoSyncAll, aIsSync);
}

int CJNIVideo::EXchange(int aWidth, int aHeight) {
    return Forward(&IVideo::EXchange, aWidth, aHeight);
}

int CJNIVideo::SetLiveVideo(unsigned long aChannelId, int aIsLive) {
    return Forward(&IVideo::SetLiveVideo, aChannelId, aIsLive);
}

int CJNIVideo::SetHardDecoder(unsigned long aVideoId, bool aHard) {
    return Forward(&IVideo::SetHardDecoder, aVideoId, aHard);
}

// Only the pointer is handed on; the wrapper neither keeps nor frees the object.
int CJNIVideo::SetConfData(IConfData* aConfData) {
    return Forward(&IVideo::SetConfData, aConfData);
}

int CJNIVideo::CreateLocalChannel(int aKind) {
    return Forward(&IVideo::CreateLocalChannel, aKind);
}

int CJNIVideo::RemoveLocalChannel(unsigned long aChannelId) {
    return Forward(&IVideo::RemoveLocalChannel, aChannelId);
}

int CJNIVideo::EnableSvc(bool aEnable, int aWidth, int aHeight) {
    return Forward(&IVideo::EnableSvc, aEnable, aWidth, aHeight);
}

// A 0 can be the component's answer or mean that there is no component.
int CJNIVideo::IsSvcEnable(unsigned long aChannelId) {
    return Forward(&IVideo::IsSvcEnable, aChannelId);
}

int CJNIVideo::SetChannelSvc(unsigned long aChannelId, bool aEnable, int aWidth, int aHeight) {
    return Forward(&IVideo::SetChannelSvc, aChannelId, aEnable, aWidth, aHeight);
}

// The three references are forwarded as references, so the component writes into the caller's own
// variables. Without a component they keep their old values while the result is still 0, so
// callers should set them beforehand.
int CJNIVideo::GetChannelSvc(unsigned long aChannelId, bool& aEnable, int& aWidth, int& aHeight) {
    return Forward(&IVideo::GetChannelSvc, aChannelId, aEnable, aWidth, aHeight);
}

int CJNIVideo::EnableCloudRecordAll() {
    return Forward(&IVideo::EnableCloudRecordAll);
}

int CJNIVideo::DisableCloudRecordALL() {
    return Forward(&IVideo::DisableCloudRecordALL);
}

int CJNIVideo::EnableCloudRecord(unsigned long aChannelId) {
    return Forward(&IVideo::EnableCloudRecord, aChannelId);
}

int CJNIVideo::DisableCloudRecord(unsigned long aChannelId) {
    return Forward(&IVideo::DisableCloudRecord, aChannelId);
}

int CJNIVideo::SetVideoLayout(unsigned long aLayout) {
    return Forward(&IVideo::SetVideoLayout, aLayout);
}

int CJNIVideo::DisableSVC() {
    return Forward(&IVideo::DisableSVC);
}
