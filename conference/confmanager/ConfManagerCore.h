// CConfManagerCore: the conference manager over the site facade, conference control and the IM
// client. Site results are relayed to the one result sink; before it first drives conference
// control or the IM client it puts an inner sink of its own in front of the component's sink, which
// passes every event on except the join result, reported as OnJoinConf with the join texts.
#pragma once

#include "ConfWebAccess.h"
#include "IConfManager.h"
#include "IConfManagerWebSink.h"
#include "IIMClientComponent.h"
#include "RtString.h"

class IConfClientComponent;
class IWebBase;

class CConfManagerCore : public IConfManager, public IConfManagerWebSink {
public:
    class InnerConfClientSink;
    class InnerIMClientSink;

    // aWebBase: the site-level client of the facade, not owned.
    explicit CConfManagerCore(IWebBase* aWebBase);
    // Gives each component back the sink it had before the inner one, then deletes both inner sinks.
    ~CConfManagerCore() override;
    CConfManagerCore(CConfManagerCore const&) = delete;
    CConfManagerCore& operator=(CConfManagerCore const&) = delete;

    void SetSink(IConfManagerSink* aSink) override { m_pSink = aSink; }
    int SetSite(char const* aUrl, bool aFlag) override;
    int GetSiteInfo(char* aSiteName, int& aSiteNameSize, char* aClientName, int& aClientNameSize, char* aUpdateUrl,
                    int& aUpdateUrlSize, char* aLatestVersion, int& aLatestVersionSize, char* aSpare,
                    int& aSpareSize) override;
    bool GetSiteSingleServer() override;
    int GetSiteName(char* aBuffer, int aCapacity) override;
    int GetSiteId() override;
    int GetLoginUserRole() override { return m_WebAccess.Web_GetLoginUserRole(); }
    int GetLoginUserMonitor() override { return m_WebAccess.Web_GetLoginUserMonitor(); }
    int GetLoginUserID() override { return m_WebAccess.Web_GetLoginUserID(); }
    int GetLoginSiteID() override { return m_WebAccess.Web_GetLoginSiteID(); }
    int Login(char const* aName, char const* aPassword) override;
    int LogOff() override { return m_WebAccess.Web_LogOff(); }
    int GetConfList() override;
    int GetConfInfo(char const* aConfId, char* aSubject, int& aSubjectSize, char* aPassword, int& aPasswordSize,
                    char* aHostName, int& aHostNameSize, char* aHostPassword, int& aHostPasswordSize,
                    char* aStartTime, int& aStartTimeSize, char* aEndTime, int& aEndTimeSize, char* aUnused,
                    int& aUnusedSize, int& aPreJoinTime, ConfStatus& aStatus, int& aSvc, int& aRecording) override;
    int GetConfInfoEx(char const* aConfId, char* aSubject, int& aSubjectSize, char* aPassword, int& aPasswordSize,
                      char* aHostName, int& aHostNameSize, char* aHostPassword, int& aHostPasswordSize,
                      char* aStartTime, int& aStartTimeSize, char* aEndTime, int& aEndTimeSize, char* aSiteTime,
                      int& aSiteTimeSize, int& aPreJoinTime, ConfStatus& aStatus, int& aAttendeeCount,
                      int& aNeedLogin, int& aSvc, int& aRecording) override;
    int JoinConf(char const* aConfId, char const* aPassword, char const* aDisplayName) override;
    int LeaveConf() override;
    int StartConf(char const* aConfId, char const* aPassword, char const* aDisplayName) override;
    int CloseConf() override;
    int ScheduleReservedConf(char const* aSubject, char const* aPassword, int aKind, char const* aStartTime,
                             char const* aEndTime, int aJoinBeforeTime, int aPattern, int aMaxAmount,
                             QX_BandWidth aBandWidth, QX_Resolution aResolution, QX_AudioMode aAudioMode,
                             char const* aAudioTransmission, bool aUseH323, QX_H323_Resolution aHwResolution,
                             QX_H323_BandWidth aHwBandWidth, QX_H323_VideoEncode aHwVideoEncode,
                             QX_H323_AudioEncode aHwAudioEncode) override;
    int ScheduleImmediatelyConf(char const* aSubject, char const* aPassword, int aUnused, unsigned aDuration,
                                int aMaxAmount) override;
    int GetIMOrgniztion(char const* aParentNodeId) override;
    int Web_GetIMServerList(unsigned long aUnused) override;
    int LoginIM(char const* aUserName, char const* aSecondText, int aPingType) override;
    int LogoffIM() override;
    int SetPresence(int aPresence) override;
    int SendIMChat(unsigned long aUserId, char const* aData, int aLength) override;
    int SubscribeUserStatus() override;
    int ScheduleImmediatelyConfEx(char const* aSubject, char const* aPassword, int aPattern, bool aHide,
                                  long aDuration, int aMaxAmount, int aForm, long aStartTime, char const* aAttendees,
                                  char const* aEmails, char const* aAttendeeUserIds, int aJoinBeforeTime) override;
    int GetUserOrg() override;
    int GetIMUserInfo(int aUserId) override;
    int SetIMUserInfo(int aUserId, char const* aDuty) override;
    int GetInvitingServer() override { return m_WebAccess.Web_GetInvitingServer(); }
    void* GetAudio(QXNotifySink*) override { return nullptr; }
    void* GetConfCtrl(QXNotifySink*) override { return nullptr; }
    void* GetChat(QXNotifySink*) override { return nullptr; }
    void* GetVideo(QXNotifySink*) override { return nullptr; }
    void* GetAs(QXNotifySink*) override { return nullptr; }
    void* GetDs(QXNotifySink*) override { return nullptr; }
    void* GetFt(QXNotifySink*) override { return nullptr; }
    void* GetMp(QXNotifySink*) override { return nullptr; }
    void* GetRecord(QXNotifySink*) override { return nullptr; }
    void* GetIM(QXNotifySink*) override { return this; }

