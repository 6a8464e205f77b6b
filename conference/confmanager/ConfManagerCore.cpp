/*
 * Turns each call of the manager into a request to the site facade m_WebAccess, to conference
 * control or to the IM client, and relays what comes back to m_pSink. Joining and starting cross
 * two of them: the site is asked first, its answer text is kept in m_strJoinText and handed to
 * conference control, and the later join result is reported together with the kept texts. An inner
 * sink must stand on a component before that component is driven, since the join result comes back
 * through it. Without a result sink the relays do nothing.
 */
#include "ConfManagerCore.h"

#include <string.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "ConfClientComponent.h"
#include "ConfManagerInnerSinks.h"
#include "RtLog.h"
#include "WebRecords.h"

namespace {

// The join text loses its character at this index (a text of this length or less stays whole).
size_t const kJoinTextCut = 38;
// The largest time text written.
size_t const kTimeTextSize = 128;
// Two forms of the same moment: the list form pads month and day, the info form does not. The
// fifth of March 2024 at 9:07:02 gives 2024-03-05 09:07:02 here and 2024-3-5 09:07:02 below.
char const kListTimeFormat[] = "%04d-%02d-%02d %02d:%02d:%02d";
char const kInfoTimeFormat[] = "%d-%d-%d %02d:%02d:%02d";

// The seconds as local time in the given form.
CRtString LocalTime(unsigned aSeconds, char const* aFormat) {
    time_t const when = static_cast<time_t>(aSeconds);
    struct tm local = {};
    localtime_r(&when, &local);
    char text[kTimeTextSize] = {};
    // struct tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 2 print as
    // 2024 and 3. The format must take exactly six ints in this order.
    snprintf(text, sizeof(text), aFormat, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
             local.tm_min, local.tm_sec);
    return text;
}

// At most aCapacity bytes of the text, without a terminator; a null buffer is skipped.
void CopyOut(char* aBuffer, int aCapacity, CRtString const& aText) {
    // The capacity is tested while still signed: a negative one cast to size_t would become huge
    // and lift the limit of the copy.
    if (!aBuffer || aCapacity <= 0) return;
    // With a capacity of 8, a text of 5 bytes writes 5 and leaves the other 3 as they were, while
    // one of 12 bytes writes its first 8. A caller that reads the buffer as a C string must
    // therefore zero it first and leave room for the end.
    memcpy(aBuffer, aText.data(), std::min(aText.size(), static_cast<size_t>(aCapacity)));
}

// A time of 0 leaves the buffer untouched.
void CopyTime(char* aBuffer, int aCapacity, unsigned aSeconds) {
    if (aSeconds != 0) CopyOut(aBuffer, aCapacity, LocalTime(aSeconds, kInfoTimeFormat));
}

}  // namespace

// Members are built in the order of their declaration, so the facade receives this object as its
// web sink before m_pSink has been set to null. Results can be relayed only once construction is
// over.
CConfManagerCore::CConfManagerCore(IWebBase* aWebBase)
    : m_pConfSink(nullptr),
      m_pIMSink(nullptr),
      m_pSinkedConfClient(nullptr),
      m_pSinkedImClient(nullptr),
      m_WebAccess(this, aWebBase),
      m_pSink(nullptr) {}

// The order matters: RestoreSinks() still asks the inner sinks for their previous sinks, and a
// component must not be left pointing at a deleted one. The components have to outlive the
// manager, because they are called here.
CConfManagerCore::~CConfManagerCore() {
    RestoreSinks();
    delete m_pConfSink;
    delete m_pIMSink;
}

// Works from the remembered component pointers, not from GetConfClientInstance() or
// GetImClientInstance(): those are pure virtual in this class and the derived part is already gone
// when the destructor runs. A component that was never driven is null here and is passed over.
void CConfManagerCore::RestoreSinks() {
    // Only where the inner sink is still the component's: a sink set since then stays.
    if (m_pSinkedConfClient && m_pSinkedConfClient->GetSink() == m_pConfSink)
        m_pSinkedConfClient->SetSink(m_pConfSink->Previous());
    if (m_pSinkedImClient && m_pSinkedImClient->GetSink() == m_pIMSink)
        m_pSinkedImClient->SetSink(m_pIMSink->Previous());
}

