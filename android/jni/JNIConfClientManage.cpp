// The conference-management half of the conference-control call wrapper: the Java
// conference-management calls carried to the conference manager on the main worker thread.
#include "JNIConfClient.h"
#include "JniConfController.h"
#include "RtLog.h"

namespace {

// The details' text buffers: zero-filled and one byte larger than what they take, so that every
// text stays terminated.
int const kInfoBufferSize = 256;
int const kInfoTextCapacity = kInfoBufferSize - 1;

// Makes an owned copy and turns null into an empty text. The public methods call it on the
// caller's thread before any hand-off, so the _sync methods never see a null or a pointer into the
// caller's memory.
CRtString Text(char const* aText) {
    return CRtString(aText ? aText : "");
}

// Picks the sink's method by member pointer, so site and login results share one road. With no
// sink registered the report is dropped and the operation's own return value is unaffected.
void ReportToManagerSink(void (JniConfManagerSink::*aReport)(int), int aResult) {
    if (JniConfManagerSink* sink = JniConfController::getInstance()->GetConfManagerSink()) (sink->*aReport)(aResult);
}

}  // namespace

// Told apart from the XML overload by its three arguments. It only turns the texts into owned
// copies; JoinConf_sync then decides between posting and running.
int CJNIConfClient::JoinConference(char const* aConfId, char const* aPassword, char const* aDisplayName) {
    return JoinConf_sync(Text(aConfId), Text(aPassword), Text(aDisplayName));
}

int CJNIConfClient::JoinConf_sync(CRtString aConfId, CRtString aPassword, CRtString aDisplayName) {
    // On another thread the method posts itself with its copies and returns the hand-off's result.
    // When the worker runs it again the test is false and control falls through to the manager.
    // The other _sync methods below work in the same way.
    if (!OnMainThread())
        return Post("JoinConference", Bind::bind(this, &CJNIConfClient::JoinConf_sync, aConfId, aPassword,
                                                 aDisplayName));
    // Read when the call runs, not when it was posted: if ClearTargets came in between, the queued
    // call finds null and ends with 0.
    IConfManager* manager = m_pConfManager;
    return manager ? manager->JoinConf(aConfId.c_str(), aPassword.c_str(), aDisplayName.c_str()) : 0;
}

int CJNIConfClient::SetSite(char const* aSite) {
    // The site is logged here only on the direct road; from another thread, Post logs the hand-off
    // instead.
    if (OnMainThread()) RT_INFO_TRACE("<CJNIConfClient::SetSite> " << Text(aSite));
    return SetSite_sync(Text(aSite));
}

int CJNIConfClient::SetSite_sync(CRtString aSite) {
    if (!OnMainThread()) return Post("SetSite", Bind::bind(this, &CJNIConfClient::SetSite_sync, aSite));
    RT_INFO_TRACE("<CJNIConfClient::SetSite_sync>");
    IConfManager* manager = m_pConfManager;
    if (!manager) return 0;
    int const result = manager->SetSite(aSite.c_str(), false);
    // The result is both reported and returned, because a caller whose request was posted has
    // already gone on and can learn it only through the sink. Without a manager the method ends
    // earlier, with no report.
    ReportToManagerSink(&JniConfManagerSink::OnSetSite, result);
    return result;
}

int CJNIConfClient::Login(char const* aName, char const* aPassword) {
    return Login_sync(Text(aName), Text(aPassword));
}

// Follows the same two-pass road as SetSite_sync: the manager is called on the worker, OnLogin
// gets its result, and only a caller already on that thread also gets it as the return value.
int CJNIConfClient::Login_sync(CRtString aName, CRtString aPassword) {
    if (!OnMainThread()) return Post("Login", Bind::bind(this, &CJNIConfClient::Login_sync, aName, aPassword));
    IConfManager* manager = m_pConfManager;
    if (!manager) return 0;
    int const result = manager->Login(aName.c_str(), aPassword.c_str());
    ReportToManagerSink(&JniConfManagerSink::OnLogin, result);
    return result;
}

int CJNIConfClient::Logout() {
    return Logout_sync();
}

int CJNIConfClient::Logout_sync() {
    if (!OnMainThread()) return Post("Logout", Bind::bind(this, &CJNIConfClient::Logout_sync));
    IConfManager* manager = m_pConfManager;
    if (!manager) return 0;
    manager->LogOff();
    // This point is reached only on the worker, so SetSite_sync runs in place rather than being
    // queued, and no other queued call can come between the log-off and the site change. LogOff
    // must come first, while the site is still set. The value returned is that of the site change,
    // which also reaches the sink as OnSetSite.
    return SetSite_sync(CRtString());
}

