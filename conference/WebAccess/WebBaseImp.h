// CWebBaseImp: the site-level client over the web request layer: site information, single sign-on
// login with the login state later requests carry, log-off, and the directory, update and service
// requests with their answers dispatched by action.
#pragma once

#include <vector>

#include "IWebBase.h"
#include "WebAccessBase.h"

// Joins two roles: callers use it through IWebBase, while CWebAccessBase supplies the site
// connection and delivers answers to OnHttpResponse. Requests read the login and site records kept
// here, and answers update them, so the order of calls matters: server address, site information,
// login, then the requests that check for a login.
class CWebBaseImp : public IWebBase, public CWebAccessBase {
public:
    CWebBaseImp();
    ~CWebBaseImp() override;

    int setURL(CRtString const& aUrl) override;
    int setSite(CRtString const& aSiteName) override;
    int Initialize(IWebBaseSink* aSink) override;
    int GetSiteInfo(WASiteInfo& aInfo, CRtString const& aSiteUrl, CRtString const& aClientVersion,
                    RT_ZQ_LANGUAGE aLanguage, int aBox, bool aAsync) override;
    int Login(WAUserInfo& aUser, CRtString const& aUserName, CRtString const& aPassword) override;
    int LoginEx(CRtString const&, CRtString const&, LogInType) override { return 0; }
    // A login still in progress counts as not logged in.
    int IsLogined() override { return m_userStatus == STATUS_LOGINED ? 1 : 0; }
    int LogOff() override;
    int ChangePassword(CRtString const& aOldPassword, CRtString const& aNewPassword) override;
    int GetServiceList() override;
    int GetServerList(unsigned int aType) override;
    int GetVersionUpdate(CRtString const& aProduct, RT_ZQ_OS aOs, RT_ZQ_LANGUAGE aLanguage) override;
    int GetFileFromUrl(CRtString const& aUrl, CRtString const& aPath, CRtString const& aName) override;
    int GetZqUpdateInfo(CRtString const& aSiteUrl, CRtString const& aClientVersion) override;
    int GetTerminalUpdateInfo() override;
    // This and the following login getters read the record filled by the last successful login;
    // LogOff resets it.
    int GetLoginUserRole() override { return m_LoginUser.m_nHost; }
    int GetLoginUserMonitor() override { return m_LoginUser.m_nMonitor; }
    int GetInvitingServer() override;
    int GetLoginUserID() override { return m_LoginUser.m_nUserId; }
    int GetLoginSiteID() override { return m_LoginUser.m_nSiteId; }
    int GetIMServerList(unsigned int aSiteId) override;
    int GetIMOrgniztion(unsigned long aUserId, unsigned long aSiteId, CRtString aParentNodeId) override;
    int GetIMUsers(std::vector<IMUser, std::allocator<IMUser> >& aUsers) override;
    int GetIMUserInfo(int aUserId, int aRetrievedUserId, unsigned long aSiteId) override;
    int SetIMUserInfo(int aUserId, unsigned long aSiteId, CRtString aDuty) override;
    int GetUserOrg(unsigned long aUserId, unsigned long aSiteId) override;

    int OnHttpResponse(tagHttpRequest* aRequest, CRtString const& aAnswer) override;
    CRtString GetActionFile(int aAction) override;

    void AddWebAccess(CWebAccessBase* aWeb);
    void RemoveWebAccess(CWebAccessBase* aWeb);

    // The login state, for the conference client.
    WAUserInfo const& GetLoginUser() const { return m_LoginUser; }
    // Refers to the live record, which the next site answer changes.
    WASiteInfo const& GetSiteRecord() const { return m_SiteInfo; }
    int GetUserStatus() const { return m_userStatus; }

private:
    int SendAsync(int aAction, CRtString const& aPath);
    // 10015 unless logged in.
    int CheckLogined() const { return m_userStatus == STATUS_LOGINED ? 0 : 10015; }
    int ReadSiteInfo(WASiteInfo& aInfo, CRtString const& aAnswer);
    int ReadLogin(WAUserInfo& aUser, CRtString const& aAnswer);
    int Dispatch(tagHttpRequest* aRequest, CRtString const& aAnswer);
    int OnDirectoryAnswer(int aAction, CRtString const& aAnswer);
    int OnUpdateAnswer(int aAction, CRtString const& aAnswer);
    static CRtString Encoded(CRtString aText);
    static CRtString Token(CRtString const& aPassword);

    // The token comes from the password and not from the login answer; the email is held
    // URL-encoded.
    WAUserInfo m_LoginUser;
    // Borrowed, and null until Initialize; the handlers test it before each callback.
    IWebBaseSink* m_pSink = nullptr;
    WASiteInfo m_SiteInfo;
    // The password as typed, needed to read the service list; LogOff clears it.
    CRtString m_strPassword;
    // Waits here between ChangePassword and a successful answer.
    CRtString m_strNewPassword;
    // Set by GetSiteInfo and empty before it.
    CRtString m_strLanguage;
    // Opened by Login and GetInvitingServer.
    WAServer m_CasServer;
    // Opened after a successful login.
    WAServer m_EntryServer;
    // Moves from WEB_STATUS_LOGOFF through WEB_STATUS_LOGINING to STATUS_LOGINED.
    int m_userStatus = WEB_STATUS_LOGOFF;
    // Borrowed pointers, this object's own included.
    std::vector<CWebAccessBase*> m_WebAccesses;
    // Replaced by each organization answer.
    std::vector<IMUser, std::allocator<IMUser> > m_IMUsers;
    // This and the next three fields are handed to the site information handler.
    CRtString m_strSmsUrl;
    CRtString m_strFixMeetingUrl;
    CRtString m_strRepeatMeetingUrl;
    int m_nCanJoinBefore = 0;
};
