// CJNIVideo: the video call wrapper. Every operation reaches the component on the calling Java
// thread, under the wrapper's lock so that an exit cannot take the component away during a call;
// without a component each does nothing and returns 0.
#pragma once

#include "IVideo.h"
#include "JNIComponentWrapper.h"
#include "RtMutex.h"

class CJNIVideo : public IVideo, public CJNIComponentWrapperT<IVideo> {
public:
    using CJNIComponentWrapperT::CJNIComponentWrapperT;

    int InitializeMyVideo(int aWidth, int aHeight, int aFps) override;
    int SendMyVideoData(const unsigned char* aData, int aLength, bool aKeyFrame, int aWidth, int aHeight,
                        bool aEncoded) override;
    int CloseMyVideo() override;
    int OpenMyVideo() override;
    int OpenVideo(unsigned long aVideoId) override;
    int CloseVideo(unsigned long aVideoId) override;
    int SetH323SupportFlag(bool aFlag, int aPayloadType, int aWidth, int aHeight, int aRateFactor) override;
    int SetH323View(bool aView, unsigned int aChannelId) override;
    int SetVideoSync(unsigned long aChannelId, int aIsSync) override;
    int SetVideoSyncAll(int aIsSync) override;
    int EXchange(int aWidth, int aHeight) override;
    int SetLiveVideo(unsigned long aChannelId, int aIsLive) override;
    int SetHardDecoder(unsigned long aVideoId, bool aHard) override;
    int SetConfData(IConfData* aConfData) override;
    int CreateLocalChannel(int aKind) override;
    int RemoveLocalChannel(unsigned long aChannelId) override;
    int EnableSvc(bool aEnable, int aWidth, int aHeight) override;
    int IsSvcEnable(unsigned long aChannelId) override;
    int SetChannelSvc(unsigned long aChannelId, bool aEnable, int aWidth, int aHeight) override;
    int GetChannelSvc(unsigned long aChannelId, bool& aEnable, int& aWidth, int& aHeight) override;
    int EnableCloudRecordAll() override;
    int DisableCloudRecordALL() override;
    int EnableCloudRecord(unsigned long aChannelId) override;
    int DisableCloudRecord(unsigned long aChannelId) override;
    int SetVideoLayout(unsigned long aLayout) override;
    int DisableSVC() override;

    void ClearTargets();

private:
    // The component's operation with these arguments under the lock; 0 without a component.
    template <class... Params, class... Args>
    int Forward(int (IVideo::*aOperation)(Params...), Args&&... aArgs);

    CRtMutexThread m_Mutex;
};
