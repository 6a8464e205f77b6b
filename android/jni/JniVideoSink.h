// JniVideoSink: the video component's events to the Java VideoCallback, each on the thread that
// raised it (decoded frames on their decoder thread).
#pragma once

#include "IVideoSink.h"
#include "JniSinkBase.h"

class JniVideoSink : public IVideoSink, public CJniSinkBase {
public:
    void OnVideoData(const unsigned char* aData, int aLength, int aChannelId) override;
    void OnOpenVideo(int aOpen) override;
    void OnNewVideo(unsigned long aUserId, unsigned long aChannelId) override;
    void OnVideoClose(unsigned long aChannelId, int aReserved) override;
    // Nothing reaches Java.
    void OnDecoderRelease(unsigned long, int) override {}
    void OnDeviceUpdate(unsigned long aUserId, unsigned long aChannelId, int aIsRemove) override;
    void OnResolutionChanged(unsigned long aChannelId, int aWidth, int aHeight) override;
    void OnDecoderResolutionChanged(unsigned long aChannelId, int aWidth, int aHeight) override;
    void OnChannelLiveUpdate(unsigned long aChannelId, bool aIsLive) override;
    void OnSwitchToSoftDecode(unsigned long aChannelId, bool aNeed) override;
    void OnSwitchToSoftEncode(bool aNeed) override;
    void OnEnrollCompleted() override;
    void OnNeedChangeSvcLevel(bool aLocalChannel, int aReason, int aType) override;
    void OnForceKeyFrame(unsigned long aParam) override;
    void OnSyncLayout(unsigned long aLayout) override;
    void OnFullScreen(unsigned long aChannelId, bool aFullScreen) override;
    void OnPTZ(unsigned long aChannelId, unsigned long aAction) override;
    void OnLoopVideo(unsigned long aLoopNum) override;

private:
    // An event of plain values: its second line names it, then the call.
    template <class... Args>
    void Deliver(char const* aEvent, char const* aName, char const* aSignature, Args... aArgs);
};