// Must run before each request to conference control. The inner sink is made on the first call
// only, so its previous sink is the one the component had then. On a later call GetSink() may
// already return the inner sink, and making another would stack one layer on the next. SetSink()
// is repeated each time, which puts the inner sink back if it was replaced in between.
void CConfManagerCore::EnsureConfSink(IConfClientComponent* aComponent) {
    if (!m_pConfSink) m_pConfSink = new InnerConfClientSink(aComponent->GetSink(), this);
    m_pSinkedConfClient = aComponent;
    aComponent->SetSink(m_pConfSink);
}

// Unlike EnsureConfSink(), this does not set the sink; the caller does so with the returned
// pointer. The first call must come before that SetSink(), as it reads the component's current
// sink to pass events on to.
CConfManagerCore::InnerIMClientSink* CConfManagerCore::EnsureIMSink(IIMClientComponent* aComponent) {
    if (!m_pIMSink) m_pIMSink = new InnerIMClientSink(aComponent->GetSink());
    m_pSinkedImClient = aComponent;
    return m_pIMSink;
}

// Any failure code of the facade becomes -6, so the caller can't tell the causes apart from the
// return value. A null address is sent as an empty one.
int CConfManagerCore::SetSite(char const* aUrl, bool aFlag) {
    CRtString const url(aUrl ? aUrl : "");
    RT_INFO_TRACE("CConfManagerCore::SetSite: " << url);
    return m_WebAccess.Web_Get_SiteInfo(url, aFlag) != 0 ? -6 : 0;
}

// Makes no request: it copies what the facade holds in m_itSiteinfo at this moment, and returns 0
// whatever that is. The sizes are read as capacities and not written back, so the length of a text
// is not reported. A null buffer skips just that text.
int CConfManagerCore::GetSiteInfo(char* aSiteName, int& aSiteNameSize, char* aClientName, int& aClientNameSize,
                                  char* aUpdateUrl, int& aUpdateUrlSize, char* aLatestVersion,
                                  int& aLatestVersionSize, char* aSpare, int& aSpareSize) {
    WASiteInfo const& site = m_WebAccess.m_itSiteinfo;
    CopyOut(aSiteName, aSiteNameSize, site.m_strSiteName);
    CopyOut(aClientName, aClientNameSize, site.m_strClientName);
    CopyOut(aUpdateUrl, aUpdateUrlSize, site.m_strUpdateUrl);
    CopyOut(aLatestVersion, aLatestVersionSize, site.m_strLatestVersion);
    CopyOut(aSpare, aSpareSize, site.m_strSpare1);
    return 0;
}

bool CConfManagerCore::GetSiteSingleServer() {
    return m_WebAccess.m_itSiteinfo.m_nSingleServer != 0;
}

int CConfManagerCore::GetSiteName(char* aBuffer, int aCapacity) {
    CopyOut(aBuffer, aCapacity, m_WebAccess.m_itSiteinfo.m_strSiteName);
    return 0;
}

int CConfManagerCore::GetSiteId() {
    return m_WebAccess.m_itSiteinfo.m_nSiteId;
}

// With both name and password empty nothing is sent and 0 is returned, so 0 alone does not prove
// that a login took place. If just one of them is empty the request still goes out. Any failure
// code of the facade becomes -3.
int CConfManagerCore::Login(char const* aName, char const* aPassword) {
    CRtString const name(aName ? aName : ""), password(aPassword ? aPassword : "");
    if (name.empty() && password.empty()) return 0;
    return m_WebAccess.Web_Login(name, password) != 0 ? -3 : 0;
}

// The facade's return code is dropped, so 0 says nothing about success. The list is delivered by
// OnGetConfList() and OnGetConfListArray().
int CConfManagerCore::GetConfList() {
    m_WebAccess.Web_Get_ConfereceList();
    return 0;
}

