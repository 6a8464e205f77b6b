// IWebBase: the site-level client of the site web service (site information, single sign-on login,
// directory, update and service requests); IWebBaseSink: its asynchronous results.
#pragma once

#include <vector>

#include "RtString.h"
#include "WebRecords.h"

// Requests to the site go out through IWebBase and their results come back through the
// IWebBaseSink given to Initialize. Some answers also return directly, in reference parameters
// such as the user of Login or the list of GetIMUsers. The int results of the calls and the
// aResult of the callbacks are separate, so a caller has two places to look for a failure. Sink
// callbacks carry no request tag, so an answer cannot be matched to one of several equal requests.
enum RT_ZQ_LANGUAGE { RT_ZQ_LANGUAGE_EN = 0, RT_ZQ_LANGUAGE_ZH_CN = 1, RT_ZQ_LANGUAGE_ZH_TW = 2 };
// The values have a gap, 0 and then 20 and 21, so they cannot serve as indexes into a table of
// three.
enum RT_ZQ_OS { RT_ZQ_OS_WIN32 = 0, RT_ZQ_OS_VISTA32 = 20, RT_ZQ_OS_VISTA64 = 21 };
enum LogInType { LOGIN_TYPE_NORMAL = 0 };

// The enum has no name, so the states travel as plain int. A test for nonzero accepts both 1 and 2
// and cannot tell a login in progress from a finished one.
enum { WEB_STATUS_LOGOFF = 0, WEB_STATUS_LOGINING = 1, STATUS_LOGINED = 2 };

// Every callback is pure virtual: adding one here obliges each concrete sink, CConfWebAccess among
// them, to implement it.
class IWebBaseSink {
public:
    virtual void OnSiteInfoEx(int aResult, WASiteInfo const& aInfo, void* aData) = 0;
    virtual void OnChangePassword(int aResult) = 0;
    virtual void OnServiceList(int aResult, std::vector<WAService> const& aServices) = 0;
    virtual void OnServerList(int aResult, std::vector<WAServer> const& aServers) = 0;
    virtual void OnVersionUpdate(int aResult, CRtString const& aUpdateUrl) = 0;
    virtual void OnZqUpdateInfo(int aResult, WAZqUpdateInfo const& aInfo) = 0;
    virtual void OnTerminalUpdateInfo(int aResult, WATerminalUpdateInfo const& aInfo) = 0;
    virtual void OnGetInvitingServer(int aResult, CRtString const& aServer) = 0;
    virtual void OnSiteInfo(int aResult, WASiteInfo const& aInfo) = 0;
    virtual void OnIMServerList(int aResult, CRtString& aServer, CRtString& aClusterId) = 0;
    virtual void OnGetIMOrgniztion(int aResult, char const* aAnswer, int aLength) = 0;
    virtual void OnGetIMUserInfo(int aResult, char const* aAnswer, int aLength) = 0;
    virtual void OnSetIMUserInfo(int aResult) = 0;
    // Neither a result code nor a length comes along, unlike the two directory answers above, so
    // the text has to be null terminated.
    virtual void OnUserOrg(char const* aAnswer) = 0;

protected:
    ~IWebBaseSink() = default;
};

class IWebBase {
public:
    static IWebBase* Instance();

    virtual int setURL(CRtString const& aUrl) = 0;
    virtual int setSite(CRtString const& aSiteName) = 0;
    virtual int Initialize(IWebBaseSink* aSink) = 0;
    virtual int GetSiteInfo(WASiteInfo& aInfo, CRtString const& aSiteUrl, CRtString const& aClientVersion,
                            RT_ZQ_LANGUAGE aLanguage, int aBox, bool aAsync) = 0;
    virtual int Login(WAUserInfo& aUser, CRtString const& aUserName, CRtString const& aPassword) = 0;
    // Unlike Login it has no user record to fill, and the sink has no login callback, so the
    // return value is the only outcome visible in these interfaces.
    virtual int LoginEx(CRtString const& aUserName, CRtString const& aPassword, LogInType aType) = 0;
    virtual int IsLogined() = 0;
    virtual int LogOff() = 0;
    virtual int ChangePassword(CRtString const& aOldPassword, CRtString const& aNewPassword) = 0;
    virtual int GetServiceList() = 0;
    virtual int GetServerList(unsigned int aType) = 0;
    virtual int GetVersionUpdate(CRtString const& aProduct, RT_ZQ_OS aOs, RT_ZQ_LANGUAGE aLanguage) = 0;
    virtual int GetFileFromUrl(CRtString const& aUrl, CRtString const& aPath, CRtString const& aName) = 0;
    virtual int GetZqUpdateInfo(CRtString const& aSiteUrl, CRtString const& aClientVersion) = 0;
    virtual int GetTerminalUpdateInfo() = 0;
    virtual int GetLoginUserRole() = 0;
    virtual int GetLoginUserMonitor() = 0;
    virtual int GetInvitingServer() = 0;
    virtual int GetLoginUserID() = 0;
    virtual int GetLoginSiteID() = 0;
    virtual int GetIMServerList(unsigned int aSiteId) = 0;
    virtual int GetIMOrgniztion(unsigned long aUserId, unsigned long aSiteId, CRtString aParentNodeId) = 0;
    // The spelled-out allocator is the default one, so a plain std::vector<IMUser> is the same
    // type and can be passed as it is.
    virtual int GetIMUsers(std::vector<IMUser, std::allocator<IMUser> >& aUsers) = 0;
    virtual int GetIMUserInfo(int aUserId, int aRetrievedUserId, unsigned long aSiteId) = 0;
    virtual int SetIMUserInfo(int aUserId, unsigned long aSiteId, CRtString aDuty) = 0;
    virtual int GetUserOrg(unsigned long aUserId, unsigned long aSiteId) = 0;

protected:
    ~IWebBase() = default;
};
