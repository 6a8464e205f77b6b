// The readers of the conference answers: schedule, conference list, conference information, and
// join or start with the join text built from it.
#pragma once

#include <tinyxml.h>

#include <vector>

#include "RtString.h"
#include "WAConfInfo.h"

enum {
    WA_ERROR_JOIN_REFUSED_10 = 4017,
    WA_ERROR_JOIN_REFUSED_18 = 4021,
};

class ScheduleConferenceInfoHandle {
public:
    int Parse(CRtString const& aAnswer, CRtString& aConfId, CRtString& aAttendeeJoinUrl);
    // The schedule refusal of a non-zero "return".
    static int MapReturn(int aReturn);
};

class ConferenceListHandle {
public:
    explicit ConferenceListHandle(CRtString const& aBaseUrl) : m_strBaseUrl(aBaseUrl) {}
    // The records are new, the caller's from then on.
    int Parse(CRtString const& aAnswer, std::vector<WAConfInfo*>& aMyConfs, std::vector<WAConfInfo*>& aPublicConfs);
    int ParseConferenceList(TiXmlElement const* aElement, std::vector<WAConfInfo*>& aList,
                            CRtString const& aServerTime);

private:
    CRtString m_strBaseUrl;
};

class ConferenceInfoHandle {
public:
    int Parse(CRtString const& aAnswer, WAConfInfo* aInfo);
};

class JoinConferenceInfoHandle {
public:
    explicit JoinConferenceInfoHandle(CRtString const& aDisplayName) : m_strDisplayName(aDisplayName) {}
    int Parse(CRtString const& aAnswer, CRtString& aDownloadUrl, CRtString& aLoaderSection,
              CRtString& aMeetingSection, CRtString& aParameterBlock);

private:
    CRtString MeetingLine(CRtString const& aName, CRtString const& aValue) const;

    CRtString m_strDisplayName;
};
