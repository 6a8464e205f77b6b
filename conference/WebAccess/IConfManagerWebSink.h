// IConfManagerWebSink: the web results that the conference web access relays to the conference
// manager, which implements it.
#pragma once

struct WAConfInfo;

class IConfManagerWebSink {
public:
    virtual void OnSiteInfo(int aResult) = 0;
    // Once per conference of a list with the list size; count 0 and no record for a failure or an
    // empty list. The record is lent for the call.
    virtual void OnGetConfList(int aResult, unsigned aCount, WAConfInfo const* aInfo) = 0;
    virtual void OnScheduleConf(int aResult, char const* aConfId) = 0;
    virtual void OnSetSite(int aResult) = 0;
    virtual void OnGetInvitingServer(int aResult, char const* aServer) = 0;
    virtual void OnGetIMOrgniztion(char const* aText, int aLength) = 0;
    virtual void OnGetIMUserInfo(char const* aText, int aLength) = 0;
    virtual void OnSetIMUserInfo(int aResult) = 0;
    virtual void OnIMServerList(int aResult, char const* aServer, char const* aClusterId) = 0;
    virtual void OnUserOrg(char const* aText) = 0;
    virtual void OnGetConfListArray(char const* aListText) = 0;

protected:
    ~IConfManagerWebSink() = default;
};
