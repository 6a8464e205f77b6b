// IVideoComponent: the video component (type 8) as the container makes it and the bridge drives
// it: a facade whose every operation goes to its CVideoManager.
#pragma once

#include "IComponentVideo.h"
#include "IVideo.h"

// Gives one object two faces: the session side drives it through IComponentVideo, the application
// through IVideo, and both lead to the same CVideoManager. That class and IVideoSink are used only
// by pointer, so forward declarations keep their headers out of every user of this one. Instances
// are made and ended through the two static functions.
class CVideoManager;
class IVideoSink;

// With two polymorphic bases, the IVideo part normally sits at another address than the object, so
// convert between the pointer types by proper casts, never through void*.
class IVideoComponent : public IComponentVideo, public IVideo {
public:
    // The object comes back through aOut, the return value being a result code; end it with
    // DestoryInstance.
    static int CreateInstance(IVideoComponent** aOut);
    static int DestoryInstance(IVideoComponent** aComponent);

    _COMPONENT_TYPE GetComponentType() const override;
    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    // Answered with 0 on the spot; the value is dropped and the manager never hears of it.
    int SetSecurity(bool) override { return 0; }
    int BeginRecord(bool aBegin) override;
    // Dropped in the same way.
    int SetH323UserInside(bool) override { return 0; }
    int SetSvcSupportFlag(bool aSvc) override;
    int SetMixVideoFlag(bool aMix) override;
    int UpdateUserInfo(COrvoRosterInfo const& aInfo, bool aRemoved) override;
    // Not an operation of IVideo, so a caller holding only that interface cannot set the sink.
    virtual int SetSink(IVideoSink* aSink);
    int SetLiveVideo(unsigned long aChannelId, int aIsLive) override;
    int SendMyVideoData(const unsigned char* aData, int aLength, bool aKeyFrame, int aWidth, int aHeight,
                        bool aEncoded) override;
    int InitializeMyVideo(int aWidth, int aHeight, int aFps) override;
    int OpenVideo(unsigned long aVideoId) override;
    int CloseVideo(unsigned long aVideoId) override;
    int CloseMyVideo() override;
    int OpenMyVideo() override;
    int SetH323SupportFlag(bool aFlag, int aPayloadType, int aWidth, int aHeight, int aRateFactor) override;
    int SetH323View(bool aView, unsigned int aChannelId) override;
    int SetVideoSync(unsigned long aChannelId, int aIsSync) override;
    int SetVideoSyncAll(int aIsSync) override;
    int EXchange(int aWidth, int aHeight) override;
    int SetHardDecoder(unsigned long aVideoId, bool aHard) override;
    int SetConfData(IConfData* aConfData) override;
    int RemoveLocalChannel(unsigned long aChannelId) override;
    int CreateLocalChannel(int aUnused) override;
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
    ~IVideoComponent() override;

    // A copy would hold the same m_pImpl, and both destructors would delete it.
    IVideoComponent(IVideoComponent const&) = delete;
    IVideoComponent& operator=(IVideoComponent const&) = delete;

private:
    // Private, so outside code has to go through CreateInstance.
    IVideoComponent();

    // Owned; set once in the constructor and not replaced afterwards.
    CVideoManager* m_pImpl;
};