int CJNIConfClient::GetConfList() {
    // There is no text to own, so the method binds itself and needs no _sync partner.
    if (!OnMainThread()) return Post("GetConfList", Bind::bind(this, &CJNIConfClient::GetConfList));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->GetConfList() : 0;
}

int CJNIConfClient::GetConfInfo(char const* aConfId) {
    return GetConfInfo_sync(Text(aConfId));
}

int CJNIConfClient::GetConfInfo_sync(CRtString aConfId) {
    if (!OnMainThread()) return Post("GetConfInfo", Bind::bind(this, &CJNIConfClient::GetConfInfo_sync, aConfId));
    IConfManager* manager = m_pConfManager;
    // A missing manager gives -1 here, where the other management calls give 0.
    if (!manager) return -1;
    // Seven buffers of 256 bytes, 1792 in all, on the worker's stack. Each goes to the manager
    // with its own entry in sizes, 255, so a text that fills its limit still has the zero at index
    // 255 behind it.
    char texts[7][kInfoBufferSize] = {};
    int sizes[7] = {kInfoTextCapacity, kInfoTextCapacity, kInfoTextCapacity, kInfoTextCapacity,
                    kInfoTextCapacity, kInfoTextCapacity, kInfoTextCapacity};
    // These exist to satisfy the manager's parameter list. Nothing here reads them or the texts
    // after the call; only the result code is returned.
    int preJoinTime = 0, attendeeCount = 0, needLogin = 0, svc = 0, recording = 0;
    ConfStatus status = ConfStatus();
    // On success the manager reports the details itself.
    return manager->GetConfInfoEx(aConfId.c_str(), texts[0], sizes[0], texts[1], sizes[1], texts[2], sizes[2],
                                  texts[3], sizes[3], texts[4], sizes[4], texts[5], sizes[5], texts[6], sizes[6],
                                  preJoinTime, status, attendeeCount, needLogin, svc, recording);
}

// aUnused is nevertheless carried through the post and given to the manager in its place, so it
// cannot be dropped here alone.
int CJNIConfClient::ScheduleImmediatelyConf(char const* aSubject, char const* aPassword, int aUnused, int aDuration,
                                            int aMaxAmount) {
    return ScheduleImmediatelyConf_sync(Text(aSubject), Text(aPassword), aUnused, aDuration, aMaxAmount);
}

int CJNIConfClient::ScheduleImmediatelyConf_sync(CRtString aSubject, CRtString aPassword, int aUnused, int aDuration,
                                                 int aMaxAmount) {
    if (!OnMainThread())
        return Post("ScheduleImmediatelyConf", Bind::bind(this, &CJNIConfClient::ScheduleImmediatelyConf_sync,
                                                          aSubject, aPassword, aUnused, aDuration, aMaxAmount));
    IConfManager* manager = m_pConfManager;
    // The duration must not be negative: the cast to unsigned would turn -1 into 4294967295.
    return manager ? manager->ScheduleImmediatelyConf(aSubject.c_str(), aPassword.c_str(), aUnused,
                                                      static_cast<unsigned>(aDuration), aMaxAmount)
                   : 0;
}

int CJNIConfClient::ScheduleReservedConf(char const* aSubject, char const* aPassword, int aKind,
                                         char const* aStartTime, char const* aEndTime, int aJoinBeforeTime,
                                         int aPattern, int aMaxAmount, QX_BandWidth aBandWidth,
                                         QX_Resolution aResolution, QX_AudioMode aAudioMode,
                                         char const* aAudioTransmission, bool aUseH323,
                                         QX_H323_Resolution aHwResolution, QX_H323_BandWidth aHwBandWidth,
                                         QX_H323_VideoEncode aHwVideoEncode, QX_H323_AudioEncode aHwAudioEncode) {
    // Five of the arguments are texts and get owned copies; the numbers, the flag and the
    // enumerations are passed by value and need none.
    return ScheduleReservedConf_sync(Text(aSubject), Text(aPassword), aKind, Text(aStartTime), Text(aEndTime),
                                     aJoinBeforeTime, aPattern, aMaxAmount, aBandWidth, aResolution, aAudioMode,
                                     Text(aAudioTransmission), aUseH323, aHwResolution, aHwBandWidth, aHwVideoEncode,
                                     aHwAudioEncode);
}

