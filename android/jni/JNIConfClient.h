// CJNIConfClient: the conference-control call wrapper. From a Java thread its actions are posted
// to the main worker thread (the native returns at once) and its queries run on the caller's thread;
// on the main worker thread (a native called from inside a callback) it calls the component at once
// and returns the component's own result.
#pragma once

#include <atomic>

#include "IConfClient.h"
#include "IConfManager.h"
#include "JNIBase.h"
#include "RtMutex.h"
#include "RtString.h"

class CRtMessageBlock;

class CJNIConfClient : public IConfClient, public CJNIBase {
public:
    CJNIConfClient(CRtThread* aMainThread, IConfClient* aComponent, IConfManager* aManager);
    CJNIConfClient(CRtThread* aMainThread, IConfClient* aComponent);
    virtual ~CJNIConfClient();

    // Posted with a copy of the XML; the outcome comes as OnJoinConference.
    int JoinConference(char const* aXml, int aLength) override;
    int LeaveConference(int aMode) override;
    // On the caller's thread, under the wrapper's mutex; nothing written without a component.
    int GetSelfID(unsigned int* aNodeId) override;
    int CloseConference() override;
    int KickUser(unsigned int aNodeId) override;
    int UserRole2Host(unsigned int aNodeId) override;
    int UserRole2Presentor(unsigned int aNodeId) override;
    int UserRole2Assistant(unsigned int aNodeId) override;
    int UserRole2Attendee(unsigned int aNodeId) override;
    // Role and privilege changes of the application do not pass the bridge.
    int SetUserRole(unsigned int, unsigned int, unsigned int) override { return 0; }
    int SetUserPriviledge(unsigned int, unsigned int) override { return 0; }
    // Sent: the Java caller waits until the main worker thread has run it with a copy of the name.
    int SetUserName(unsigned int aNodeId, char* aName, int aLength) override;
    int BeginRecord(bool aBegin) override;
    // Posted with copies of the texts.
    int InvitePhones(char* aNumber, int aNumberLength, char* aName, int aNameLength) override;
    int CancelInvitePhone(char* aNumber, int aLength) override;
    // On the caller's thread; 0 without a component.
    int IsSupportSvc() override;
    int IsSupportCloudRecord() override;
    int StartLocalRecord(char* aPath, int aArg1, bool aAudio, int aArg2, int aArg3, int aArg4, bool aVideo,
                         int aArg5, int aArg6, int aArg7, int aArg8) override;
    int StopLocalRecord() override;
    int StartRecordPCMFile(char* aPath) override;
    int StopRecordPCMFile() override;
    int BeginCloudRecord(unsigned int aValue1, unsigned int aValue2, unsigned int aValue3,
                         unsigned int aValue4) override;
    int StopCloudRecord() override;
    int SetMeetingBox() override;
    int SetMixVideo() override;
    int SetLayout(unsigned int aLayoutType, unsigned int aPosition) override;
    int UpdateLiveState(int aState) override;
    // From a Java thread the query is posted and 0 returned: the state reaches Java as OnLiveState.
    int GetLiveState() override;
    int UpdateASState(bool aSharing) override;
    // Publishing goes through its own bridge.
    int StartRtmpSend(char const*, char const*, char const*) override { return 0; }
    int StopRtmpSend() override { return 0; }
    int GetRtmpStatus() override { return 0; }
    int InviteH323User(char const* aGatewayIp, char const* aMcuIp, char const* aUserName, int aType) override;
    int CallRespose(bool aFlag, int aValue, unsigned long aNodeId) override;
    int GetUserViewState(unsigned int aNodeId) override;
    // Sent with a copy of the bytes.
    int Transparent_SendUserData(unsigned long aLength, unsigned char const* aData) override;

