// IVideoSink: the video component's events to the application, in slot order. Decoder events run
// on the decoder thread of their video, the others on the thread that raised them.
#pragma once

class IVideoSink {
public:
    virtual void OnVideoData(const unsigned char* aData, int aLength, int aChannelId) = 0;
    virtual void OnOpenVideo(int aOpen) = 0;
    virtual void OnNewVideo(unsigned long aUserId, unsigned long aChannelId) = 0;
    virtual void OnVideoClose(unsigned long aChannelId, int aReserved) = 0;
    virtual void OnDecoderRelease(unsigned long aChannelId, int aReserved) = 0;
    virtual void OnDeviceUpdate(unsigned long aUserId, unsigned long aChannelId, int aIsRemove) = 0;
    virtual void OnResolutionChanged(unsigned long aChannelId, int aWidth, int aHeight) = 0;
    virtual void OnDecoderResolutionChanged(unsigned long aChannelId, int aWidth, int aHeight) = 0;
    virtual void OnChannelLiveUpdate(unsigned long aChannelId, bool aIsLive) = 0;
    virtual void OnSwitchToSoftDecode(unsigned long aChannelId, bool aNeed) = 0;
    virtual void OnSwitchToSoftEncode(bool aNeed) = 0;
    virtual void OnEnrollCompleted() = 0;
    virtual void OnNeedChangeSvcLevel(bool aLocalChannel, int aReason, int aType) = 0;
    virtual void OnForceKeyFrame(unsigned long aParam) = 0;
    virtual void OnSyncLayout(unsigned long aLayout) = 0;
    virtual void OnFullScreen(unsigned long aChannelId, bool aFullScreen) = 0;
    virtual void OnPTZ(unsigned long aChannelId, unsigned long aAction) = 0;
    virtual void OnLoopVideo(unsigned long aLoopNum) = 0;

protected:
    ~IVideoSink() = default;
};
