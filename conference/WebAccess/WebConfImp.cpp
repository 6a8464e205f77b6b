/*
 * Builds conference requests as query strings, sends them through the inherited Request and turns
 * the answers into sink calls. List and schedule requests carry a heap copy of the caller's tag,
 * and their answers are read when OnHttpResponse is called with that request. Join and start get
 * their answer back from Request and pass it to OnHttpResponse themselves, while the information
 * request parses its answer on the spot and bypasses the sink. The schedule forms prepare
 * invitees, start time and suffix differently, then share Schedule. Requests read the user, site
 * and display name stored by the setters, so those must be set first.
 */
#include "WebConfImp.h"

#include <stdio.h>
#include <time.h>

#include "ConfAnswerHandlers.h"
#include "RtLog.h"
#include "WebBaseImp.h"
#include "WebBaseText.h"
#include "WebFieldHelpers.h"

namespace {

// Arguments are matched to these templates by position alone. This one puts siteId before userId,
// while the join, start and schedule templates put userId first. Both are %d, so a swapped pair
// would still compile and send the wrong ids.
char const kListTemplate[] =
    "remoteServlet?funcName=getConfList&siteId=%d&userId=%d&userName=%s&token=%s&confType=%d&serviceType=%d";
char const kInfoTemplate[] = "remoteServlet?funcName=getConfInfo&confId=%s&siteName=%s";
char const kJoinTemplate[] =
    "remoteServlet?funcName=joinConf&userId=%d&siteId=%d&userName=%s&confId=%s&confType=%d&serviceType=%d"
    "&confPassword=%s&os=%d&siteName=%s";
char const kStartTemplate[] =
    "remoteServlet?funcName=startConf&userId=%d&siteId=%d&userName=%s&email=%s&confId=%s&confType=%d"
    "&serviceType=%d&confPassword=%s&os=%d&token=%s";
// Text values go in already URL-encoded, because a raw '&' inside a subject or name would start a
// new field. The argument list in Schedule must follow this order exactly.
char const kScheduleTemplate[] =
    "remoteServlet?funcName=getConf&userId=%d&siteId=%d&userName=%s&confType=%d&serviceType=%d&conferenceName=%s"
    "&confPassword=%s&openType=%d&attendees=%s&emails=%s&attendeeUserIds=%s&attendeeSiteIds=%s&token=%s"
    "&timeZoneOffset=%d&duration=%d&ignoreCheckOptions=%d&startTime=%s&joinBeforeTime=%d&maxAmount=%d";
// Audio encode precedes video encode here, but kReservedSuffix has video first. Both are plain
// integers, so arguments copied from one caller to the other would be exchanged without a warning.
char const kH323Suffix[] = "&useH323=%s&hwResolution=%d&hwBandWidth=%d&hwAudioEncode=%d&hwVideoEncode=%d";
char const kReservedSuffix[] =
    "&conferencePattern=%d&bandWidth=%d&resolution=%d&audioType=%d&audioTransmission=%s&useH323=%s"
    "&hwResolution=%d&hwBandWidth=%d&hwVideoEncode=%d&hwAudioEncode=%d";
char const kBoxSite[] = "box";

// Matches the new unsigned(aTag) of the senders; a request that carries another type of data needs
// its own free function.
void FreeTag(void* aTag) { delete static_cast<unsigned*>(aTag); }

// A request without data reports tag 0, which the sink cannot tell from a caller's own tag of 0.
unsigned TagOf(tagHttpRequest const* aRequest) {
    return aRequest->m_pData ? *static_cast<unsigned*>(aRequest->m_pData) : 0;
}

// Appends aText and its separator (";", or " ;" for an empty text); returns what was appended.
size_t AppendItem(CRtString& aList, CRtString const& aText) {
    // The blank keeps a place for a missing value, so that later entries stay at the same position
    // in the parallel lists. "Ann" appends "Ann;" and returns 4; an empty text appends " ;" and
    // returns 2.
    CRtString const item = aText.empty() ? CRtString(" ;") : aText + ";";
    aList += item;
    return item.size();
}

}  // namespace

WebConfImp::WebConfImp(IWebBase* aWebBase) : m_pWebBase(aWebBase) {
    // The cast gives null for any other kind of IWebBase, and for a null pointer, in which case
    // nothing is registered.
    if (CWebBaseImp* pBase = dynamic_cast<CWebBaseImp*>(aWebBase)) pBase->AddWebAccess(this);
}

