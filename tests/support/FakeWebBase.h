// CFakeWebBase: a site-level client that sends nothing: it records the calls it gets (name and
// first argument) and answers each with a settable result.
#pragma once

#include <string>
#include <vector>

#include "IWebBase.h"

namespace rttest {

// Each override goes through Call, which appends one text to m_Calls and returns m_nResult, so one
// value set by a test answers every call until it is changed. GetSiteInfo and Login also copy a
// prepared record to the caller first. Initialize only keeps the sink: nothing here calls it back,
// so a test delivers the events itself through m_pSink. There is no locking, so calls and reads of
// the fields must not overlap between threads.
class CFakeWebBase : public IWebBase {
public:
    int setURL(CRtString const& aUrl) override { return Call("setURL " + aUrl); }
    int setSite(CRtString const& aSiteName) override { return Call("setSite " + aSiteName); }
    int Initialize(IWebBaseSink* aSink) override {
        m_pSink = aSink;
        return Call("Initialize");
    }
    // aInfo is overwritten whatever m_nResult says, so a scripted failure still hands out
    // m_SiteInfo.
    int GetSiteInfo(WASiteInfo& aInfo, CRtString const& aSiteUrl, CRtString const&, RT_ZQ_LANGUAGE, int, bool) override {
        aInfo = m_SiteInfo;
        return Call("GetSiteInfo " + aSiteUrl);
    }
    // The text holds the user name but not the third argument: a login as "ann" is kept as "Login
    // ann".
    int Login(WAUserInfo& aUser, CRtString const& aUserName, CRtString const&) override {
        aUser = m_User;
        return Call("Login " + aUserName);
    }
    int LoginEx(CRtString const&, CRtString const&, LogInType) override { return Call("LoginEx"); }
    int IsLogined() override { return Call("IsLogined"); }
    int LogOff() override { return Call("LogOff"); }
    int ChangePassword(CRtString const&, CRtString const&) override { return Call("ChangePassword"); }
    int GetServiceList() override { return Call("GetServiceList"); }
    int GetServerList(unsigned int) override { return Call("GetServerList"); }
    int GetVersionUpdate(CRtString const&, RT_ZQ_OS, RT_ZQ_LANGUAGE) override { return Call("GetVersionUpdate"); }
    int GetFileFromUrl(CRtString const&, CRtString const&, CRtString const&) override { return Call("GetFileFromUrl"); }
    int GetZqUpdateInfo(CRtString const&, CRtString const&) override { return Call("GetZqUpdateInfo"); }
    int GetTerminalUpdateInfo() override { return Call("GetTerminalUpdateInfo"); }
    int GetLoginUserRole() override { return Call("GetLoginUserRole"); }
    int GetLoginUserMonitor() override { return Call("GetLoginUserMonitor"); }
    int GetInvitingServer() override { return Call("GetInvitingServer"); }
    int GetLoginUserID() override { return Call("GetLoginUserID"); }
    int GetLoginSiteID() override { return Call("GetLoginSiteID"); }
    int GetIMServerList(unsigned int aSiteId) override { return Call("GetIMServerList " + std::to_string(aSiteId)); }
    // Only the parent node id reaches the text; calls that differ just in the two numbers look
    // alike.
    int GetIMOrgniztion(unsigned long, unsigned long, CRtString aParentNodeId) override {
        return Call("GetIMOrgniztion " + aParentNodeId);
    }
    int GetIMUsers(std::vector<IMUser, std::allocator<IMUser> >&) override { return Call("GetIMUsers"); }
    int GetIMUserInfo(int, int, unsigned long) override { return Call("GetIMUserInfo"); }
    int SetIMUserInfo(int, unsigned long, CRtString aDuty) override { return Call("SetIMUserInfo " + aDuty); }
    int GetUserOrg(unsigned long, unsigned long) override { return Call("GetUserOrg"); }

    // Null until Initialize, then the sink of its latest call; not deleted here.
    IWebBaseSink* m_pSink = nullptr;
    WASiteInfo m_SiteInfo;
    WAUserInfo m_User;
    int m_nResult = 0;
    // In call order with repeats kept; nothing here empties it.
    std::vector<std::string> m_Calls;

private:
    int Call(std::string const& aName) {
        m_Calls.push_back(aName);
        return m_nResult;
    }
};

}  // namespace rttest
