// WebConfImp: the conference client over the web request layer: conference list, information, join
// and start, the four schedule forms, and the reading of their answers for one IWebAcessSink.
#pragma once

#include <vector>

#include "IWebConf.h"
#include "WebAccessBase.h"

// The conference of the last join or start request.
struct ConfInfo {
    CRtString m_strConfId;
    // Join and start store the same id here as in m_strConfId.
    CRtString m_strConfId2;
    CRtString m_strPassword;
    CRtString m_strSpare;
};

// The numbers travel in the request as its action and select the branch in OnHttpResponse.
// WA_ACTION_CONF_INFO has no branch there because GetConferenceInfo parses its own answer.
enum {
    WA_ACTION_SCHEDULE = 27,
    WA_ACTION_START = 28,
    WA_ACTION_JOIN = 29,
    WA_ACTION_CONF_STATUS = 30,
    WA_ACTION_CONF_LIST = 31,
    WA_ACTION_CONF_INFO = 48,
};

// One instance serves one sink and keeps the state of one user and one site. The setters store
// copies, and each request formats whatever is stored at that moment, so changing the user or site
// affects later requests, not those already sent. The sink and web base pointers are borrowed:
// neither is deleted here, and both must stay valid while they are in use.
class WebConfImp : public IWebConf, public CWebAccessBase {
public:
    // Includes the terminating zero, so a schedule request holds at most 32767 characters.
    static size_t const kScheduleTextSize = 32768;
    // Signed, because BuildInvitees lets the remaining budget fall below zero to detect the end.
    // It limits the lists before encoding; kScheduleTextSize limits the encoded request
    // separately.
    static int const kInviteeBudget = 30720;

    // Registers with aWebBase when it is the site-level client, so that its log-off reaches us.
    explicit WebConfImp(IWebBase* aWebBase);
    ~WebConfImp() override;

    // A null sink is accepted: answers are still parsed, but nobody is told, and list entries are
    // then freed.
    void OpenWith(IWebAcessSink* aSink) override { m_pSink = aSink; }
    void SetUserInfo(WAUserInfo& aUser) override;
    // The id stored here goes into the list, join, start and schedule requests; the name is passed
    // to the sink with a conference list.
    void SetSiteInfo(WASiteInfo& aSite) override { m_SiteInfo = aSite; }
    int JoinConference(unsigned aTag, CRtString const& aSiteName, CRtString const& aConfId, unsigned aConfType,
                       unsigned aServiceType, CRtString const& aPassword, RT_ZQ_OS aOs) override;
    int GetConferenceList(unsigned aTag, unsigned aConfType, unsigned aServiceType, CRtString const& aSiteName) override;
    int GetConferenceInfo(unsigned aTag, CRtString& aConfId, unsigned aServiceType, CRtString const& aSiteName,
                          CRtString& aAnswerText, WAConfInfo& aInfo) override;
    // Does nothing in this implementation; it is present to satisfy the interface.
    void RunMeetingClient() override {}
    int SetData(CRtString const& aSiteAddress, CRtString const& aDisplayName) override;
    int StartConference(unsigned aTag, CRtString const& aSiteAddress, CRtString const& aConfId, unsigned aConfType,
                        unsigned aServiceType, CRtString const& aPassword, RT_ZQ_OS aOs) override;
    int ScheduleConference(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, int aHide,
                           unsigned aConfType, unsigned aServiceType, std::vector<WAInvitedUser> aInvitees,
                           unsigned aDuration, unsigned aStartTime, unsigned aIgnoreCheckOptions,
                           unsigned aJoinBeforeTime, unsigned aMaxAmount) override;
    int ScheduleH323Conference(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, int aHide,
                               unsigned aConfType, unsigned aServiceType, std::vector<WAInvitedUser> aInvitees,
                               unsigned aDuration, unsigned aStartTime, unsigned aIgnoreCheckOptions,
                               unsigned aJoinBeforeTime, unsigned aMaxAmount, int aUseH323, unsigned aHwResolution,
                               unsigned aHwBandWidth, unsigned aHwAudioEncode, unsigned aHwVideoEncode) override;
    int ScheduleReservedConf(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, int aHide,
                             unsigned aConfType, unsigned aConferencePattern, unsigned aServiceType,
                             std::vector<WAInvitedUser> aInvitees, unsigned aDuration, unsigned aStartTime,
                             unsigned aJoinBeforeTime, unsigned aIgnoreCheckOptions, unsigned aMaxAmount,
                             unsigned aBandWidth, unsigned aResolution, unsigned aAudioType,
                             CRtString const& aAudioTransmission, int aUseH323, unsigned aHwResolution,
                             unsigned aHwBandWidth, unsigned aHwVideoEncode, unsigned aHwAudioEncode) override;
    int ScheduleConferenceEx(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, bool aHide,
                             unsigned aConfType, unsigned aServiceType, char const* aAttendees, char const* aEmails,
                             char const* aAttendeeUserIds, char const* aAttendeeSiteIds, unsigned aDuration,
                             unsigned aStartTime, unsigned aIgnoreCheckOptions, unsigned aJoinBeforeTime,
                             unsigned aMaxAmount) override;