    // The conference-management half: the manager's operations, posted from a Java thread with
    // copies of the texts (the hand-off's result returned), at once on the main worker thread.
    // Nothing is done without a manager.
    int JoinConference(char const* aConfId, char const* aPassword, char const* aDisplayName);
    // The manager's result also goes to the controller's conference-management sink.
    int SetSite(char const* aSite);
    int Login(char const* aName, char const* aPassword);
    // Logs off, then sets the empty site (reported as a site change): no login state survives.
    int Logout();
    int GetConfList();
    // The details are reported by the manager as OnGetConfInfo.
    int GetConfInfo(char const* aConfId);
    int ScheduleImmediatelyConf(char const* aSubject, char const* aPassword, int aUnused, int aDuration,
                                int aMaxAmount);
    int ScheduleReservedConf(char const* aSubject, char const* aPassword, int aKind, char const* aStartTime,
                             char const* aEndTime, int aJoinBeforeTime, int aPattern, int aMaxAmount,
                             QX_BandWidth aBandWidth, QX_Resolution aResolution, QX_AudioMode aAudioMode,
                             char const* aAudioTransmission, bool aUseH323, QX_H323_Resolution aHwResolution,
                             QX_H323_BandWidth aHwBandWidth, QX_H323_VideoEncode aHwVideoEncode,
                             QX_H323_AudioEncode aHwAudioEncode);
    int ScheduleImmediatelyConfEx(char const* aSubject, char const* aPassword, int aPattern, bool aHide,
                                  long aDuration, int aMaxAmount, int aForm, long aStartTime, char const* aAttendees,
                                  char const* aEmails, char const* aAttendeeUserIds, int aJoinBeforeTime);

    // After an exit the component and the manager are gone: no call may reach them.
    void ClearTargets();

private:
    void JoinConference_sync(CRtMessageBlock* aXml);
    // Whether the caller is the main worker thread, asked of the thread object each time.
    bool OnMainThread() const;
    // Logs the hand-off of the named operation and posts it.
    int Post(char const* aOperation, Function::Functor* aFunctor);
    // An action: the component's on the main worker thread (aNoComponent without one), else this
    // wrapper's own operation posted there with the same arguments.
    template <class... Params, class... Args>
    int CallOrPost(char const* aOperation, int (IConfClient::*aComponentOperation)(Params...),
                   int (CJNIConfClient::*aOwnOperation)(Params...), int aNoComponent, Args... aArgs);
    void SetUserName_sync(unsigned int aNodeId, CRtString aName);
    void InvitePhones_sync(CRtString aNumber, CRtString aName);
    void CancelInvitePhone_sync(CRtString aNumber);
    void StartLocalRecord_sync(CRtString aPath, int aArg1, bool aAudio, int aArg2, int aArg3, int aArg4,
                               bool aVideo, int aArg5, int aArg6, int aArg7, int aArg8);
    void StartRecordPCMFile_sync(CRtString aPath);
    void InviteH323User_sync(CRtString aGatewayIp, CRtString aMcuIp, CRtString aUserName, int aType);
    void Transparent_SendUserData_sync(CRtString aData);
    int JoinConf_sync(CRtString aConfId, CRtString aPassword, CRtString aDisplayName);
    int SetSite_sync(CRtString aSite);
    int Login_sync(CRtString aName, CRtString aPassword);
    int Logout_sync();
    int GetConfInfo_sync(CRtString aConfId);
    int ScheduleImmediatelyConf_sync(CRtString aSubject, CRtString aPassword, int aUnused, int aDuration,
                                     int aMaxAmount);
    int ScheduleReservedConf_sync(CRtString aSubject, CRtString aPassword, int aKind, CRtString aStartTime,
                                  CRtString aEndTime, int aJoinBeforeTime, int aPattern, int aMaxAmount,
                                  QX_BandWidth aBandWidth, QX_Resolution aResolution, QX_AudioMode aAudioMode,
                                  CRtString aAudioTransmission, bool aUseH323, QX_H323_Resolution aHwResolution,
                                  QX_H323_BandWidth aHwBandWidth, QX_H323_VideoEncode aHwVideoEncode,
                                  QX_H323_AudioEncode aHwAudioEncode);
    int ScheduleImmediatelyConfEx_sync(CRtString aSubject, CRtString aPassword, int aPattern, bool aHide,
                                       long aDuration, int aMaxAmount, int aForm, long aStartTime,
                                       CRtString aAttendees, CRtString aEmails, CRtString aAttendeeUserIds,
                                       int aJoinBeforeTime);

    CRtMutexThread m_Mutex;
    std::atomic<IConfClient*> m_pConfClient;
    std::atomic<IConfManager*> m_pConfManager;
};