int CJNIConfClient::ScheduleReservedConf_sync(CRtString aSubject, CRtString aPassword, int aKind,
                                              CRtString aStartTime, CRtString aEndTime, int aJoinBeforeTime,
                                              int aPattern, int aMaxAmount, QX_BandWidth aBandWidth,
                                              QX_Resolution aResolution, QX_AudioMode aAudioMode,
                                              CRtString aAudioTransmission, bool aUseH323,
                                              QX_H323_Resolution aHwResolution, QX_H323_BandWidth aHwBandWidth,
                                              QX_H323_VideoEncode aHwVideoEncode,
                                              QX_H323_AudioEncode aHwAudioEncode) {
    // All seventeen arguments are bound in the order of the signature. aJoinBeforeTime, aPattern
    // and aMaxAmount are neighbouring ints, so swapping them would still compile and would
    // schedule a different conference.
    if (!OnMainThread())
        return Post("ScheduleReservedConf",
                    Bind::bind(this, &CJNIConfClient::ScheduleReservedConf_sync, aSubject, aPassword, aKind,
                               aStartTime, aEndTime, aJoinBeforeTime, aPattern, aMaxAmount, aBandWidth, aResolution,
                               aAudioMode, aAudioTransmission, aUseH323, aHwResolution, aHwBandWidth, aHwVideoEncode,
                               aHwAudioEncode));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->ScheduleReservedConf(aSubject.c_str(), aPassword.c_str(), aKind, aStartTime.c_str(),
                                                   aEndTime.c_str(), aJoinBeforeTime, aPattern, aMaxAmount,
                                                   aBandWidth, aResolution, aAudioMode, aAudioTransmission.c_str(),
                                                   aUseH323, aHwResolution, aHwBandWidth, aHwVideoEncode,
                                                   aHwAudioEncode)
                   : 0;
}

int CJNIConfClient::ScheduleImmediatelyConfEx(char const* aSubject, char const* aPassword, int aPattern, bool aHide,
                                              long aDuration, int aMaxAmount, int aForm, long aStartTime,
                                              char const* aAttendees, char const* aEmails,
                                              char const* aAttendeeUserIds, int aJoinBeforeTime) {
    // Logged on the calling thread at entry, on both roads; Post adds its own lines when the call
    // is handed over.
    RT_INFO_TRACE("<CJNIConfClient::ScheduleImmediatelyConfEx> ");
    return ScheduleImmediatelyConfEx_sync(Text(aSubject), Text(aPassword), aPattern, aHide, aDuration, aMaxAmount,
                                          aForm, aStartTime, Text(aAttendees), Text(aEmails), Text(aAttendeeUserIds),
                                          aJoinBeforeTime);
}

int CJNIConfClient::ScheduleImmediatelyConfEx_sync(CRtString aSubject, CRtString aPassword, int aPattern, bool aHide,
                                                   long aDuration, int aMaxAmount, int aForm, long aStartTime,
                                                   CRtString aAttendees, CRtString aEmails,
                                                   CRtString aAttendeeUserIds, int aJoinBeforeTime) {
    // aJoinBeforeTime comes last here, whereas ScheduleReservedConf has it before aPattern, so
    // argument lists cannot be copied from one to the other.
    if (!OnMainThread())
        return Post("ScheduleImmediatelyConfEx",
                    Bind::bind(this, &CJNIConfClient::ScheduleImmediatelyConfEx_sync, aSubject, aPassword, aPattern,
                               aHide, aDuration, aMaxAmount, aForm, aStartTime, aAttendees, aEmails,
                               aAttendeeUserIds, aJoinBeforeTime));
    IConfManager* manager = m_pConfManager;
    // The duration stays a long all the way, without the unsigned cast of ScheduleImmediatelyConf.
    // The text pointers belong to this method's parameters and are valid only until it returns.
    return manager ? manager->ScheduleImmediatelyConfEx(aSubject.c_str(), aPassword.c_str(), aPattern, aHide,
                                                        aDuration, aMaxAmount, aForm, aStartTime, aAttendees.c_str(),
                                                        aEmails.c_str(), aAttendeeUserIds.c_str(), aJoinBeforeTime)
                   : 0;
}
