// JniConfManagerSink: the conference manager's results to the Java ConfManageCallback, on the thread
// that raised them (the main worker thread), the site's texts made Java strings.
#pragma once

#include "IConfManager.h"
#include "JniSinkBase.h"

class JniConfManagerSink : public CJniSinkBase, public IConfManagerSink {
public:
    // The call wrapper's reports of a site change and a login.
    void OnSetSite(int aResult) override;
    virtual void OnLogin(int aResult);
    // Nothing calls these two.
    virtual void OnJoinConference(int aResult);
    virtual void OnLeaveConference(int aValue);

    void OnGetConfList(int, char const*, char const*, char const*, char const*, char const*, int, unsigned,
                       char const*, char const*, int, int, ConfStatus, int, int) override {}
    void OnGetConfList_v2(int, int, char const*, char const*, char const*, char const*, char const*, int, unsigned,
                          char const*, char const*, char const*, int, int, int, ConfStatus, int, int) override {}
    void OnGetConfInfo(int aResult, char const* aConfId, char const* aSubject, char const* aPassword,
                       char const* aHostName, char const* aHostPassword, int aConfType, char const* aStartTime,
                       char const* aEndTime, char const* aSiteTime, int aPreJoinTime, int aAttendeeCount,
                       ConfStatus aStatus, int aSvc, int aRecording) override;
    void OnScheduleConf(int aResult, char const* aText) override;
    void OnGetInvitingServer(int, char const*) override {}
    void OnGetIMOrgniztion(char const* aText, int aResult) override;
    void OnGetIMUserInfo(char const* aText, int aResult) override;
    void OnSetIMUserInfo(int aResult) override;
    void OnIMServerList(int aResult, char const* aClusterId, char const* aServer) override;
    void OnUserOrg(char const* aText) override;
    void OnJoinConf(int aResult, char const* aJoinText, char const* aConfInfoText) override;
    void OnLeaveConf(int) override {}
    void OnGetConfListArray(char const* aListText) override;

private:
    // A void method of one int, with the failure line of the site and login reports.
    void CallResult(char const* aName, int aResult);
    void ReportResultFailure(ECallResult aResult);
    // A void method of one text from UTF-8; aFailureLine when the method or the object is missing.
    void CallText(char const* aName, char const* aText, char const* aFailureLine);
    void ReportFailure(ECallResult aResult, char const* aFailureLine);
};