// The shared part of GetConfInfo() and GetConfInfoEx(). The whole record goes back through aInfo,
// so that the second can take further fields from it without asking the site again.
bool CConfManagerCore::FetchConfInfo(char const* aConfId, WAConfInfo& aInfo, char* aSubject, int aSubjectSize,
                                     char* aPassword, int aPasswordSize, char* aHostName, int aHostNameSize,
                                     char* aHostPassword, int aHostPasswordSize, char* aStartTime, int aStartTimeSize,
                                     char* aEndTime, int aEndTimeSize, int& aPreJoinTime, ConfStatus& aStatus,
                                     int& aSvc, int& aRecording) {
    if (m_WebAccess.Web_Get_Conferece(CRtString(aConfId ? aConfId : ""), aInfo) != 0) return false;
    CopyOut(aSubject, aSubjectSize, aInfo.m_strName);
    CopyOut(aPassword, aPasswordSize, aInfo.m_strConfPassword);
    CopyOut(aHostName, aHostNameSize, aInfo.m_strHostName);
    CopyOut(aHostPassword, aHostPasswordSize, aInfo.m_strHostPassword);
    aStatus = static_cast<ConfStatus>(aInfo.m_dwStatus);
    // A time of 0 in the record writes nothing, so the caller sees whatever the buffer held
    // before; a zeroed buffer then reads as an empty text.
    CopyTime(aStartTime, aStartTimeSize, aInfo.m_dwStartTime);
    CopyTime(aEndTime, aEndTimeSize, aInfo.m_dwEndTime);
    aSvc = static_cast<int>(aInfo.m_dwSvc);
    aRecording = static_cast<int>(aInfo.m_dwRecording);
    aPreJoinTime = static_cast<int>(aInfo.m_dwPreJoinTime);
    return true;
}

// The two unnamed parameters stand where GetConfInfoEx() has the site time. They are left
// untouched here, and the result sink is not called. Returns -1 when the record could not be had.
int CConfManagerCore::GetConfInfo(char const* aConfId, char* aSubject, int& aSubjectSize, char* aPassword,
                                  int& aPasswordSize, char* aHostName, int& aHostNameSize, char* aHostPassword,
                                  int& aHostPasswordSize, char* aStartTime, int& aStartTimeSize, char* aEndTime,
                                  int& aEndTimeSize, char*, int&, int& aPreJoinTime, ConfStatus& aStatus, int& aSvc,
                                  int& aRecording) {
    WAConfInfo info;
    return FetchConfInfo(aConfId, info, aSubject, aSubjectSize, aPassword, aPasswordSize, aHostName, aHostNameSize,
                         aHostPassword, aHostPasswordSize, aStartTime, aStartTimeSize, aEndTime, aEndTimeSize,
                         aPreJoinTime, aStatus, aSvc, aRecording)
               ? 0
               : -1;
}

// Fills the same outputs as GetConfInfo(), adds site time, attendee count and the login flag, and
// then reports the record to the result sink before returning. On failure it returns -1 and the
// sink hears nothing.
int CConfManagerCore::GetConfInfoEx(char const* aConfId, char* aSubject, int& aSubjectSize, char* aPassword,
                                    int& aPasswordSize, char* aHostName, int& aHostNameSize, char* aHostPassword,
                                    int& aHostPasswordSize, char* aStartTime, int& aStartTimeSize, char* aEndTime,
                                    int& aEndTimeSize, char* aSiteTime, int& aSiteTimeSize, int& aPreJoinTime,
                                    ConfStatus& aStatus, int& aAttendeeCount, int& aNeedLogin, int& aSvc,
                                    int& aRecording) {
    WAConfInfo info;
    if (!FetchConfInfo(aConfId, info, aSubject, aSubjectSize, aPassword, aPasswordSize, aHostName, aHostNameSize,
                       aHostPassword, aHostPasswordSize, aStartTime, aStartTimeSize, aEndTime, aEndTimeSize,
                       aPreJoinTime, aStatus, aSvc, aRecording))
        return -1;
    CopyTime(aSiteTime, aSiteTimeSize, info.m_dwServerTime);
    aAttendeeCount = static_cast<int>(info.m_dwAttendeeAmount);
    aNeedLogin = static_cast<int>(info.m_dwNeedLogin);
    // The sink is given the caller's own buffers, not the record's texts, so a text cut to its
    // capacity or a time left out looks the same there. The conference type goes only to the sink,
    // and aNeedLogin only to the caller.
    if (m_pSink)
        m_pSink->OnGetConfInfo(0, aConfId, aSubject, aPassword, aHostName, aHostPassword,
                               static_cast<int>(info.m_dwConfType), aStartTime, aEndTime, aSiteTime, aPreJoinTime,
                               aAttendeeCount, aStatus, aSvc, aRecording);
    return 0;
}