WebConfImp::~WebConfImp() {
    // The cast reads the object behind m_pWebBase, so the web base must still exist when this
    // client is destroyed.
    if (CWebBaseImp* pBase = dynamic_cast<CWebBaseImp*>(m_pWebBase)) pBase->RemoveWebAccess(this);
}

// Takes its argument by value because Ascii2UTF8 wants a modifiable string. Callers use c_str() on
// the returned temporary directly inside the formatting call; it lives until that full expression
// ends, so the pointer must not be stored for later.
CRtString WebConfImp::Encoded(CRtString aText) { return IHttpClient::Instance()->URLEncode(Ascii2UTF8(aText)); }

void WebConfImp::SetUserInfo(WAUserInfo& aUser) {
    // The guard skips the copy when the caller passes the stored user information itself; the
    // prefix is set in either case.
    if (&aUser != &m_UserInfo) m_UserInfo = aUser;
    SetObjectPrefix("meeting/");
}

int WebConfImp::SetData(CRtString const& aSiteAddress, CRtString const& aDisplayName) {
    // The site is set up under the "/meeting" path of the given address. The return value is the
    // constant 1 and tells nothing about how the setup went.
    InitSite(aSiteAddress + "/meeting", 1);
    m_strDisplayName = aDisplayName;
    return 1;
}

CRtString WebConfImp::GetActionFile(int aAction) {
    switch (aAction) {
        case WA_ACTION_START:
        case WA_ACTION_JOIN:
            return "joinConference.xml";
        case WA_ACTION_CONF_STATUS:
            return "conferencestatus.xml";
        case WA_ACTION_CONF_LIST:
            return "getConferenceList.xml";
        // Actions 32 to 34 have a file name here but no enumerator in the header and no case in
        // OnHttpResponse.
        case 32:
            return "getAttendeeList.xml";
        case 33:
            return "deleteConference.xml";
        case 34:
            return "getShareSiteList.xml";
    }
    RT_WARNING_TRACE_THIS("CWebZQImp::GetActionFile, unexpected HttpRequest action. action=" << aAction);
    return CRtString();
}

void WebConfImp::PrepareAnonymous(CRtString const& aSiteName, int aUserId) {
    // A user with a token keeps the stored ids. Without one, the ids are overwritten in m_UserInfo
    // itself, so they outlast this request: a later join sends the user id written here, until
    // SetUserInfo replaces it.
    if (!m_UserInfo.m_strToken.empty()) return;
    m_UserInfo.m_nSiteId = aSiteName == kBoxSite ? 1 : m_SiteInfo.m_nSiteId;
    m_UserInfo.m_nUserId = aUserId;
}

int WebConfImp::GetConferenceList(unsigned aTag, unsigned aConfType, unsigned aServiceType, CRtString const& aSiteName) {
    if (!GetSite()) return RT_ERROR_NOT_INITIALIZED;
    try {
        // Must run before the path is formatted, since it may change the user id that goes into
        // it. The list request uses -1 for a user without a token, the information request 0.
        PrepareAnonymous(aSiteName, -1);
        char path[2048];
        int const n = snprintf(path, sizeof(path), kListTemplate, m_SiteInfo.m_nSiteId, m_UserInfo.m_nUserId,
                               Encoded(m_UserInfo.m_Names.m_strUserName).c_str(),
                               Encoded(m_UserInfo.m_strToken).c_str(), static_cast<int>(aConfType),
                               static_cast<int>(aServiceType));
        if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) RT_WARNING_TRACE_THIS("GetConferenceList, snprintf error.");
        CRtString const object = n < 0 ? CRtString() : CRtString(path);
        RT_INFO_TRACE_THIS("CWebZQImp::GetConferenceList, length=" << object.size());
        // The tag needs its own heap copy because the answer may be handled after this call has
        // returned. FreeTag goes along with it so that the request layer can release the copy.
        int const rv = Request(GetSite(), WA_ACTION_CONF_LIST, object, new unsigned(aTag), true, nullptr, "GET", FreeTag);
        RT_INFO_TRACE_THIS("CWebZQImp::GetConferenceList, rv=" << rv);
        return rv;
    } catch (...) {
        // Exceptions from building or sending the request become an error code, so the caller has
        // only the return value to check.
        RT_ERROR_TRACE_THIS("GetConferenceList, MAKE_REQUEST6 catch exception.");
        return RT_ERROR_FAILURE;
    }
}

