// WAConfInfo: one conference of the site as the conference answers describe it; WAInvitedUser: one
// invitee of a schedule request.
#pragma once

#include "RtString.h"

struct WAConfInfo {
    CRtString m_strConfId;
    CRtString m_strName;
    CRtString m_strConfPassword;
    CRtString m_strHostName;
    CRtString m_strHostPassword;
    CRtString m_strCreatorName;
    CRtString m_strAttendeeJoinUrl;
    unsigned m_dwStartTime = 0;
    unsigned m_dwRealStartTime = 0;
    unsigned m_dwEndTime = 0;
    unsigned m_dwServerTime = 0;
    unsigned m_dwStatus = 0;
    unsigned m_dwServiceType = 0;
    unsigned m_dwConfType = 0;
    unsigned m_dwDuration = 0;
    unsigned m_dwPreJoinTime = 0;
    unsigned m_dwAttendeeAmount = 0;
    unsigned m_dwNeedLogin = 0;
    unsigned m_dwConferencePattern = 0;
    unsigned m_dwSvc = 0;
    unsigned m_dwRecording = 0;
};

struct WAInvitedUser {
    CRtString m_strUserId;
    CRtString m_strSiteId;
    CRtString m_strDisplayName;
    CRtString m_strEmail;
};
