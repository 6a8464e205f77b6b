// IConfManager: the conference manager as the Java conference-management calls drive it (site,
// login, meeting list and details, scheduling, join through the site, IM); IConfManagerSink: the
// manager's results, which the JNI bridge reports to Java.
#pragma once

// The site's conference status value.
enum ConfStatus : int {};
// The scheduling choices of a reserved meeting, passed to the site as numbers.
enum QX_BandWidth : unsigned {};
enum QX_Resolution : unsigned {};
enum QX_AudioMode : unsigned {};
enum QX_H323_Resolution : unsigned {};
enum QX_H323_BandWidth : unsigned {};
enum QX_H323_VideoEncode : unsigned {};
enum QX_H323_AudioEncode : unsigned {};

class QXNotifySink;

class IConfManagerSink {
public:
    virtual void OnGetConfList(int aResult, char const* aConfId, char const* aSubject, char const* aPassword,
                               char const* aHostName, char const* aHostPassword, int aConfType, unsigned aDuration,
                               char const* aStartTime, char const* aEndTime, int aMode, int aAttendeeCount,
                               ConfStatus aStatus, int aSvc, int aRecording) = 0;
    virtual void OnGetConfList_v2(int aResult, int aCount, char const* aConfId, char const* aSubject,
                                  char const* aPassword, char const* aHostName, char const* aHostPassword,
                                  int aConfType, unsigned aDuration, char const* aStartTime, char const* aEndTime,
                                  char const* aSiteTime, int aPreJoinTime, int aMode, int aAttendeeCount,
                                  ConfStatus aStatus, int aSvc, int aRecording) = 0;
    virtual void OnGetConfInfo(int aResult, char const* aConfId, char const* aSubject, char const* aPassword,
                               char const* aHostName, char const* aHostPassword, int aConfType,
                               char const* aStartTime, char const* aEndTime, char const* aSiteTime, int aPreJoinTime,
                               int aAttendeeCount, ConfStatus aStatus, int aSvc, int aRecording) = 0;
    virtual void OnScheduleConf(int aResult, char const* aText) = 0;
    virtual void OnGetInvitingServer(int aResult, char const* aText) = 0;
    virtual void OnGetIMOrgniztion(char const* aText, int aResult) = 0;
    virtual void OnGetIMUserInfo(char const* aText, int aResult) = 0;
    virtual void OnSetIMUserInfo(int aResult) = 0;
    virtual void OnIMServerList(int aResult, char const* aClusterId, char const* aServer) = 0;
    virtual void OnUserOrg(char const* aText) = 0;
    // The join result with the texts of the latest join or start.
    virtual void OnJoinConf(int aResult, char const* aJoinText, char const* aConfInfoText) = 0;
    virtual void OnLeaveConf(int aResult) = 0;
    virtual void OnGetConfListArray(char const* aListText) = 0;
    virtual void OnSetSite(int aResult) = 0;
};

class IConfManager {
public:
    virtual ~IConfManager() = default;