int WebConfImp::GetConferenceInfo(unsigned, CRtString& aConfId, unsigned, CRtString const& aSiteName,
                                  CRtString& aAnswerText, WAConfInfo& aInfo) {
    if (!GetSite()) return RT_ERROR_NOT_INITIALIZED;
    PrepareAnonymous(aSiteName, 0);
    CRtString const path = FormatPath(kInfoTemplate, Encoded(aConfId).c_str(), Encoded(aSiteName).c_str());
    CRtString answer;
    // Passing &answer instead of a tag brings the text back to this call, so nothing is reported
    // to the sink and no tag is needed.
    int const rv = Request(GetSite(), WA_ACTION_CONF_INFO, path, nullptr, false, &answer, "GET");
    if (RT_FAILED(rv)) return rv;
    int const read = ConferenceInfoHandle().Parse(answer, &aInfo);
    // The raw text is handed over even when parsing failed, so the caller can still inspect it. If
    // the request itself failed, aAnswerText and aInfo are left as they were.
    aAnswerText = answer;
    return read;
}

int WebConfImp::JoinConference(unsigned aTag, CRtString const& aSiteName, CRtString const& aConfId, unsigned aConfType,
                               unsigned aServiceType, CRtString const& aPassword, RT_ZQ_OS aOs) {
    m_strJoinConfId = aConfId;
    RT_INFO_TRACE_THIS("CWebZQImp::JoinConference, strConfID=" << aConfId);
    // Recorded before the site check, so GetLastConf names this conference even when the join is
    // refused for lack of a site. The id fills both id fields.
    m_ConfInfo = {aConfId, aConfId, aPassword, CRtString()};
    if (!GetSite()) return RT_ERROR_NOT_INITIALIZED;
    // The user name sent is the display name given to SetData, not the name in m_UserInfo that the
    // list and schedule requests use.
    CRtString const path = FormatPath(kJoinTemplate, m_UserInfo.m_nUserId, m_SiteInfo.m_nSiteId,
                                      Encoded(m_strDisplayName).c_str(), Encoded(aConfId).c_str(),
                                      static_cast<int>(aConfType), static_cast<int>(aServiceType),
                                      Encoded(aPassword).c_str(), static_cast<int>(aOs), Encoded(aSiteName).c_str());
    return SendJoin(WA_ACTION_JOIN, "JoinConference", path, aTag);
}

int WebConfImp::StartConference(unsigned aTag, CRtString const& aSiteAddress, CRtString const& aConfId, unsigned aConfType,
                                unsigned aServiceType, CRtString const& aPassword, RT_ZQ_OS aOs) {
    (void)aSiteAddress;
    RT_INFO_TRACE_THIS("CWebZQImp::StartConference, strConfID=" << aConfId);
    m_ConfInfo = {aConfId, aConfId, aPassword, CRtString()};
    // Unlike a join, a start also carries the user's email and token, so SetUserInfo has to come
    // first for them to be filled.
    CRtString const path =
        FormatPath(kStartTemplate, m_UserInfo.m_nUserId, m_SiteInfo.m_nSiteId, Encoded(m_strDisplayName).c_str(),
                   Encoded(m_UserInfo.m_strEmail).c_str(), Encoded(aConfId).c_str(), static_cast<int>(aConfType),
                   static_cast<int>(aServiceType), Encoded(aPassword).c_str(), static_cast<int>(aOs),
                   Encoded(m_UserInfo.m_strToken).c_str());
    return SendJoin(WA_ACTION_START, "StartConference", path, aTag);
}

// Both are read as the join answer.
int WebConfImp::SendJoin(int aAction, char const* aName, CRtString const& aPath, unsigned aTag) {
    CRtString answer;
    int const rv = Request(GetSite(), aAction, aPath, nullptr, false, &answer, "GET");
    // On a failed request the sink hears nothing; the caller learns of it from the return value
    // alone.
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("CWebZQImp::" << aName << ", request failed rv=" << rv);
        return rv;
    }
    tagHttpRequest record;
    // The record says join even when aAction is a start, so OnHttpResponse takes the join branch
    // and the sink gets OnJoinConference for both. aAction affects just the request that was sent.
    record.m_nAction = WA_ACTION_JOIN;
    record.m_pData = new unsigned(aTag);
    record.m_pFreeData = FreeTag;
    // The sink is called inside this call, before JoinConference or StartConference returns, and
    // the parsed result becomes their return value.
    return OnHttpResponse(&record, answer);
}

