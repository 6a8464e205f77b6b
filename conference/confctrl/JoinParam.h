// CJoinParam: what a join-parameter XML says about a meeting: read into a name-to-value map, then
// into the conference detail, the local user's roster entry and the values that steer the join.
#pragma once

#include <map>

#include "CmUserID.h"
#include "ConfDetailInfo.h"
#include "OrvoRosterInfo.h"
#include "RtString.h"

typedef std::map<CRtString, CRtString> CJoinParamMap;

class CJoinParam {
public:
    // UTF-16 units of the local user's name.
    enum { MAX_NAME_UNITS = 128 };

    CJoinParam() { ResetParam(); }

    // 1 when the XML has the join-parameter shape, else 0 (the map keeps what was read). Reads a
    // terminated copy of exactly aLength bytes.
    static int ParseJoinParamXml(char const* aXml, int aLength, CJoinParamMap& aParams);
    // Names not in the map are added with empty values as they are read.
    void SetConfParam(CJoinParamMap& aParams, bool aMeetingBox);
    // "%d-%d-%d %d:%d:%d.%d" read as UTC; 0 for a text that does not match.
    static int GetTimeFromString(char const* aText);
    // Width and height of a hardware resolution index.
    static void GetResolutionSize(unsigned short aIndex, int& aWidth, int& aHeight);
    void ResetParam();

    CConfDetailInfo m_detail;
    COrvoRosterInfo m_selfRoster;
    CRtString m_confNumber;
    CCmUserID m_userId;
    CRtString m_controllers;
    CRtString m_hostKey;
    CRtString m_audioConnect;
    CRtString m_keyWord;
    CRtString m_pushRtmpUrl;
    CRtString m_courseNum;
    CRtString m_pstnNumber;
    long m_meetingType = 0;
    long m_systemUserId = 0;
    int m_defaultMode = 0;
    int m_integrateValue = 0;
    int m_securityFlag = 0;
    bool m_svc = false;
    bool m_mixScreen = false;
    bool m_monitorLimit = false;
    bool m_recording = false;
    bool m_liveByRtmp = false;
    unsigned short m_hwResolution = 0;
    unsigned short m_hwBandwidth = 0;
    unsigned short m_hwVideoCodec = 0;
    unsigned short m_hwAudioCodec = 0;

private:
    void AppendUserData();
};