    virtual void SetSink(IConfManagerSink* aSink) = 0;
    // -6 when the site information could not be had.
    virtual int SetSite(char const* aUrl, bool aFlag) = 0;
    // Each text cut to its capacity, without a terminator; a null buffer is skipped.
    virtual int GetSiteInfo(char* aSiteName, int& aSiteNameSize, char* aClientName, int& aClientNameSize,
                            char* aUpdateUrl, int& aUpdateUrlSize, char* aLatestVersion, int& aLatestVersionSize,
                            char* aSpare, int& aSpareSize) = 0;
    virtual bool GetSiteSingleServer() = 0;
    virtual int GetSiteName(char* aBuffer, int aCapacity) = 0;
    virtual int GetSiteId() = 0;
    virtual int GetLoginUserRole() = 0;
    virtual int GetLoginUserMonitor() = 0;
    virtual int GetLoginUserID() = 0;
    virtual int GetLoginSiteID() = 0;
    // 0 at once for two empty texts; -3 when the login failed.
    virtual int Login(char const* aName, char const* aPassword) = 0;
    virtual int LogOff() = 0;
    virtual int GetConfList() = 0;
    // 0, or -1 with every output untouched when the details could not be had.
    virtual int GetConfInfo(char const* aConfId, char* aSubject, int& aSubjectSize, char* aPassword,
                            int& aPasswordSize, char* aHostName, int& aHostNameSize, char* aHostPassword,
                            int& aHostPasswordSize, char* aStartTime, int& aStartTimeSize, char* aEndTime,
                            int& aEndTimeSize, char* aUnused, int& aUnusedSize, int& aPreJoinTime,
                            ConfStatus& aStatus, int& aSvc, int& aRecording) = 0;
    // As GetConfInfo, the seventh buffer taking the site's time; also reported as OnGetConfInfo.
    virtual int GetConfInfoEx(char const* aConfId, char* aSubject, int& aSubjectSize, char* aPassword,
                              int& aPasswordSize, char* aHostName, int& aHostNameSize, char* aHostPassword,
                              int& aHostPasswordSize, char* aStartTime, int& aStartTimeSize, char* aEndTime,
                              int& aEndTimeSize, char* aSiteTime, int& aSiteTimeSize, int& aPreJoinTime,
                              ConfStatus& aStatus, int& aAttendeeCount, int& aNeedLogin, int& aSvc,
                              int& aRecording) = 0;
    // -5 without conference control; the outcome comes as OnJoinConf.
    virtual int JoinConf(char const* aConfId, char const* aPassword, char const* aDisplayName) = 0;
    virtual int LeaveConf() = 0;
    virtual int StartConf(char const* aConfId, char const* aPassword, char const* aDisplayName) = 0;
    virtual int CloseConf() = 0;
    virtual int ScheduleReservedConf(char const* aSubject, char const* aPassword, int aKind, char const* aStartTime,
                                     char const* aEndTime, int aJoinBeforeTime, int aPattern, int aMaxAmount,
                                     QX_BandWidth aBandWidth, QX_Resolution aResolution, QX_AudioMode aAudioMode,
                                     char const* aAudioTransmission, bool aUseH323,
                                     QX_H323_Resolution aHwResolution, QX_H323_BandWidth aHwBandWidth,
                                     QX_H323_VideoEncode aHwVideoEncode, QX_H323_AudioEncode aHwAudioEncode) = 0;
    virtual int ScheduleImmediatelyConf(char const* aSubject, char const* aPassword, int aUnused, unsigned aDuration,
                                        int aMaxAmount) = 0;
    virtual int GetIMOrgniztion(char const* aParentNodeId) = 0;
    virtual int Web_GetIMServerList(unsigned long aUnused) = 0;
    // -5 without the IM client.
    virtual int LoginIM(char const* aUserName, char const* aSecondText, int aPingType) = 0;
    virtual int LogoffIM() = 0;
    virtual int SetPresence(int aPresence) = 0;
    virtual int SendIMChat(unsigned long aUserId, char const* aData, int aLength) = 0;
    virtual int SubscribeUserStatus() = 0;
    virtual int ScheduleImmediatelyConfEx(char const* aSubject, char const* aPassword, int aPattern, bool aHide,
                                          long aDuration, int aMaxAmount, int aForm, long aStartTime,
                                          char const* aAttendees, char const* aEmails, char const* aAttendeeUserIds,
                                          int aJoinBeforeTime) = 0;
    virtual int GetUserOrg() = 0;
    virtual int GetIMUserInfo(int aUserId) = 0;
    virtual int SetIMUserInfo(int aUserId, char const* aDuty) = 0;
    virtual int GetInvitingServer() = 0;
    // The notify-sink accessors: null, except GetIM, which is the manager itself.
    virtual void* GetAudio(QXNotifySink* aSink) = 0;
    virtual void* GetConfCtrl(QXNotifySink* aSink) = 0;
    virtual void* GetChat(QXNotifySink* aSink) = 0;
    virtual void* GetVideo(QXNotifySink* aSink) = 0;
    virtual void* GetAs(QXNotifySink* aSink) = 0;
    virtual void* GetDs(QXNotifySink* aSink) = 0;
    virtual void* GetFt(QXNotifySink* aSink) = 0;
    virtual void* GetMp(QXNotifySink* aSink) = 0;
    virtual void* GetRecord(QXNotifySink* aSink) = 0;
    virtual void* GetIM(QXNotifySink* aSink) = 0;
};
