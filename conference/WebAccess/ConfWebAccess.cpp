/*
 * Carries conference, login and messaging requests from the application to the web base and the
 * conference client, and their answers back to the manager. Requests first push the current
 * display name, user or site into the client, so state kept here is what they run with. Answers
 * arrive through the On... methods, which store what later calls need and then tell the manager if
 * there is one. The conference records of the latest list are owned by a cache keyed by conference
 * id, which joining and starting consult before asking the server.
 */
#include "ConfWebAccess.h"

#include <stdio.h>
#include <time.h>

#include <set>

#include "IConfManagerWebSink.h"
#include "RtLog.h"
#include "WebBaseText.h"
#include "WebConfImp.h"

namespace {

unsigned const kConfType = 302;
unsigned const kServiceType = 29;
unsigned const kIgnoreCheckOptions = 7;
RT_ZQ_OS const kJoinOs = static_cast<RT_ZQ_OS>(17);

// A JSON string value: quote, backslash and control characters escaped.
void AppendJson(CRtString& aText, CRtString const& aValue) {
    aText += '"';
    // The unsigned type matters: as signed values, bytes from 0x80 up would be negative, pass the
    // test for control characters and be escaped, which would break UTF-8 text.
    for (unsigned char const c : aValue) {
        if (c == '"' || c == '\\') {
            aText += '\\';
            aText += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            aText += escaped;
        } else {
            aText += static_cast<char>(c);
        }
    }
    aText += '"';
}

// Writes the comma first, so the object must already hold a member. The key is not escaped and has
// to be a plain literal.
void AppendPair(CRtString& aText, char const* aKey, CRtString const& aValue) {
    aText += ",\"";
    aText += aKey;
    aText += "\":";
    AppendJson(aText, aValue);
}

CRtString Decimal(unsigned aValue) { return FormatPath("%d", static_cast<int>(aValue)); }

CRtString StartTimeText(unsigned aStartTime) {
    // Zero stands for no start time and gives empty text instead of a date in 1970. Other values
    // are shown in the device's time zone, with month and day unpadded, as in "2024-3-5 09:05:00".
    if (aStartTime == 0) return CRtString();
    time_t const when = static_cast<time_t>(aStartTime);
    struct tm local = {};
    localtime_r(&when, &local);
    return FormatPath("%d-%d-%d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
}

}  // namespace

// The web base is initialized with this object before the client is built on top of it, and the
// client is then opened with the same object.
CConfWebAccess::CConfWebAccess(IConfManagerWebSink* aManager, IWebBase* aWebBase)
    : m_pManager(aManager), m_pConf(nullptr), m_pWebBase(aWebBase) {
    if (m_pWebBase) m_pWebBase->Initialize(this);
    m_pConf = new WebConfImp(m_pWebBase);
    m_pConf->OpenWith(this);
}

// Deletes only the client and the cached records. The manager and the web base are not owned here
// and must outlive their use by this object.
CConfWebAccess::~CConfWebAccess() {
    delete m_pConf;
    ClearCache();
    RT_INFO_TRACE_THIS("CConfWebAccess::~CConfWebAccess:");
}

// Frees the records themselves, so pointers handed out by GetCached or passed to the manager in a
// list report are dead afterwards.
void CConfWebAccess::ClearCache() {
    for (auto& entry : m_Cache) delete entry.second;
    m_Cache.clear();
}

// The cache keeps ownership; the pointer lasts only until the next list answer replaces the cache.
WAConfInfo const* CConfWebAccess::GetCached(CRtString const& aConfId) const {
    auto const found = m_Cache.find(aConfId);
    return found == m_Cache.end() ? nullptr : found->second;
}

// The address is remembered even without a web base, in which case the result is 0 as for success.
// The site name is copied out of the site record because later requests send it separately.
int CConfWebAccess::Web_Get_SiteInfo(CRtString const& aUrl, bool aFlag) {
    RT_INFO_TRACE_THIS("CConfWebAccess::Web_Get_SiteInfo siteURL: " << aUrl);
    m_strSiteAddress = aUrl;
    int rv = 0;
    if (m_pWebBase) {
        m_pWebBase->setURL(aUrl);
        rv = m_pWebBase->GetSiteInfo(m_itSiteinfo, aUrl, CRtString(), static_cast<RT_ZQ_LANGUAGE>(0), 0, aFlag);
        m_rtstrSiteName = m_itSiteinfo.m_strSiteName;
        RT_INFO_TRACE_THIS("CConfWebAccess::Web_Get_SiteInfo m_rtstrSiteName: " << m_rtstrSiteName);
    }
    RT_INFO_TRACE_THIS("CConfWebAccess::Web_Get_SiteInfo levea");
    return rv;
}

// Uses the site name of the last site record, so Web_Get_SiteInfo or OnSiteInfo should have filled
// that record first. The login name becomes the display name before the result is known and stays
// so if login fails. As in the other calls that need the web base, -5 means there is none.
int CConfWebAccess::Web_Login(CRtString const& aName, CRtString const& aPassword) {
    if (!m_pWebBase) return -5;
    m_rtstrSiteName = m_itSiteinfo.m_strSiteName;
    m_strDisplayName = aName;
    m_pWebBase->setSite(m_rtstrSiteName);
    return m_pWebBase->Login(m_User, aName, aPassword);
}

// Name and user are forgotten before the server is asked, so they are gone even if logging off
// fails.
int CConfWebAccess::Web_LogOff() {
    m_strDisplayName.clear();
    m_User = WAUserInfo();
    return m_pWebBase ? m_pWebBase->LogOff() : -5;
}

void CConfWebAccess::Web_Set_DisplayName(CRtString const& aName) {
    m_strDisplayName = aName;
    if (m_pConf) m_pConf->SetData(m_strSiteAddress, aName);
}

// The client is given name, user and site afresh before a request, so a login or site change since
// the last one takes effect.
void CConfWebAccess::PrepareClient() {
    Web_Set_DisplayName(m_strDisplayName);
    if (!m_pConf) return;
    m_pConf->SetUserInfo(m_User);
    m_pConf->SetSiteInfo(m_itSiteinfo);
}

void CConfWebAccess::Web_Get_ConfereceList() {
    RT_INFO_TRACE_THIS("CConfWebAccess::Web_Get_ConfereceList enter");
    PrepareClient();
    int const rv = m_pConf ? m_pConf->GetConferenceList(m_dwTag, kConfType, kServiceType, m_rtstrSiteName) : 0;
    // A list that never goes out is reported as a failed list, so Java hears of it.
    if (rv != 0 && m_pManager) {
        m_pManager->OnGetConfList(rv, 0, nullptr);
        m_pManager->OnGetConfListArray(ListText(rv, {}).c_str());
    }
    RT_INFO_TRACE_THIS("CConfWebAccess::Web_Get_ConfereceList leave");
}

// Without a client this returns 0 and leaves aInfo untouched.
int CConfWebAccess::Web_Get_Conferece(CRtString const& aConfId, WAConfInfo& aInfo) {
    PrepareClient();
    if (!m_pConf) return 0;
    CRtString id = aConfId;
    return m_pConf->GetConferenceInfo(m_dwTag, id, kServiceType, m_rtstrSiteName, m_strConfInfoText, aInfo);
}

int CConfWebAccess::JoinOrStart(CRtString const& aDisplayName, CRtString const& aConfId, CRtString const& aPassword,
                                bool aJoin) {
    m_pConf->SetUserInfo(m_User);
    WAConfInfo record;
    // The record is copied, since the cached one can be freed by a list answer. Only an id missing
    // from the cache costs a request, and if that fails the result is 1, whatever the server's
    // code was.
    if (WAConfInfo const* pCached = GetCached(aConfId)) {
        record = *pCached;
    } else if (Web_Get_Conferece(aConfId, record) != 0) {
        m_strJoinAnswer.clear();
        return 1;
    }
    m_strDisplayName = aDisplayName;
    Web_Set_DisplayName(aDisplayName);
    // Emptied just before the request, so text held after a successful call cannot be left over
    // from an earlier conference.
    m_strJoinAnswer.clear();
    // Asking to join is not enough: the record must have status 2 or type 2, otherwise the
    // conference is started instead. With status 1 and type 0, Web_JoinConference ends in
    // StartConference. Joining passes the site name, starting the site address.
    bool const join = aJoin && (record.m_dwStatus == 2 || record.m_dwConfType == 2);
    int const rv = join ? m_pConf->JoinConference(m_dwTag, m_rtstrSiteName, aConfId, kConfType, kServiceType, aPassword, kJoinOs)
                        : m_pConf->StartConference(m_dwTag, m_strSiteAddress, aConfId, kConfType, kServiceType, aPassword,
                                                   kJoinOs);
    // Conference control gets no answer of a failed or refused request.
    if (rv != 0) m_strJoinAnswer.clear();
    if (aJoin) RT_INFO_TRACE_THIS("CConfWebAccess::Web_Get_ConfConfig Leave rv=" << rv);
    return rv;
}

int CConfWebAccess::Web_JoinConference(CRtString const& aDisplayName, CRtString const& aConfId,
                                       CRtString const& aPassword) {
    return JoinOrStart(aDisplayName, aConfId, aPassword, true);
}

int CConfWebAccess::Web_StartConference(CRtString const& aDisplayName, CRtString const& aConfId,
                                        CRtString const& aPassword) {
    return JoinOrStart(aDisplayName, aConfId, aPassword, false);
}

// The unnamed number is ignored. The user and site are pushed only after the check for a client,
// unlike the display name, which is stored in any case.
int CConfWebAccess::Web_ScheduleConference(CRtString const& aSubject, CRtString const& aPassword, int,
                                           unsigned aDuration, int aMaxAmount) {
    Web_Set_DisplayName(m_strDisplayName);
    if (!m_pConf) return -5;
    m_pConf->SetUserInfo(m_User);
    m_pConf->SetSiteInfo(m_itSiteinfo);
    return m_pConf->ScheduleConference(m_dwTag, aSubject, aPassword, 0, kConfType, kServiceType, {}, aDuration, 0,
                                       kIgnoreCheckOptions, 1800, static_cast<unsigned>(aMaxAmount));
}

int CConfWebAccess::Web_ScheduleReservedConf(CRtString const& aSubject, CRtString const& aPassword, int aKind,
                                             CRtString const& aStartText, CRtString const& aEndText,
                                             int aJoinBeforeTime, int aConferencePattern, int aMaxAmount,
                                             unsigned aBandWidth, unsigned aResolution, unsigned aAudioType,
                                             char const* aAudioTransmission, bool aUseH323, unsigned aHwResolution,
                                             unsigned aHwBandWidth, unsigned aHwVideoEncode, unsigned aHwAudioEncode) {
    Web_Set_DisplayName(m_strDisplayName);
    unsigned const start = StringToDatetime(aStartText);
    unsigned const end = StringToDatetime(aEndText);
    // Both times are in seconds, so 10:00 to 11:30 gives 5400 / 60 = 90 minutes, and a span under
    // a minute gives 0.
    unsigned const minutes = (end - start) / 60;
    RT_INFO_TRACE_THIS("CConfWebAccess::Web_ScheduleReservedConf dwStartTime = " << start << ",dwEndTime = " << end
                                                                                 << ",nConfTimeMinutes = " << minutes);
    // A given start needs a length of at least one minute, while an empty start text may go with 0
    // minutes. Kinds other than 0 and 1 are refused; 0 is sent as 2 and 1 as 0.
    if (!m_pConf || (!aStartText.empty() && minutes == 0) || (aKind != 0 && aKind != 1)) return -1;
    m_pConf->SetUserInfo(m_User);
    m_pConf->SetSiteInfo(m_itSiteinfo);
    return m_pConf->ScheduleReservedConf(
        m_dwTag, aSubject, aPassword, 0, aKind == 0 ? 2 : 0, static_cast<unsigned>(aConferencePattern), kServiceType,
        {}, minutes, start, static_cast<unsigned>(aJoinBeforeTime), kIgnoreCheckOptions,
        static_cast<unsigned>(aMaxAmount), aBandWidth, aResolution, aAudioType, CRtString(aAudioTransmission),
        aUseH323 ? 1 : 0, aHwResolution, aHwBandWidth, aHwVideoEncode, aHwAudioEncode);
}

int CConfWebAccess::Web_ScheduleConferenceEx(CRtString const& aSubject, CRtString const& aPassword,
                                             int aConferencePattern, bool aHide, long aDuration, int aMaxAmount,
                                             int aForm, long aStartTime, char const* aAttendees, char const* aEmails,
                                             char const* aAttendeeUserIds, unsigned aJoinBeforeTime) {
    // The start time is turned into local date text and read back by StringToDatetime, so it takes
    // the same conversion as the times entered as text in Web_ScheduleReservedConf.
    time_t const when = static_cast<time_t>(aStartTime);
    struct tm local = {};
    localtime_r(&when, &local);
    CRtString const text = FormatPath("%d-%d-%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                      local.tm_hour, local.tm_min, local.tm_sec);
    unsigned const start = StringToDatetime(text);
    RT_INFO_TRACE_THIS("CConfWebAccess::Web_ScheduleConferenceEx dwStartTime = " << start << ",startTime = "
                                                                                 << aStartTime << "strStartTime = " << text);
    Web_Set_DisplayName(m_strDisplayName);
    if (!m_pConf) return -1;
    m_pConf->SetUserInfo(m_User);
    m_pConf->SetSiteInfo(m_itSiteinfo);
    unsigned const duration = static_cast<unsigned>(aDuration);
    // Only this form sends the start time, and it leaves out the attendee texts. The other forms
    // do the reverse, with a null text sent as an empty one.
    if (aForm == 1) {
        return m_pConf->ScheduleReservedConf(m_dwTag, aSubject, aPassword, 0, 2, static_cast<unsigned>(aConferencePattern),
                                             kServiceType, {}, duration, start, aJoinBeforeTime, kIgnoreCheckOptions,
                                             static_cast<unsigned>(aMaxAmount), 0, 2, 0, "TCP", 0, 1, 0, 34, 1);
    }
    return m_pConf->ScheduleConferenceEx(m_dwTag, aSubject, aPassword, aHide, kConfType, kServiceType,
                                         aAttendees ? aAttendees : "", aEmails ? aEmails : "",
                                         aAttendeeUserIds ? aAttendeeUserIds : "", "", duration, 0,
                                         kIgnoreCheckOptions, aJoinBeforeTime, static_cast<unsigned>(aMaxAmount));
}

// All six numbers are needed; anything less gives 0, which callers cannot tell from an empty text.
unsigned CConfWebAccess::StringToDatetime(CRtString const& aText) {
    struct tm when = {};
    if (sscanf(aText.c_str(), "%d-%d-%d %d:%d:%d", &when.tm_year, &when.tm_mon, &when.tm_mday, &when.tm_hour,
               &when.tm_min, &when.tm_sec) != 6) {
        return 0;
    }
    // struct tm counts years from 1900 and months from 0, so 2024-3-5 is stored as 124, 2, 5. Zero
    // in tm_isdst makes mktime read the text as standard time.
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    when.tm_isdst = 0;
    return static_cast<unsigned>(mktime(&when));
}

// Copies exactly aLength bytes, so the text needs no closing zero. A null pointer or a length of 0
// or less empties the stored answer.
void CConfWebAccess::OnSetXMLString(char* aText, int aLength) {
    m_strJoinAnswer = aText && aLength > 0 ? CRtString(aText, static_cast<size_t>(aLength)) : CRtString();
}

// Takes over the records of both lists. A conference in both is kept only as the public record,
// and the other copy is deleted here. With mine A, B and public B, C, the manager hears of A
// first, then of B and C. The second OnConfList empties the cache again, so B and C stay cached
// and joining A asks the server.
void CConfWebAccess::OnGetConferenceList(int aResult, unsigned, std::vector<WAConfInfo*> const& aMyConfs,
                                         std::vector<WAConfInfo*> const& aPublicConfs, CRtString const& aSiteName) {
    RT_INFO_TRACE_THIS("CConfWebAccess::OnGetConferenceList:nResult:" << aResult << " strSiteName:" << aSiteName);
    if (aMyConfs.empty() && aPublicConfs.empty() && m_pManager) m_pManager->OnGetConfList(aResult, 0, nullptr);
    std::set<CRtString> shared;
    for (WAConfInfo const* pInfo : aPublicConfs) shared.insert(pInfo->m_strConfId);
    std::vector<WAConfInfo*> mine;
    for (WAConfInfo* pInfo : aMyConfs) {
        if (shared.count(pInfo->m_strConfId)) {
            delete pInfo;
        } else {
            mine.push_back(pInfo);
        }
    }
    OnConfList(aResult, mine);
    OnConfList(aResult, aPublicConfs);
}

// From here on the cache owns the records, which must not be null. Each is reported singly with
// the size of the whole list, then the list goes out once more as text.
void CConfWebAccess::OnConfList(int aResult, std::vector<WAConfInfo*> const& aList) {
    ClearCache();
    // A record replaced under its id is freed once the list text no longer needs it.
    std::vector<WAConfInfo*> replaced;
    for (WAConfInfo* pInfo : aList) {
        WAConfInfo*& slot = m_Cache[pInfo->m_strConfId];
        // Two records in one list can share an id. The earlier one is still in aList and ListText
        // reads it, so deleting it at once would leave the text built from freed memory.
        if (slot) replaced.push_back(slot);
        slot = pInfo;
        if (m_pManager) m_pManager->OnGetConfList(aResult, static_cast<unsigned>(aList.size()), pInfo);
    }
    // A null record with a count of 0 tells the manager of a failure or an empty list.
    if (aResult != 0 && m_pManager) m_pManager->OnGetConfList(aResult, 0, nullptr);
    if (aList.empty() && m_pManager) m_pManager->OnGetConfList(aResult, 0, nullptr);
    CRtString const text = ListText(aResult, aList);
    for (WAConfInfo* pInfo : replaced) delete pInfo;
    if (m_pManager) m_pManager->OnGetConfListArray(text.c_str());
}

// Writes one flat object in which the keys repeat for each record, so "ConfID" marks where the
// next record starts. An empty list gives just {"result":"0"} for result 0. The end time is always
// empty and the attendee limit always "5", whatever the record holds.
CRtString CConfWebAccess::ListText(int aResult, std::vector<WAConfInfo*> const& aList) {
    CRtString text = "{\"result\":\"" + FormatPath("%d", aResult) + "\"";
    for (WAConfInfo const* pInfo : aList) {
        AppendPair(text, "ConfID", pInfo->m_strConfId);
        AppendPair(text, "ConfName", pInfo->m_strName);
        AppendPair(text, "HostName", pInfo->m_strHostName);
        AppendPair(text, "ConfType", Decimal(pInfo->m_dwConfType));
        AppendPair(text, "Duration", Decimal(pInfo->m_dwDuration));
        AppendPair(text, "StartTime", StartTimeText(pInfo->m_dwStartTime));
        AppendPair(text, "endTime", CRtString());
        AppendPair(text, "ServiceType", Decimal(pInfo->m_dwServiceType));
        AppendPair(text, "maxAttendees", "5");
        AppendPair(text, "ConfStatus", Decimal(pInfo->m_dwStatus));
    }
    return text + "}";
}

// Only the result and the conference id reach the manager; the other two arguments are dropped.
void CConfWebAccess::OnScheduleConference(int aResult, unsigned, CRtString const& aConfId, CRtString const&) {
    if (m_pManager) m_pManager->OnScheduleConf(aResult, aConfId.c_str());
}

int CConfWebAccess::Web_GetLoginUserRole() { return m_pWebBase ? m_pWebBase->GetLoginUserRole() : -5; }
int CConfWebAccess::Web_GetLoginUserMonitor() { return m_pWebBase ? m_pWebBase->GetLoginUserMonitor() : -5; }
int CConfWebAccess::Web_GetLoginUserID() { return m_pWebBase ? m_pWebBase->GetLoginUserID() : -5; }
int CConfWebAccess::Web_GetLoginSiteID() { return m_pWebBase ? m_pWebBase->GetLoginSiteID() : -5; }
int CConfWebAccess::Web_GetInvitingServer() { return m_pWebBase ? m_pWebBase->GetInvitingServer() : -5; }

int CConfWebAccess::Web_GetIMServerList(unsigned aSiteId) {
    // Cleared before asking, so a failed request does not leave the previous server in place;
    // OnIMServerList fills both again.
    m_strIMServer.clear();
    m_strIMClusterId.clear();
    return m_pWebBase ? m_pWebBase->GetIMServerList(aSiteId) : -5;
}

int CConfWebAccess::Web_GetIMOrgnization(unsigned long aUserId, unsigned long aSiteId, char const* aParentNodeId) {
    return m_pWebBase ? m_pWebBase->GetIMOrgniztion(aUserId, aSiteId, CRtString(aParentNodeId)) : -5;
}

int CConfWebAccess::Web_SetIMUserInfo(int aUserId, unsigned long aSiteId, char const* aDuty) {
    return m_pWebBase ? m_pWebBase->SetIMUserInfo(aUserId, aSiteId, CRtString(aDuty)) : -5;
}

int CConfWebAccess::Web_GetIMUsers(std::vector<IMUser>& aUsers) { return m_pWebBase ? m_pWebBase->GetIMUsers(aUsers) : -5; }

int CConfWebAccess::Web_GetIMUserInfo(int aUserId, int aRetrievedUserId, unsigned long aSiteId) {
    return m_pWebBase ? m_pWebBase->GetIMUserInfo(aUserId, aRetrievedUserId, aSiteId) : -5;
}

int CConfWebAccess::Web_GetUserOrg(unsigned long aUserId, unsigned long aSiteId) {
    return m_pWebBase ? m_pWebBase->GetUserOrg(aUserId, aSiteId) : -5;
}

void CConfWebAccess::OnSiteInfo(int aResult, WASiteInfo const& aSite) {
    RT_INFO_TRACE_THIS("CConfWebAccess::OnSiteInfo:m_itSiteinfo.sitename = :" << m_itSiteinfo.m_strSiteName
                                                                              << " info.strSiteName:" << aSite.m_strSiteName);
    // The site record is replaced whatever aResult says, and the next login takes its site name
    // from it. The log line above has to come first to show the old name beside the new.
    m_itSiteinfo = aSite;
    m_rtstrSiteName = aSite.m_strSiteName;
    if (m_pManager) m_pManager->OnSiteInfo(aResult);
}

void CConfWebAccess::OnIMServerList(int aResult, CRtString& aServer, CRtString& aClusterId) {
    // Stored before the manager is told, so the members already hold the new values during its
    // callback.
    m_strIMServer = aServer;
    m_strIMClusterId = aClusterId;
    if (m_pManager) m_pManager->OnIMServerList(aResult, aServer.c_str(), aClusterId.c_str());
}

void CConfWebAccess::OnGetInvitingServer(int aResult, CRtString const& aServer) {
    if (m_pManager) m_pManager->OnGetInvitingServer(aResult, aServer.c_str());
}

// The result code is dropped here and in OnGetIMUserInfo, so the manager has to judge success from
// the raw answer.
void CConfWebAccess::OnGetIMOrgniztion(int, char const* aAnswer, int aLength) {
    if (m_pManager) m_pManager->OnGetIMOrgniztion(aAnswer, aLength);
}

void CConfWebAccess::OnGetIMUserInfo(int, char const* aAnswer, int aLength) {
    if (m_pManager) m_pManager->OnGetIMUserInfo(aAnswer, aLength);
}

void CConfWebAccess::OnSetIMUserInfo(int aResult) {
    if (m_pManager) m_pManager->OnSetIMUserInfo(aResult);
}

void CConfWebAccess::OnUserOrg(char const* aAnswer) {
    if (m_pManager) m_pManager->OnUserOrg(aAnswer);
}