WebConfImp::CInviteeLists WebConfImp::BuildInvitees(char const* aForm, std::vector<WAInvitedUser> const& aInvitees) {
    CInviteeLists lists;
    long budget = kInviteeBudget;
    // Each invitee is copied, so the conversions and the shortened name do not reach the caller's
    // list.
    for (WAInvitedUser invitee : aInvitees) {
        invitee.m_strUserId = Unicode2Ascii(invitee.m_strUserId);
        invitee.m_strSiteId = Unicode2Ascii(invitee.m_strSiteId);
        invitee.m_strEmail = Unicode2Ascii(invitee.m_strEmail);
        // Kept as the site's client always sent it.
        if (invitee.m_strDisplayName.size() > 2) invitee.m_strDisplayName.resize(invitee.m_strDisplayName.size() - 2);
        // The email decides whether an invitee counts. Skipping happens before the first append,
        // so a skipped invitee adds to none of the lists, uses no budget and leaves the positions
        // matched.
        if (invitee.m_strEmail.empty()) continue;
        if (lists.m_strEmails.find(invitee.m_strEmail) != CRtString::npos) {
            RT_WARNING_TRACE("CWebZQImp::" << aForm << ", duplicate email." << invitee.m_strEmail);
            continue;
        }
        size_t used = AppendItem(lists.m_strAttendees, invitee.m_strDisplayName);
        used += AppendItem(lists.m_strEmails, invitee.m_strEmail);
        used += AppendItem(lists.m_strUserIds, invitee.m_strUserId);
        used += AppendItem(lists.m_strSiteIds, invitee.m_strSiteId);
        // The budget counts characters with their separators, before URL encoding. A name of 5
        // characters is cut to 3 and takes 4; an email of 12 takes 13, a user id of 2 takes 3 and
        // an empty site id takes 2. That is 22 in total, leaving 30698 of 30720.
        budget -= static_cast<long>(used);
        // Checked after the appends, so the invitee that crosses the limit is still complete in
        // all four lists; those after it are left out.
        if (budget < 0) break;
    }
    RT_INFO_TRACE("CWebZQImp::" << aForm << ", attendees len: " << lists.m_strAttendees.size());
    return lists;
}