// The one path behind JoinConf() and StartConf(); aJoin picks just the site request. A return of 0
// means the outcome goes through OnJoinConf, either at once for a refused request or later from
// OnJoinConference(). It does not mean that the conference was entered. Only a missing conference
// control gives -5, and then the sink is not called from here.
int CConfManagerCore::JoinOrStart(char const* aConfId, char const* aPassword, char const* aDisplayName, bool aJoin) {
    CRtString const id(aConfId ? aConfId : ""), password(aPassword ? aPassword : ""),
        name(aDisplayName ? aDisplayName : "");
    int const rv = aJoin ? m_WebAccess.Web_JoinConference(name, id, password)
                         : m_WebAccess.Web_StartConference(name, id, password);
    // Taken before the result is looked at, because the failure report below carries this text
    // too.
    m_strConfInfoText = m_WebAccess.GetConfInfoText();
    RT_INFO_TRACE("CConfManagerCore::JoinConf ConfInfo:");
    if (rv != 0) {
        // Conference control gets no join text of a failed or refused request.
        m_strJoinText.clear();
        if (m_pSink) m_pSink->OnJoinConf(rv, "", m_strConfInfoText.c_str());
        return 0;
    }
    // Must be stored before JoinConference(): OnJoinConference() reads it when the result arrives,
    // which could be during that very call. The inner sink has to be in place by then for the same
    // reason, or the result would go to the component's former sink.
    m_strJoinText = m_WebAccess.GetJoinAnswerText();
    IConfClientComponent* component = GetConfClientInstance();
    if (!component) return -5;
    EnsureConfSink(component);
    component->JoinConference(m_strJoinText.c_str(), static_cast<int>(m_strJoinText.size()));
    return 0;
}

int CConfManagerCore::JoinConf(char const* aConfId, char const* aPassword, char const* aDisplayName) {
    return JoinOrStart(aConfId, aPassword, aDisplayName, true);
}

int CConfManagerCore::StartConf(char const* aConfId, char const* aPassword, char const* aDisplayName) {
    return JoinOrStart(aConfId, aPassword, aDisplayName, false);
}

// Reached through InnerConfClientSink. The cut is made on a copy, so m_strJoinText stays whole and
// a second result would report the same text.
void CConfManagerCore::OnJoinConference(int aResult) {
    CRtString text = m_strJoinText;
    // A text of 40 characters keeps those at 0 to 37, loses the one at 38, and the one at 39 moves
    // up, leaving 39. At exactly 38 characters there is nothing at that index, hence the strict
    // comparison.
    if (text.size() > kJoinTextCut) text.erase(kJoinTextCut, 1);
    if (m_pSink) m_pSink->OnJoinConf(aResult, text.c_str(), m_strConfInfoText.c_str());
}

// Can be the first call to drive conference control, so it too makes sure of the inner sink.
// Returns -5 if there is no component. Otherwise 0 only means the request was passed on, as
// LeaveConference() gives nothing back that is used here.
int CConfManagerCore::LeaveConf() {
    IConfClientComponent* component = GetConfClientInstance();
    if (!component) return -5;
    EnsureConfSink(component);
    component->LeaveConference(0);
    return 0;
}

int CConfManagerCore::CloseConf() {
    IConfClientComponent* component = GetConfClientInstance();
    if (!component) return -5;
    EnsureConfSink(component);
    component->CloseConference();
    return 0;
}

