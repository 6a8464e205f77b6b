// ISessionClient: one application's session inside a joined conference, as its component uses it;
// ISessionClientSink: the session's events, implemented by the component attached to it.
#pragma once

#include "IShareData.h"
#include "OrvoChannel.h"
#include "OrvoResource.h"
#include "OrvoSID.h"
#include "OrvoSvrPduBase.h"
#include "RtReferenceControl.h"
#include "SessRosterInfo.h"

// Session options.
enum {
    SESSION_OPTION_REFUSED = 4353,
    SESSION_OPTION_CONF_SECURITY = 4354,   // get: 1 when the conference encrypts
    SESSION_OPTION_DATA_ENCRYPT = 4355,    // application data encrypted with the conference key
    SESSION_OPTION_SHARE_ENCRYPT = 4356,   // share-data blocks encrypted with the conference key
    SESSION_OPTION_VIDEO_DROP = 4361,      // the video buffers may drop frames
};

class ISessionClientSink {
public:
    virtual void OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID,
                                 COrvoSID const& aTopID) = 0;
    virtual void OnDetach(int aReason) = 0;
    virtual void OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) = 0;
    virtual void OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) = 0;
    virtual void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) = 0;
    virtual void OnUserStatus(COrvoSID const& aSrcID, COrvoSID const& aUpdatedID, unsigned aOldStatus,
                              unsigned aNewStatus) = 0;
    // The bytes are lent for the call; aLost is non-zero only for video frames.
    virtual void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                               unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned aLost) = 0;
    virtual void OnQueryUserID(COrvoSID const& aNodeID, COrvoSID const& aUserID) = 0;
    virtual void OnUpdateVideo(unsigned aParam) = 0;
    virtual ~ISessionClientSink() = default;
};

class ISessionClient : public IRtReferenceControl, public IShareData {
public:
    virtual int OpenWith(ISessionClientSink* aSink) = 0;
    virtual int Enroll(unsigned aNumberResource, COrvoResource const* aResources, CSessRosterInfo const& aRoster,
                       unsigned aEnrollFlag) = 0;
    virtual int Detach(int aReason) = 0;
    virtual int UpdateResource(unsigned aNumberResource, CUpdateResource* aResources) = 0;
    virtual int UpdateChannel(unsigned aNumberChannel, CUpdateChannel const* aChannels) = 0;
    virtual int UpdateRoster(CSessRosterInfo const& aRoster) = 0;
    virtual int SetUseStatus(unsigned aOldStatus, unsigned aNewStatus, COrvoSID const& aNodeID,
                             COrvoSID const& aDest) = 0;
    virtual int SendData(COrvoSID const& aDestID, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                         unsigned char* aData) = 0;
    virtual int SendRtpData(COrvoSID const& aDestID, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                            unsigned char* aData) = 0;
    virtual int SetOption(unsigned aOptType, void* aValue) = 0;
    virtual int GetOption(unsigned aOptType, void* aValue) = 0;
    virtual int EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) = 0;
    virtual int DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) = 0;
    virtual int QueryUserID(COrvoSID const& aNodeID) = 0;
    virtual int UpdateVideo(COrvoSID const& aId, unsigned aParam) = 0;

protected:
    ~ISessionClient() override = default;
};