    int OnHttpResponse(tagHttpRequest* aRequest, CRtString const& aAnswer) override;
    CRtString GetActionFile(int aAction) override;

    // Refers to the member itself, so the next join or start changes what the caller sees. Copy it
    // to keep the values.
    ConfInfo const& GetLastConf() const { return m_ConfInfo; }

    // The four lists a schedule request carries.
    struct CInviteeLists {
        // As built by BuildInvitees, the entries at one position in the four lists describe the
        // same invitee.
        CRtString m_strAttendees, m_strEmails, m_strUserIds, m_strSiteIds;
    };
    // aForm only labels the log lines with the calling schedule form.
    static CInviteeLists BuildInvitees(char const* aForm, std::vector<WAInvitedUser> const& aInvitees);
    // "%d-%d-%d %d:%d:%d" of the local time of aTime; empty for 0.
    static CRtString StartTimeText(unsigned aStartTime, long aShift);

private:
    struct CScheduleValues {
        // Subject and password are references to the caller's strings, so this struct must not
        // outlive the schedule call for which it is built.
        CRtString const& subject;
        CRtString const& password;
        int openType;
        unsigned confType, serviceType, duration, ignoreCheckOptions, joinBeforeTime, maxAmount;
        CRtString startText;
    };
    // Returns the result of sending. The outcome of the scheduling itself arrives later through
    // OnScheduleAnswer.
    int Schedule(char const* aForm, CScheduleValues const& aValues, CInviteeLists const& aLists,
                 CRtString const& aSuffix, unsigned aTag);
    int SendJoin(int aAction, char const* aName, CRtString const& aPath, unsigned aTag);
    void PrepareAnonymous(CRtString const& aSiteName, int aUserId);
    int OnJoinAnswer(tagHttpRequest* aRequest, CRtString const& aAnswer, bool aStart);
    int OnListAnswer(tagHttpRequest* aRequest, CRtString const& aAnswer);
    int OnScheduleAnswer(tagHttpRequest* aRequest, CRtString const& aAnswer);
    static CRtString Encoded(CRtString aText);

    IWebAcessSink* m_pSink = nullptr;
    ConfInfo m_ConfInfo;
    CRtString m_strJoinConfId;
    // PrepareAnonymous rewrites the site and user ids in here while the token is empty.
    WAUserInfo m_UserInfo;
    WASiteInfo m_SiteInfo;
    // Sent as the user name of join and start, and given to the parser of their answer.
    CRtString m_strDisplayName;
    // Kept so that the destructor can undo the registration made in the constructor.
    IWebBase* m_pWebBase;
};