// Null texts become empty ones and the facade's code is returned as it is, not mapped to a code of
// this class as in SetSite() or Login(). OnScheduleConf() relays the site's answer to the sink.
int CConfManagerCore::ScheduleReservedConf(char const* aSubject, char const* aPassword, int aKind,
                                           char const* aStartTime, char const* aEndTime, int aJoinBeforeTime,
                                           int aPattern, int aMaxAmount, QX_BandWidth aBandWidth,
                                           QX_Resolution aResolution, QX_AudioMode aAudioMode,
                                           char const* aAudioTransmission, bool aUseH323,
                                           QX_H323_Resolution aHwResolution, QX_H323_BandWidth aHwBandWidth,
                                           QX_H323_VideoEncode aHwVideoEncode, QX_H323_AudioEncode aHwAudioEncode) {
    return m_WebAccess.Web_ScheduleReservedConf(
        CRtString(aSubject ? aSubject : ""), CRtString(aPassword ? aPassword : ""), aKind,
        CRtString(aStartTime ? aStartTime : ""), CRtString(aEndTime ? aEndTime : ""), aJoinBeforeTime, aPattern,
        aMaxAmount, aBandWidth, aResolution, aAudioMode, aAudioTransmission ? aAudioTransmission : "", aUseH323,
        aHwResolution, aHwBandWidth, aHwVideoEncode, aHwAudioEncode);
}

int CConfManagerCore::ScheduleImmediatelyConf(char const* aSubject, char const* aPassword, int aUnused,
                                              unsigned aDuration, int aMaxAmount) {
    return m_WebAccess.Web_ScheduleConference(CRtString(aSubject ? aSubject : ""),
                                              CRtString(aPassword ? aPassword : ""), aUnused, aDuration, aMaxAmount);
}

// Only the subject and password are guarded against null; the three attendee texts go to the
// facade as given. aJoinBeforeTime is cast to unsigned and is expected not to be negative, since
// -1 would arrive as the largest unsigned value.
int CConfManagerCore::ScheduleImmediatelyConfEx(char const* aSubject, char const* aPassword, int aPattern, bool aHide,
                                                long aDuration, int aMaxAmount, int aForm, long aStartTime,
                                                char const* aAttendees, char const* aEmails,
                                                char const* aAttendeeUserIds, int aJoinBeforeTime) {
    return m_WebAccess.Web_ScheduleConferenceEx(CRtString(aSubject ? aSubject : ""),
                                                CRtString(aPassword ? aPassword : ""), aPattern, aHide, aDuration,
                                                aMaxAmount, aForm, aStartTime, aAttendees, aEmails, aAttendeeUserIds,
                                                static_cast<unsigned>(aJoinBeforeTime));
}

// The user and site are those of the current login, read anew on each call, so the answer depends
// on a login made beforehand. A null parent is sent as an empty text.
int CConfManagerCore::GetIMOrgniztion(char const* aParentNodeId) {
    return m_WebAccess.Web_GetIMOrgnization(static_cast<unsigned long>(m_WebAccess.Web_GetLoginUserID()),
                                            static_cast<unsigned long>(m_WebAccess.Web_GetLoginSiteID()),
                                            aParentNodeId ? aParentNodeId : "");
}

// The caller's argument is ignored: the site asked about is the one of the current login.
int CConfManagerCore::Web_GetIMServerList(unsigned long) {
    return m_WebAccess.Web_GetIMServerList(static_cast<unsigned>(m_WebAccess.Web_GetLoginSiteID()));
}

int CConfManagerCore::GetUserOrg() {
    return m_WebAccess.Web_GetUserOrg(static_cast<unsigned long>(m_WebAccess.Web_GetLoginUserID()),
                                      static_cast<unsigned long>(m_WebAccess.Web_GetLoginSiteID()));
}

// Two users are involved: the first argument is the one logged in, who asks, and the second is the
// one asked about.
int CConfManagerCore::GetIMUserInfo(int aUserId) {
    return m_WebAccess.Web_GetIMUserInfo(m_WebAccess.Web_GetLoginUserID(), aUserId,
                                         static_cast<unsigned long>(m_WebAccess.Web_GetLoginSiteID()));
}

int CConfManagerCore::SetIMUserInfo(int aUserId, char const* aDuty) {
    return m_WebAccess.Web_SetIMUserInfo(aUserId, static_cast<unsigned long>(m_WebAccess.Web_GetLoginSiteID()),
                                         aDuty ? aDuty : "");
}

