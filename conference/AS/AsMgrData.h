// CAsMgrData: the session side of application sharing: holds the session and the destinations it
// learns from it, keeps the user list, writes every sharing message and passes received ones on to
// the control side.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>

#include "AsTypes.h"
#include "AudioSpeex.h"
#include "IASMgrDataSink.h"
#include "ISessionClient.h"
#include "OrvoRosterInfo.h"
#include "RtAutoPtr.h"
#include "RtMutex.h"

namespace qxnconf {
class CQXAntBase;
}
class CAsPduBase;

class CAsMgrData : public ISessionClientSink {
public:
    enum {
        CHANNEL_TYPE_AS = 13,
        CHANNEL_TYPE_ALL = 30,
        // The video SVC level whose picture size a shared screen is compared with.
        SVC_LEVEL_INDEX = 7,
        AUDIO_BUFFER = 2 * CAudioSpeex::FRAME_BYTES,
        ENROLL_FLAG = 17,
    };
    struct CUserEntry {
        unsigned m_nodeId;
        COrvoSID m_id;
    };

    CAsMgrData();
    ~CAsMgrData() override;
    CAsMgrData(CAsMgrData const&) = delete;
    CAsMgrData& operator=(CAsMgrData const&) = delete;

    // Takes a reference on the session, opens and enrols it; 10005 for no session.
    int Attach(ISessionClient* aSession);
    int Detach(int aReason);
    void SetUserInfo(COrvoRosterInfo const& aInfo);
    void SetSink(IASMgrDataSink* aSink) { m_pSink = aSink; }
    void SetSvcSupportFlag(bool aSvc) { m_bSvcSupport = aSvc; }

    // The writers: the result of the session's SendData, or 10001 without a session or when the
    // message cannot be encoded.
    int SendShareInfo(unsigned char aRequest);
    int SendMouseKeyb(COrvoSID const& aDest, unsigned char const* aBytes, unsigned aLength);
    int SendCommentDataNew(qxnconf::CQXAntBase* aAnnotation);
    int SendCommentDataDel(uint32_t aUserId, uint32_t aObjectId);
    int SendCommentDataCls();
    int SendControlCommand(COrvoSID const& aDest, unsigned char aCommand, uint32_t aSequence, uint32_t aParam);
    // To the user of the list whose node identifier is aUserId; 10001 when there is none.
    int SendGrantCtrlCommand(unsigned aUserId, unsigned char aCommand, uint32_t aSequence, uint32_t aParam);
    // 107 to every user of the list; 0.
    int SendControlToAllUsers(unsigned char aCommand, uint32_t aParam);
    int SendNotifyToAllChannel(unsigned char aKind, unsigned char aMode);
    int SendNotify(COrvoSID const& aDest, unsigned char aKind, int aUnused);
    int SendJoinChannelRequest(unsigned char aMode);
    // 116, the admission value.
    int SendGrantCtrlCommand(uint32_t aValue, int aUnused, int aUnused2);
    // 119 to the all-members channel and to the AS channel; 0 whatever they give.
    int SendSvcNotify(int aWidth, int aHeight);
    // Ready messages to the AS channel at priority 1; these may be called on the sharer thread.
    int SendAsfData(unsigned aDataFlag, unsigned aLength, unsigned char const* aBytes);
    int SendScreenData(unsigned aDataFlag, unsigned aLength, unsigned char const* aBytes);
    int SendDataToAsChannel(unsigned aDataFlag, unsigned aLength, unsigned char const* aBytes);
    // Sharing sound: buffered, cut into 640-sample frames, each sent as one 120 message. The result
    // of the last send, or 10001 when no frame was completed.
    int SendAudioData(unsigned char const* aPcm, int aLength);

    COrvoSID GetOwnId() const;
    COrvoSID GetAllChannelId() const;
    COrvoSID GetAsChannelId() const;
    COrvoSID GetSessionId() const;
    COrvoSID const& GetControlPeer() const { return m_controlPeer; }
    std::map<unsigned, CUserEntry> const& GetUserList() const { return m_users; }
    unsigned GetAudioFill() const { return m_nAudioFill; }

    // ISessionClientSink
    void OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID,
                         COrvoSID const& aTopID) override;
    void OnDetach(int) override {}
    void OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) override;
    void OnUpdateResource(unsigned, CUpdateResource const*) override {}
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) override;
    void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority, unsigned aDataFlag,
                       unsigned aLength, unsigned char* aData, unsigned aLost) override;
    void OnQueryUserID(COrvoSID const&, COrvoSID const&) override {}
    void OnUpdateVideo(unsigned) override {}

private:
    enum Destination { DEST_GIVEN, DEST_ALL_CHANNEL, DEST_AS_CHANNEL, DEST_SESSION };

    int SendPdu(Destination aWhere, COrvoSID const& aGiven, DATA_Priority aPriority, unsigned aDataFlag,
                CAsPduBase const& aPdu);
    // Takes a reference on the session, reads the destination and sends, all under the lock.
    int SendBytes(Destination aWhere, COrvoSID const& aGiven, DATA_Priority aPriority, unsigned aDataFlag,
                  unsigned aLength, unsigned char const* aBytes);
    COrvoSID UserAddress(COrvoSID const& aUser) const;
    // A copy of an identifier read under the lock.
    COrvoSID Locked(COrvoSID const& aId) const;
    int SendAudioFrame();

    // Guards the session and the identifiers, which the sharer thread reads.
    mutable CRtMutexThread m_mutex;
    CRtAutoPtr<ISessionClient> m_pSession;
    COrvoSID m_ownId;
    COrvoSID m_asChannelId;
    COrvoSID m_sessionId;
    COrvoSID m_allChannelId;

    IASMgrDataSink* m_pSink;
    COrvoRosterInfo m_userInfo;
    bool m_bSvcSupport;
    int m_nSvcLevel;
    int m_nScreenWidth;
    int m_nScreenHeight;
    COrvoChannel m_asChannel;
    std::map<unsigned, CUserEntry> m_users;
    COrvoSID m_controlPeer;
    std::unique_ptr<CAudioSpeex> m_pAudio;
    unsigned char m_audioBuffer[AUDIO_BUFFER];
    unsigned m_nAudioFill;
};