CRtString WebConfImp::StartTimeText(unsigned aStartTime, long aShift) {
    // A start time of 0 means that none was given, and the request then carries an empty startTime
    // field.
    if (aStartTime == 0) return CRtString();
    // Widening to long long first keeps the subtraction signed even where long has 32 bits, so a
    // shift larger than the start time gives a negative value instead of wrapping.
    time_t const when = static_cast<time_t>(static_cast<long long>(aStartTime) - aShift);
    struct tm local = {};
    localtime_r(&when, &local);
    // tm counts years from 1900 and months from 0, hence the corrections. Numbers are not padded:
    // in a UTC zone with shift 0, a start time of 3661 ends in "1:1:1".
    return FormatPath("%d-%d-%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
}

int WebConfImp::Schedule(char const* aForm, CScheduleValues const& aValues, CInviteeLists const& aLists,
                         CRtString const& aSuffix, unsigned aTag) {
    if (!GetSite()) {
        RT_ERROR_TRACE_THIS("CWebZQImp::" << aForm << ", m_site not initialized.");
        return RT_ERROR_NOT_INITIALIZED;
    }
    // The buffer is 32 KB, so it is taken from the heap rather than the stack.
    std::vector<char> text(kScheduleTextSize);
    // The time zone goes out in minutes west of UTC: five hours west is 18000 / 60 = 300, eight
    // hours east is -480. The casts to int match the %d conversions, which would otherwise receive
    // unsigned values.
    int const n = snprintf(
        text.data(), text.size(), kScheduleTemplate, m_UserInfo.m_nUserId, m_SiteInfo.m_nSiteId,
        Encoded(m_UserInfo.m_Names.m_strUserName).c_str(), static_cast<int>(aValues.confType),
        static_cast<int>(aValues.serviceType), Encoded(aValues.subject).c_str(), Encoded(aValues.password).c_str(),
        aValues.openType, Encoded(aLists.m_strAttendees).c_str(), Encoded(aLists.m_strEmails).c_str(),
        Encoded(aLists.m_strUserIds).c_str(), Encoded(aLists.m_strSiteIds).c_str(),
        Encoded(m_UserInfo.m_strSpare).c_str(), static_cast<int>(GetTimezone() / 60),
        static_cast<int>(aValues.duration), static_cast<int>(aValues.ignoreCheckOptions),
        Encoded(aValues.startText).c_str(), static_cast<int>(aValues.joinBeforeTime),
        static_cast<int>(aValues.maxAmount));
    CRtString object = n < 0 ? CRtString() : CRtString(text.data());
    // The suffix is added before the length check, so the limit covers the base text and the
    // suffix together.
    object += aSuffix;
    if (n < 0 || object.size() >= kScheduleTextSize) {
        RT_WARNING_TRACE_THIS("CWebZQImp::" << aForm << ", snprintf error.");
        // Cuts the request to at most 32767 characters, the longest text that fits
        // kScheduleTextSize with its terminator. Sending continues with the shortened text.
        object.resize(std::min(object.size(), kScheduleTextSize - 1));
    }
    int const rv = Request(GetSite(), WA_ACTION_SCHEDULE, object, new unsigned(aTag), true, nullptr, "GET", FreeTag);
    RT_INFO_TRACE_THIS("CWebZQImp::" << aForm << ", length=" << object.size() << " rv=" << rv);
    return rv;
}

int WebConfImp::ScheduleConference(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, int aHide,
                                   unsigned aConfType, unsigned aServiceType, std::vector<WAInvitedUser> aInvitees,
                                   unsigned aDuration, unsigned aStartTime, unsigned aIgnoreCheckOptions,
                                   unsigned aJoinBeforeTime, unsigned aMaxAmount) {
    try {
        RT_INFO_TRACE_THIS("CWebZQImp::ScheduleConference, ConfName=" << aSubject << ",ConfType=" << aConfType
                                                                        << ",ServiceType=" << aServiceType
                                                                        << ",bConfIsHide=" << aHide);
        CInviteeLists const lists = BuildInvitees("ScheduleConference", aInvitees);
        return Schedule("ScheduleConference",
                        {aSubject, aPassword, aHide ? 2 : 0, aConfType, aServiceType, aDuration, aIgnoreCheckOptions,
                         aJoinBeforeTime, aMaxAmount, StartTimeText(aStartTime, GetTimezone())},
                        lists, CRtString(), aTag);
    } catch (...) {
        RT_ERROR_TRACE_THIS("ScheduleConference, catch exception return failure.");
        return RT_ERROR_FAILURE;
    }
}

int WebConfImp::ScheduleH323Conference(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, int aHide,
                                       unsigned aConfType, unsigned aServiceType, std::vector<WAInvitedUser> aInvitees,
                                       unsigned aDuration, unsigned aStartTime, unsigned aIgnoreCheckOptions,
                                       unsigned aJoinBeforeTime, unsigned aMaxAmount, int aUseH323,
                                       unsigned aHwResolution, unsigned aHwBandWidth, unsigned aHwAudioEncode,
                                       unsigned aHwVideoEncode) {
    try {
        RT_INFO_TRACE_THIS("CWebZQImp::ScheduleH323Conference, ConfName=" << aSubject << ",ConfType=" << aConfType
                                                                            << ",ServiceType=" << aServiceType
                                                                            << ",bConfIsHide=" << aHide);
        CInviteeLists const lists = BuildInvitees("ScheduleH323Conference", aInvitees);
        // "true" and "false" are spelled out because the useH323 field is a %s. The numbers follow
        // kH323Suffix, audio encode before video encode.
        CRtString const suffix = FormatPath(kH323Suffix, aUseH323 ? "true" : "false", static_cast<int>(aHwResolution),
                                            static_cast<int>(aHwBandWidth), static_cast<int>(aHwAudioEncode),
                                            static_cast<int>(aHwVideoEncode));
        return Schedule("ScheduleH323Conference",
                        {aSubject, aPassword, aHide ? 2 : 0, aConfType, aServiceType, aDuration, aIgnoreCheckOptions,
                         aJoinBeforeTime, aMaxAmount, StartTimeText(aStartTime, GetTimezone())},
                        lists, suffix, aTag);
    } catch (...) {
        RT_ERROR_TRACE_THIS("ScheduleH323Conference, catch exception return failure.");
        return RT_ERROR_FAILURE;
    }
}

int WebConfImp::ScheduleReservedConf(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, int aHide,
                                     unsigned aConfType, unsigned aConferencePattern, unsigned aServiceType,
                                     std::vector<WAInvitedUser> aInvitees, unsigned aDuration, unsigned aStartTime,
                                     unsigned aJoinBeforeTime, unsigned aIgnoreCheckOptions, unsigned aMaxAmount,
                                     unsigned aBandWidth, unsigned aResolution, unsigned aAudioType,
                                     CRtString const& aAudioTransmission, int aUseH323, unsigned aHwResolution,
                                     unsigned aHwBandWidth, unsigned aHwVideoEncode, unsigned aHwAudioEncode) {
    RT_INFO_TRACE_THIS("CWebZQImp::ScheduleReservedConf, ConfName=" << aSubject << ",ConfType=" << aConfType
                                                                      << ",ServiceType=" << aServiceType
                                                                      << ",bConfIsHide=" << aHide);
    CInviteeLists const lists = BuildInvitees("ScheduleReservedConf", aInvitees);
    CRtString const suffix =
        FormatPath(kReservedSuffix, static_cast<int>(aConferencePattern), static_cast<int>(aBandWidth),
                   static_cast<int>(aResolution), static_cast<int>(aAudioType), Encoded(aAudioTransmission).c_str(),
                   aUseH323 ? "true" : "false", static_cast<int>(aHwResolution), static_cast<int>(aHwBandWidth),
                   static_cast<int>(aHwVideoEncode), static_cast<int>(aHwAudioEncode));
    // This form takes aJoinBeforeTime ahead of aIgnoreCheckOptions, the reverse of its siblings,
    // and the initializer puts them back into the order of CScheduleValues. The start time is
    // formatted with shift 0, where the other forms pass GetTimezone().
    return Schedule("ScheduleReservedConf",
                    {aSubject, aPassword, aHide ? 2 : 0, aConfType, aServiceType, aDuration, aIgnoreCheckOptions,
                     aJoinBeforeTime, aMaxAmount, StartTimeText(aStartTime, 0)},
                    lists, suffix, aTag);
}

int WebConfImp::ScheduleConferenceEx(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, bool aHide,
                                     unsigned aConfType, unsigned aServiceType, char const* aAttendees,
                                     char const* aEmails, char const* aAttendeeUserIds, char const* aAttendeeSiteIds,
                                     unsigned aDuration, unsigned aStartTime, unsigned aIgnoreCheckOptions,
                                     unsigned aJoinBeforeTime, unsigned aMaxAmount) {
    try {
        (void)aAttendeeSiteIds;
        // The caller supplies finished lists, so BuildInvitees is not involved: no name is
        // shortened, no duplicate dropped and no budget applied. Entries should already follow the
        // ";" layout that BuildInvitees produces.
        CInviteeLists const lists{aAttendees, aEmails, aAttendeeUserIds, CRtString()};
        int const rv = Schedule("ScheduleConferenceEx",
                                {aSubject, aPassword, aHide ? 2 : 0, aConfType, aServiceType,
                                 aDuration == 0 ? 60u : aDuration, aIgnoreCheckOptions, aJoinBeforeTime, aMaxAmount,
                                 StartTimeText(aStartTime, GetTimezone())},
                                lists, CRtString(), aTag);
        RT_INFO_TRACE_THIS("msg = " << rv);
        return rv;
    } catch (...) {
        RT_ERROR_TRACE_THIS("ScheduleConferenceEx, catch exception return failure.");
        return RT_ERROR_FAILURE;
    }
}

// Entry point for answers, called by SendJoin with a record of its own as well as for requests
// sent with a tag. The parsed result is both stored in the request and returned; status answers
// and unknown actions give RT_OK without reaching the sink.
int WebConfImp::OnHttpResponse(tagHttpRequest* aRequest, CRtString const& aAnswer) {
    switch (aRequest->m_nAction) {
        case WA_ACTION_SCHEDULE:
            return OnScheduleAnswer(aRequest, aAnswer);
        case WA_ACTION_START:
            return OnJoinAnswer(aRequest, aAnswer, true);
        case WA_ACTION_JOIN:
            return OnJoinAnswer(aRequest, aAnswer, false);
        case WA_ACTION_CONF_STATUS:
            return RT_OK;
        case WA_ACTION_CONF_LIST:
            return OnListAnswer(aRequest, aAnswer);
    }
    RT_WARNING_TRACE_THIS("CWebZQImp::OnRequest, unexpected HttpRequest action. action=" << aRequest->m_nAction);
    return RT_OK;
}

int WebConfImp::OnScheduleAnswer(tagHttpRequest* aRequest, CRtString const& aAnswer) {
    try {
        CRtString confId, url;
        aRequest->m_nResult = ScheduleConferenceInfoHandle().Parse(aAnswer, confId, url);
        RT_INFO_TRACE_THIS("CWebZQImp::OnScheduleConference, call sink. rt=" << aRequest->m_nResult);
        // The sink is called for a failed parse too, because the result code is how it learns of
        // the failure for this tag.
        if (m_pSink) m_pSink->OnScheduleConference(aRequest->m_nResult, TagOf(aRequest), confId, url);
        return aRequest->m_nResult;
    } catch (...) {
        RT_ERROR_TRACE_THIS("OnScheduleConference, catch exception return failure.");
        return RT_ERROR_FAILURE;
    }
}

int WebConfImp::OnJoinAnswer(tagHttpRequest* aRequest, CRtString const& aAnswer, bool aStart) {
    char const* pName = aStart ? "OnStartConference" : "OnJoinConference";
    try {
        if (m_pSink) {
            // The sink gets a modifiable copy of the raw answer before the parsed call. Whatever
            // it changes there cannot affect the parse below, which reads aAnswer.
            CRtString text = aAnswer;
            m_pSink->OnSetXMLString(&text[0], static_cast<int>(text.size()));
        }
        CRtString url, loader, meeting, block;
        aRequest->m_nResult = JoinConferenceInfoHandle(m_strDisplayName).Parse(aAnswer, url, loader, meeting, block);
        // The sink receives the loader part twice: alone, and as the beginning of the join text.
        CRtString joinText = loader + meeting;
        url = Ascii2Unicode(url);
        block = Ascii2Unicode(block);
        RT_INFO_TRACE_THIS("CWebZQImp::" << pName << ", call sink. rt=" << aRequest->m_nResult);
        if (m_pSink && aStart) m_pSink->OnStartConference(aRequest->m_nResult, TagOf(aRequest), url, loader, joinText, block);
        if (m_pSink && !aStart) m_pSink->OnJoinConference(aRequest->m_nResult, TagOf(aRequest), url, loader, joinText, block);
        return aRequest->m_nResult;
    } catch (...) {
        RT_ERROR_TRACE_THIS(pName << ", catch exception return failure.");
        return RT_ERROR_FAILURE;
    }
}

int WebConfImp::OnListAnswer(tagHttpRequest* aRequest, CRtString const& aAnswer) {
    // Declared outside the try block so that entries parsed before an exception can still be
    // deleted at the end.
    std::vector<WAConfInfo*> mine, shared;
    try {
        aRequest->m_nResult = ConferenceListHandle(GetSiteUrl()).Parse(aAnswer, mine, shared);
        RT_INFO_TRACE_THIS("CWebZQImp::OnGetConferenceList, call sink. rt=" << aRequest->m_nResult);
        if (m_pSink) {
            m_pSink->OnGetConferenceList(aRequest->m_nResult, TagOf(aRequest), mine, shared,
                                         Ascii2Unicode(m_SiteInfo.m_strSiteName));
            // Returning here skips the deletes: once the sink call has come back normally, the
            // entries of both lists belong to the sink.
            return aRequest->m_nResult;
        }
    } catch (...) {
        RT_ERROR_TRACE_THIS("OnGetConferenceList, catch exception return failure.");
        aRequest->m_nResult = RT_ERROR_FAILURE;
    }
    // Reached without a sink or after an exception, when nobody has taken over the entries. A sink
    // that throws therefore must not have freed them.
    for (WAConfInfo* pInfo : mine) delete pInfo;
    for (WAConfInfo* pInfo : shared) delete pInfo;
    return aRequest->m_nResult;
}