// Everything but the two texts and the ping type comes from the facade: the ids of the login, the
// cluster, the server and the site name. They are read at this moment, so they must have been
// obtained from the site before.
int CConfManagerCore::LoginIM(char const* aUserName, char const* aSecondText, int aPingType) {
    IIMClientComponent* component = GetImClientInstance();
    if (!component) return -5;
    InnerIMClientSink* sink = EnsureIMSink(component);
    unsigned long const userId = static_cast<unsigned long>(m_WebAccess.Web_GetLoginUserID());
    unsigned long const siteId = static_cast<unsigned long>(m_WebAccess.Web_GetLoginSiteID());
    // Kept in named strings so that the pointers from c_str() stay valid throughout the LoginIM_()
    // call.
    CRtString const clusterId = m_WebAccess.Web_GetIMClusterID();
    CRtString const server = m_WebAccess.Web_GetIMServer();
    bool const singleServer = GetSiteSingleServer();
    RT_INFO_TRACE("CConfManagerCore::LoginIM: strIMServer" << server);
    // Set before the login starts, so that its result already passes through the inner sink.
    component->SetSink(sink);
    return component->LoginIM_(clusterId.c_str(), 1, server.c_str(), aUserName ? aUserName : "",
                               m_WebAccess.m_itSiteinfo.m_strSiteName.c_str(), userId, siteId,
                               aSecondText ? aSecondText : "", "", singleServer, aPingType);
}

int CConfManagerCore::LogoffIM() {
    IIMClientComponent* component = GetImClientInstance();
    if (!component) return -5;
    // The argument is evaluated before SetSink() is entered, so a newly made inner sink still
    // finds the component's former sink as its previous one.
    component->SetSink(EnsureIMSink(component));
    return component->Logoff();
}

int CConfManagerCore::SetPresence(int aPresence) {
    IIMClientComponent* component = GetImClientInstance();
    if (!component) return -5;
    component->SetSink(EnsureIMSink(component));
    return component->SetPresence(aPresence);
}

// Data and length go on unchanged and unchecked by this method, so aLength must match what aData
// points to.
int CConfManagerCore::SendIMChat(unsigned long aUserId, char const* aData, int aLength) {
    IIMClientComponent* component = GetImClientInstance();
    if (!component) return -5;
    component->SetSink(EnsureIMSink(component));
    return component->SendIMChat(aUserId, aData, aLength);
}

// Subscribes to the users the facade knows at the time of the call; users it learns of later need
// another call. Only the user id of each entry is passed on. An empty list is still sent to the
// component.
int CConfManagerCore::SubscribeUserStatus() {
    IIMClientComponent* component = GetImClientInstance();
    if (!component) return -5;
    component->SetSink(EnsureIMSink(component));
    std::vector<IMUser> users;
    m_WebAccess.Web_GetIMUsers(users);
    std::vector<im_User> ids;
    ids.reserve(users.size());
    for (IMUser const& user : users) ids.push_back(im_User{user.m_strUserId});
    return component->SubscribeUserStatus(ids);
}

// Both this and OnSetSite() end in the sink's OnSetSite, so the sink can't tell which of the two
// site results it received.
void CConfManagerCore::OnSiteInfo(int aResult) {
    if (m_pSink) m_pSink->OnSetSite(aResult);
}

void CConfManagerCore::OnSetSite(int aResult) {
    if (m_pSink) m_pSink->OnSetSite(aResult);
}

