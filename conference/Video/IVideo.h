// IVideo: the video component's operations as the application drives them, in slot order.
#pragma once

// Sets out, as pure virtual calls, what an application can ask of the video component: start and
// feed its own video, open and close others by id, and set options per channel or for all. Results
// come back as int, and GetChannelSvc also fills its reference arguments. IConfData is passed by
// pointer only, so a forward declaration is enough. The order of declaration fixes the virtual
// table slots, so moving or inserting a method breaks callers built against the old order.
class IConfData;

// An implementer has to define every operation, as none has a default here.
class IVideo {
public:
    // Virtual, so deleting through an IVideo pointer runs the implementer's destructor.
    virtual ~IVideo() = default;

    virtual int InitializeMyVideo(int aWidth, int aHeight, int aFps) = 0;
    virtual int SendMyVideoData(const unsigned char* aData, int aLength, bool aKeyFrame, int aWidth, int aHeight,
                                bool aEncoded) = 0;
    virtual int CloseMyVideo() = 0;
    virtual int OpenMyVideo() = 0;
    virtual int OpenVideo(unsigned long aVideoId) = 0;
    virtual int CloseVideo(unsigned long aVideoId) = 0;
    virtual int SetH323SupportFlag(bool aFlag, int aPayloadType, int aWidth, int aHeight, int aRateFactor) = 0;
    virtual int SetH323View(bool aView, unsigned int aChannelId) = 0;
    virtual int SetVideoSync(unsigned long aChannelId, int aIsSync) = 0;
    virtual int SetVideoSyncAll(int aIsSync) = 0;
    virtual int EXchange(int aWidth, int aHeight) = 0;
    virtual int SetLiveVideo(unsigned long aChannelId, int aIsLive) = 0;
    virtual int SetHardDecoder(unsigned long aVideoId, bool aHard) = 0;
    virtual int SetConfData(IConfData* aConfData) = 0;
    virtual int CreateLocalChannel(int aUnused) = 0;
    virtual int RemoveLocalChannel(unsigned long aChannelId) = 0;
    virtual int EnableSvc(bool aEnable, int aWidth, int aHeight) = 0;
    virtual int IsSvcEnable(unsigned long aChannelId) = 0;
    virtual int SetChannelSvc(unsigned long aChannelId, bool aEnable, int aWidth, int aHeight) = 0;
    virtual int GetChannelSvc(unsigned long aChannelId, bool& aEnable, int& aWidth, int& aHeight) = 0;
    virtual int EnableCloudRecordAll() = 0;
    virtual int DisableCloudRecordALL() = 0;
    virtual int EnableCloudRecord(unsigned long aChannelId) = 0;
    virtual int DisableCloudRecord(unsigned long aChannelId) = 0;
    virtual int SetVideoLayout(unsigned long aLayout) = 0;
    virtual int DisableSVC() = 0;
};
