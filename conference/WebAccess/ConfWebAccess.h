// CConfWebAccess: the conference manager's facade to the site: site information, login and log-off
// through IWebBase, conference requests through WebConfImp, the conference cache of the last list,
// the join answer text, the conference-list text for Java, and the relay of every web result.
#pragma once

#include <map>
#include <vector>

#include "IWebBase.h"
#include "IWebConf.h"
#include "WAConfInfo.h"

// Requests leave through the Web_ methods and their asynchronous outcomes return to the same
// object, which implements both sink interfaces and holds the manager's sink. Both directions
// share state: the request tag, the user, the site record, the display name and the cached
// conferences live side by side here. Callbacks with empty bodies end the outcome in this class.
// Records of a delivered list arrive as raw pointers and change owner on delivery, so this class
// answers for their memory as well as for their lookup.
class IConfManagerWebSink;
class WebConfImp;

class CConfWebAccess : public IWebAcessSink, public IWebBaseSink {
public:
    static unsigned const kRequestTag = 1000;

    // aWebBase null: no site-level client (the login-state calls answer -5).
    CConfWebAccess(IConfManagerWebSink* aManager, IWebBase* aWebBase);
    // Deletion has to go through a CConfWebAccess pointer, because both sink bases have protected,
    // non-virtual destructors.
    virtual ~CConfWebAccess();
    // A copy would hold the same raw record and client pointers as its source, leaving two objects
    // with a claim to one set of records.
    CConfWebAccess(CConfWebAccess const&) = delete;
    CConfWebAccess& operator=(CConfWebAccess const&) = delete;

    // IWebAcessSink
    void OnSetXMLString(char* aText, int aLength) override;
    // The empty bodies are needed: these callbacks are pure virtual in the base, and without an
    // override the class could not be instantiated.
    void OnRequest() override {}
    void OnWriteFile() override {}
    void OnConfState() override {}
    void OnJoinConference(int, unsigned, CRtString&, CRtString&, CRtString&, CRtString&) override {}
    // Both vectors carry records whose ownership passes to this object, including those of a list
    // it does not use.
    void OnGetConferenceList(int aResult, unsigned aTag, std::vector<WAConfInfo*> const& aMyConfs,
                             std::vector<WAConfInfo*> const& aPublicConfs, CRtString const& aSiteName) override;
    void OnStartConference(int, unsigned, CRtString&, CRtString&, CRtString&, CRtString&) override {}
    void OnScheduleConference(int aResult, unsigned aTag, CRtString const& aConfId,
                              CRtString const& aAttendeeJoinUrl) override;
    int Web_GetLoginUserRole() override;
    int Web_GetLoginUserMonitor() override;

    virtual int Web_Get_SiteInfo(CRtString const& aUrl, bool aFlag);
    virtual void Web_Set_DisplayName(CRtString const& aName);
    virtual int Web_Login(CRtString const& aName, CRtString const& aPassword);
    virtual int Web_LogOff();
    virtual void Web_Get_ConfereceList();
    virtual int Web_ScheduleConference(CRtString const& aSubject, CRtString const& aPassword, int aUnused,
                                       unsigned aDuration, int aMaxAmount);
    // Start and end come as text here, while the conference client takes an unsigned start time
    // and a duration, so the texts have to be converted before the request.
    virtual int Web_ScheduleReservedConf(CRtString const& aSubject, CRtString const& aPassword, int aKind,
                                         CRtString const& aStartText, CRtString const& aEndText, int aJoinBeforeTime,
                                         int aConferencePattern, int aMaxAmount, unsigned aBandWidth,
                                         unsigned aResolution, unsigned aAudioType, char const* aAudioTransmission,
                                         bool aUseH323, unsigned aHwResolution, unsigned aHwBandWidth,
                                         unsigned aHwVideoEncode, unsigned aHwAudioEncode);

    // IWebBaseSink
    void OnSiteInfo(int aResult, WASiteInfo const& aSite) override;
    void OnSiteInfoEx(int, WASiteInfo const&, void*) override {}
    // Not an override: IWebBaseSink declares no login result, so a call to this method can only
    // come through this class or one derived from it.
    virtual void OnLogin() {}
    void OnChangePassword(int) override {}
    void OnServiceList(int, std::vector<WAService> const&) override {}
    void OnServerList(int, std::vector<WAServer> const&) override {}
    void OnIMServerList(int aResult, CRtString& aServer, CRtString& aClusterId) override;
    void OnVersionUpdate(int, CRtString const&) override {}
    void OnZqUpdateInfo(int, WAZqUpdateInfo const&) override {}
    void OnTerminalUpdateInfo(int, WATerminalUpdateInfo const&) override {}
    void OnGetInvitingServer(int aResult, CRtString const& aServer) override;
    void OnGetIMOrgniztion(int aResult, char const* aAnswer, int aLength) override;
    void OnGetIMUserInfo(int aResult, char const* aAnswer, int aLength) override;
    void OnSetIMUserInfo(int aResult) override;
    void OnUserOrg(char const* aAnswer) override;