// Reports one conference twice, through OnGetConfList_v2 and then through the shorter
// OnGetConfList. A sink that handles both must expect the pair. At most one record is read,
// whatever aCount says.
void CConfManagerCore::OnGetConfList(int aResult, unsigned aCount, WAConfInfo const* aInfo) {
    if (!m_pSink) return;
    // A failure, an empty list and a missing record share this answer: null texts and zero numbers
    // with aResult passed on, so an empty list can arrive with result 0. The attendee count is -1
    // in the first form but 0 in the second.
    if (aResult != 0 || aCount == 0 || !aInfo) {
        m_pSink->OnGetConfList_v2(aResult, static_cast<int>(aCount), nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                  0, nullptr, nullptr, nullptr, 0, 0, -1, ConfStatus(), 0, 0);
        m_pSink->OnGetConfList(aResult, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, 0,
                               ConfStatus(), 0, 0);
        return;
    }
    WAConfInfo const& info = *aInfo;
    CRtString start, end, siteTime;
    // Without a start time all three times stay empty texts, the site time included, even if the
    // record has one. They are not null, unlike in the answer above.
    if (info.m_dwStartTime != 0) {
        start = LocalTime(info.m_dwStartTime, kListTimeFormat);
        // The end is derived, not read from m_dwEndTime as in FetchConfInfo(). The duration counts
        // minutes: a start of 1700000000 with 90 gives 1700000000 + 5400 = 1700005400.
        end = LocalTime(info.m_dwStartTime + info.m_dwDuration * 60u, kListTimeFormat);
        siteTime = LocalTime(info.m_dwServerTime, kListTimeFormat);
    }
    int const pattern = static_cast<int>(info.m_dwConferencePattern);
    RT_INFO_TRACE("CConfManagerCore::OnGetConfList ci.strConfName = " << info.m_strName << ", ci.mode = " << pattern);
    int const type = static_cast<int>(info.m_dwConfType);
    int const attendees = static_cast<int>(info.m_dwAttendeeAmount);
    ConfStatus const status = static_cast<ConfStatus>(info.m_dwStatus);
    int const svc = static_cast<int>(info.m_dwSvc);
    int const recording = static_cast<int>(info.m_dwRecording);
    // The texts belong to the record and to the local strings, so a sink that needs them after its
    // call must copy them. This form alone carries the count, the site time and the pre-join time.
    m_pSink->OnGetConfList_v2(0, static_cast<int>(aCount), info.m_strConfId.c_str(), info.m_strName.c_str(),
                              info.m_strConfPassword.c_str(), info.m_strHostName.c_str(),
                              info.m_strHostPassword.c_str(), type, info.m_dwDuration, start.c_str(), end.c_str(),
                              siteTime.c_str(), static_cast<int>(info.m_dwPreJoinTime), pattern, attendees, status,
                              svc, recording);
    m_pSink->OnGetConfList(0, info.m_strConfId.c_str(), info.m_strName.c_str(), info.m_strConfPassword.c_str(),
                           info.m_strHostName.c_str(), info.m_strHostPassword.c_str(), type, info.m_dwDuration,
                           start.c_str(), end.c_str(), pattern, attendees, status, svc, recording);
}

void CConfManagerCore::OnScheduleConf(int aResult, char const* aText) {
    if (m_pSink) m_pSink->OnScheduleConf(aResult, aText);
}

void CConfManagerCore::OnGetInvitingServer(int aResult, char const* aText) {
    if (m_pSink) m_pSink->OnGetInvitingServer(aResult, aText);
}

// The text comes before the result here and in OnGetIMUserInfo(), the reverse of OnScheduleConf()
// and OnGetInvitingServer().
void CConfManagerCore::OnGetIMOrgniztion(char const* aText, int aResult) {
    if (m_pSink) m_pSink->OnGetIMOrgniztion(aText, aResult);
}

void CConfManagerCore::OnGetIMUserInfo(char const* aText, int aResult) {
    if (m_pSink) m_pSink->OnGetIMUserInfo(aText, aResult);
}

void CConfManagerCore::OnSetIMUserInfo(int aResult) {
    if (m_pSink) m_pSink->OnSetIMUserInfo(aResult);
}

void CConfManagerCore::OnIMServerList(int aResult, char const* aServer, char const* aClusterId) {
    if (m_pSink) m_pSink->OnIMServerList(aResult, aServer, aClusterId);
}

void CConfManagerCore::OnUserOrg(char const* aText) {
    if (m_pSink) m_pSink->OnUserOrg(aText);
}

// Returns before the first trace when no sink is set, so the start and end lines in the log prove
// that a sink was called. A start without an end points to a sink that did not return.
void CConfManagerCore::OnGetConfListArray(char const* aListText) {
    if (!m_pSink) return;
    RT_INFO_TRACE("CConfManagerCore::OnGetConfListArray start");
    m_pSink->OnGetConfListArray(aListText);
    RT_INFO_TRACE("CConfManagerCore::OnGetConfListArray end");
}
