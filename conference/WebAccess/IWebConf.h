// IWebConf: the conference client of the site (lists, information, join, start and the four schedule
// forms); IWebAcessSink: where its results go.
#pragma once

#include <vector>

#include "IWebBase.h"
#include "RtString.h"
#include "WAConfInfo.h"
#include "WebRecords.h"

// A caller hands IWebConf a sink with OpenWith, supplies user and site data, and then issues
// requests that each carry a tag. The sink callbacks for join, start, list and schedule bring a
// tag back, which lets one sink tell its requests apart. Control also runs the other way, as the
// sink answers questions about the logged-in user. The schedule forms differ in the order and type
// of their parameters, so an argument list cannot be moved from one to another unchecked.
class IWebAcessSink {
public:
    virtual void OnSetXMLString(char* aText, int aLength) = 0;
    virtual void OnRequest() = 0;
    virtual void OnWriteFile() = 0;
    virtual void OnConfState() = 0;
    // The four texts are non-const references: the caller must pass real variables, not
    // temporaries, and an implementation is able to change them.
    virtual void OnJoinConference(int aResult, unsigned aTag, CRtString& aDownloadUrl, CRtString& aLoaderSection,
                                  CRtString& aJoinText, CRtString& aParameterBlock) = 0;
    // The sink takes the records over.
    virtual void OnGetConferenceList(int aResult, unsigned aTag, std::vector<WAConfInfo*> const& aMyConfs,
                                     std::vector<WAConfInfo*> const& aPublicConfs, CRtString const& aSiteName) = 0;
    virtual void OnStartConference(int aResult, unsigned aTag, CRtString& aDownloadUrl, CRtString& aLoaderSection,
                                   CRtString& aJoinText, CRtString& aParameterBlock) = 0;
    virtual void OnScheduleConference(int aResult, unsigned aTag, CRtString const& aConfId,
                                      CRtString const& aAttendeeJoinUrl) = 0;
    // This and the next method are questions to the sink, not notifications: the value returned
    // goes back to the conference client.
    virtual int Web_GetLoginUserRole() = 0;
    virtual int Web_GetLoginUserMonitor() = 0;

protected:
    ~IWebAcessSink() = default;
};

class IWebConf {
public:
    // Public and virtual, so a client may be deleted through an IWebConf pointer, which the sinks
    // and IWebBase do not allow.
    virtual ~IWebConf() = default;
    virtual void OpenWith(IWebAcessSink* aSink) = 0;
    // Takes a non-const reference, as SetSiteInfo does, so a temporary or a const record does not
    // compile.
    virtual void SetUserInfo(WAUserInfo& aUser) = 0;
    virtual void SetSiteInfo(WASiteInfo& aSite) = 0;
    virtual int JoinConference(unsigned aTag, CRtString const& aSiteName, CRtString const& aConfId, unsigned aConfType,
                               unsigned aServiceType, CRtString const& aPassword, RT_ZQ_OS aOs) = 0;
    virtual int GetConferenceList(unsigned aTag, unsigned aConfType, unsigned aServiceType,
                                  CRtString const& aSiteName) = 0;
    // The sink has no callback for this request; the answer text and the record come back through
    // the last two parameters.
    virtual int GetConferenceInfo(unsigned aTag, CRtString& aConfId, unsigned aServiceType, CRtString const& aSiteName,
                                  CRtString& aAnswerText, WAConfInfo& aInfo) = 0;
    virtual void RunMeetingClient() = 0;
    // Both parameters are texts, so swapping address and name compiles without a warning.
    virtual int SetData(CRtString const& aSiteAddress, CRtString const& aDisplayName) = 0;
    virtual int StartConference(unsigned aTag, CRtString const& aSiteAddress, CRtString const& aConfId,
                                unsigned aConfType, unsigned aServiceType, CRtString const& aPassword, RT_ZQ_OS aOs) = 0;
    // The invitees are passed by value, so the implementation works on its own copy and the
    // caller's list stays unchanged.
    virtual int ScheduleConference(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, int aHide,
                                   unsigned aConfType, unsigned aServiceType, std::vector<WAInvitedUser> aInvitees,
                                   unsigned aDuration, unsigned aStartTime, unsigned aIgnoreCheckOptions,
                                   unsigned aJoinBeforeTime, unsigned aMaxAmount) = 0;
    // Here the audio encoding stands before the video encoding, and the ignored checks before the
    // early join time.
    virtual int ScheduleH323Conference(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, int aHide,
                                       unsigned aConfType, unsigned aServiceType, std::vector<WAInvitedUser> aInvitees,
                                       unsigned aDuration, unsigned aStartTime, unsigned aIgnoreCheckOptions,
                                       unsigned aJoinBeforeTime, unsigned aMaxAmount, int aUseH323,
                                       unsigned aHwResolution, unsigned aHwBandWidth, unsigned aHwAudioEncode,
                                       unsigned aHwVideoEncode) = 0;
    // Both pairs are reversed against ScheduleH323Conference: early join time before ignored
    // checks, video before audio. As all four are unsigned, arguments copied from there would
    // compile and swap silently; audio 1 and video 2 would arrive as video 1 and audio 2.
    virtual int ScheduleReservedConf(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, int aHide,
                                     unsigned aConfType, unsigned aConferencePattern, unsigned aServiceType,
                                     std::vector<WAInvitedUser> aInvitees, unsigned aDuration, unsigned aStartTime,
                                     unsigned aJoinBeforeTime, unsigned aIgnoreCheckOptions, unsigned aMaxAmount,
                                     unsigned aBandWidth, unsigned aResolution, unsigned aAudioType,
                                     CRtString const& aAudioTransmission, int aUseH323, unsigned aHwResolution,
                                     unsigned aHwBandWidth, unsigned aHwVideoEncode, unsigned aHwAudioEncode) = 0;
    // Invitees come as four separate texts instead of WAInvitedUser records, and aHide is a bool
    // where the other forms take an int.
    virtual int ScheduleConferenceEx(unsigned aTag, CRtString const& aSubject, CRtString const& aPassword, bool aHide,
                                     unsigned aConfType, unsigned aServiceType, char const* aAttendees,
                                     char const* aEmails, char const* aAttendeeUserIds, char const* aAttendeeSiteIds,
                                     unsigned aDuration, unsigned aStartTime, unsigned aIgnoreCheckOptions,
                                     unsigned aJoinBeforeTime, unsigned aMaxAmount) = 0;
};