    int Web_Get_Conferece(CRtString const& aConfId, WAConfInfo& aInfo);
    int Web_JoinConference(CRtString const& aDisplayName, CRtString const& aConfId, CRtString const& aPassword);
    int Web_StartConference(CRtString const& aDisplayName, CRtString const& aConfId, CRtString const& aPassword);
    int Web_ScheduleConferenceEx(CRtString const& aSubject, CRtString const& aPassword, int aConferencePattern,
                                 bool aHide, long aDuration, int aMaxAmount, int aForm, long aStartTime,
                                 char const* aAttendees, char const* aEmails, char const* aAttendeeUserIds,
                                 unsigned aJoinBeforeTime);
    int Web_GetLoginUserID();
    int Web_GetLoginSiteID();
    int Web_GetInvitingServer();
    int Web_GetIMServerList(unsigned aSiteId);
    int Web_GetIMOrgnization(unsigned long aUserId, unsigned long aSiteId, char const* aParentNodeId);
    int Web_SetIMUserInfo(int aUserId, unsigned long aSiteId, char const* aDuty);
    int Web_GetIMUsers(std::vector<IMUser>& aUsers);
    int Web_GetIMUserInfo(int aUserId, int aRetrievedUserId, unsigned long aSiteId);
    int Web_GetUserOrg(unsigned long aUserId, unsigned long aSiteId);
    // Returns a copy, which a later server answer cannot change under the caller.
    CRtString Web_GetIMServer() const { return m_strIMServer; }
    CRtString Web_GetIMClusterID() const { return m_strIMClusterId; }

    static unsigned StringToDatetime(CRtString const& aText);
    // Source and result have the same type, so the conversion is a plain copy.
    static WAUserInfo WAUserInfo2IW(WAUserInfo const& aUser) { return aUser; }
    static WASiteInfo WASiteInfo2IW(WASiteInfo const& aSite) { return aSite; }
    // The conference-list text of one delivered list.
    static CRtString ListText(int aResult, std::vector<WAConfInfo*> const& aList);

    // Returns a reference to the member, unlike the server getters: it follows later changes and
    // must not outlive this object.
    CRtString const& GetJoinAnswerText() const { return m_strJoinAnswer; }
    CRtString const& GetConfInfoText() const { return m_strConfInfoText; }
    WAUserInfo const& GetUser() const { return m_User; }
    size_t GetCachedCount() const { return m_Cache.size(); }
    WAConfInfo const* GetCached(CRtString const& aConfId) const;

    WASiteInfo m_itSiteinfo;
    CRtString m_rtstrSiteName;

private:
    void PrepareClient();
    void OnConfList(int aResult, std::vector<WAConfInfo*> const& aList);
    void ClearCache();
    // Takes the same three texts as Web_JoinConference and Web_StartConference, plus the flag that
    // tells the two requests apart.
    int JoinOrStart(CRtString const& aDisplayName, CRtString const& aConfId, CRtString const& aPassword, bool aJoin);

    IConfManagerWebSink* m_pManager;
    CRtString m_strConfInfoText;
    WAUserInfo m_User;
    CRtString m_strIMServer;
    CRtString m_strIMClusterId;
    // The map holds plain pointers, so erasing an entry or destroying the map frees no record;
    // each record must be deleted before its pointer is dropped. A key occurs once, so two records
    // with the same id cannot both stay in it.
    std::map<CRtString, WAConfInfo*> m_Cache;
    CRtString m_strDisplayName;
    CRtString m_strSiteAddress;
    CRtString m_strJoinAnswer;
    // The type is only forward declared here, so code that deletes or calls it needs its full
    // definition.
    WebConfImp* m_pConf;
    // May be null, so it must be tested before use. It cannot be deleted through this pointer,
    // since the destructor of IWebBase is protected.
    IWebBase* m_pWebBase;
    unsigned m_dwTag = kRequestTag;
};