    virtual IConfClientComponent* GetConfClientInstance() = 0;
    virtual IIMClientComponent* GetImClientInstance() = 0;

    // IConfManagerWebSink: the site's results, relayed to the result sink when one is set.
    void OnSiteInfo(int aResult) override;
    void OnGetConfList(int aResult, unsigned aCount, WAConfInfo const* aInfo) override;
    void OnScheduleConf(int aResult, char const* aText) override;
    void OnSetSite(int aResult) override;
    void OnGetInvitingServer(int aResult, char const* aText) override;
    void OnGetIMOrgniztion(char const* aText, int aResult) override;
    void OnGetIMUserInfo(char const* aText, int aResult) override;
    void OnSetIMUserInfo(int aResult) override;
    void OnIMServerList(int aResult, char const* aServer, char const* aClusterId) override;
    void OnUserOrg(char const* aText) override;
    void OnGetConfListArray(char const* aListText) override;

    // The join result from conference control, through the inner sink.
    void OnJoinConference(int aResult);

private:
    // Creates the inner sink over the component's current one (once) and sets it on the component.
    void EnsureConfSink(IConfClientComponent* aComponent);
    InnerIMClientSink* EnsureIMSink(IIMClientComponent* aComponent);
    int JoinOrStart(char const* aConfId, char const* aPassword, char const* aDisplayName, bool aJoin);
    // The details of one conference from the site with the outputs both forms fill: false, and
    // nothing written, when they could not be had.
    bool FetchConfInfo(char const* aConfId, WAConfInfo& aInfo, char* aSubject, int aSubjectSize, char* aPassword,
                       int aPasswordSize, char* aHostName, int aHostNameSize, char* aHostPassword,
                       int aHostPasswordSize, char* aStartTime, int aStartTimeSize, char* aEndTime, int aEndTimeSize,
                       int& aPreJoinTime, ConfStatus& aStatus, int& aSvc, int& aRecording);
    void RestoreSinks();

    InnerConfClientSink* m_pConfSink;
    InnerIMClientSink* m_pIMSink;
    // The components the inner sinks were set on, for giving their previous sinks back.
    IConfClientComponent* m_pSinkedConfClient;
    IIMClientComponent* m_pSinkedImClient;
    CConfWebAccess m_WebAccess;
    IConfManagerSink* m_pSink;
    CRtString m_strJoinText;
    CRtString m_strConfInfoText;
};
