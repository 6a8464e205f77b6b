/*
 * A join XML becomes settings in two stages: ParseJoinParamXml collects every parameter as text in
 * a map, and SetConfParam converts those texts into members. A name that was not sent reads as an
 * empty text, and so as 0 where a number is wanted. AppendUserData closes the second stage by
 * adding the hardware, course and phone values to m_detail.extend. That text grows with each
 * SetConfParam, so ResetParam has to run between two joins.
 */
#include "JoinParam.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <new>
#include <string>

#include <tinyxml.h>

#include "UnicodeText.h"
#include "UserDataInfo.h"

namespace {

const unsigned ROLE_ATTENDEE = 0x10000000u;
// Made of the host, presenter and attendee bits of RosterRole.h: 0x80000000 + 0x40000000 +
// 0x10000000.
const unsigned ROLE_HOST_WORD = 0xD0000000u;
const unsigned ROLE_MEETING_BOX = 0x2000u;
const unsigned ROLE_CLIENT = 0x80u;
const unsigned SELF_STATUS = 0xC0000000u;

// A missing element and an element without text both give an empty text. Otherwise the pointer
// belongs to the document and is valid only as long as that lives.
char const* TextOf(TiXmlElement const* aElement) {
    char const* text = aElement ? aElement->GetText() : nullptr;
    return text ? text : "";
}

// Reads the parameters of "ps" into the map; false at a parameter without "n".
bool ReadParameters(TiXmlElement const* aPs, CJoinParamMap& aParams) {
    for (TiXmlElement const* p = aPs->FirstChildElement("p"); p; p = p->NextSiblingElement()) {
        TiXmlElement const* n = p->FirstChildElement("n");
        if (!n) return false;
        // The value is looked for after "n" among its siblings, so a missing "v", or one placed
        // before "n", gives an empty text. When a name occurs twice the later value wins.
        aParams[TextOf(n)] = TextOf(n->NextSiblingElement("v"));
    }
    return true;
}

// The path is root, "message", "confId", then a "ps" that follows "confId" on the same level; the
// root's own name is not checked. "confId" is stored before "ps" is looked for, so it stays in the
// map even when the result is 0.
int Walk(TiXmlDocument const& aDocument, CJoinParamMap& aParams) {
    TiXmlElement const* root = aDocument.RootElement();
    TiXmlElement const* message = root ? root->FirstChildElement("message") : nullptr;
    TiXmlElement const* confId = message ? message->FirstChildElement("confId") : nullptr;
    if (!confId) return 0;
    aParams["confId"] = TextOf(confId);
    TiXmlElement const* ps = confId->NextSiblingElement("ps");
    if (!ps || !ReadParameters(ps, aParams)) return 0;
    return 1;
}

bool InRange(int aValue, int aLow, int aHigh) { return aValue >= aLow && aValue <= aHigh; }

}  // namespace

int CJoinParam::ParseJoinParamXml(char const* aXml, int aLength, CJoinParamMap& aParams) {
    RT_INFO_TRACE("CConfClient::ParseJoinParamXml start Length = " << aLength);
    if (!aXml || aLength <= 0) return 0;
    // Cleared only after the argument check, so a null or empty input leaves the map as it was.
    aParams.clear();
    try {
        // The caller's bytes need not be terminated.
        std::string text(aXml, static_cast<size_t>(aLength));
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        if (document.Error() || !Walk(document, aParams)) return 0;
    } catch (std::bad_alloc const&) {
        RT_ERROR_TRACE("CConfClient::ParseJoinParamXml catch");
        return 0;
    }
    RT_INFO_TRACE("CConfClient::ParseJoinParamXml end");
    return 1;
}

int CJoinParam::GetTimeFromString(char const* aText) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    // Six fields are enough, so the fraction may be missing; when present it is read and dropped.
    // "1970-01-02 00:00:10.5" gives 86410, one day and ten seconds.
    if (!aText || sscanf(aText, "%d-%d-%d %d:%d:%d.%d", &year, &month, &day, &hour, &minute, &second, &fraction) < 6)
        return 0;
    // The day is checked against 31 for every month, and timegm carries any excess over:
    // 2023-02-31 becomes 3 March. Second 60 allows for a leap second.
    if (!InRange(year, 1900, 9999) || !InRange(month, 1, 12) || !InRange(day, 1, 31) || !InRange(hour, 0, 23) ||
        !InRange(minute, 0, 59) || !InRange(second, 0, 60))
        return 0;
    struct tm calendar = {};
    // struct tm counts years from 1900 and months from 0.
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    calendar.tm_isdst = 0;
    // The wall-clock time is UTC whatever the device's zone.
    return static_cast<int>(timegm(&calendar));
}

void CJoinParam::GetResolutionSize(unsigned short aIndex, int& aWidth, int& aHeight) {
    static const int kSizes[][2] = {{0, 0},     {176, 144},  {320, 240},   {352, 288},   {640, 480},
                                    {704, 576}, {720, 576},  {1024, 768},  {1280, 720},  {1280, 800},
                                    {1280, 1024}, {1600, 1200}, {1920, 1080}};
    const unsigned count = sizeof(kSizes) / sizeof(kSizes[0]);
    // The table has 13 rows, so 12 is the last index; 13 and above fall back to row 2, 320 by 240.
    // Index 0 is valid and gives 0 by 0.
    unsigned index = aIndex < count ? aIndex : 2;
    aWidth = kSizes[index][0];
    aHeight = kSizes[index][1];
}

void CJoinParam::SetConfParam(CJoinParamMap& aParams, bool aMeetingBox) {
    // The returned reference points into the map. Later lookups may insert names, but std::map
    // keeps references to its elements valid, so name and role below can be held across them.
    auto text = [&](char const* aName) -> CRtString const& { return aParams[aName]; };
    auto number = [&](char const* aName) { return atoi(text(aName).c_str()); };
    auto flag = [&](char const* aName) { return number(aName) != 0; };

    m_hostKey = text("HostKey");
    m_audioConnect = text("AudioConnect");
    m_meetingType = atol(text("MeetingType").c_str());
    m_confNumber = text("MeetingNo");
    m_detail.ID = m_confNumber;
    m_detail.cluster = text("ClusterID");
    m_detail.area = text("ConfAreaCode");
    m_detail.flag = static_cast<unsigned>(number("JoinBefore"));
    m_detail.name = text("MeetingName");
    m_detail.pass = text("MeetingPassword");
    m_detail.siteId = static_cast<unsigned>(number("SiteID"));
    m_detail.duration = static_cast<unsigned>(number("MeetingDuration"));
    m_detail.license = text("ExtendData");
    m_detail.attendee = static_cast<unsigned short>(number("MaxAttendeeNumber"));
    m_detail.type = static_cast<unsigned>(number("ServiceType"));
    m_detail.start = static_cast<unsigned>(GetTimeFromString(text("MeetingStartTime").c_str()));
    m_systemUserId = atol(text("SystemUserID").c_str());
    m_defaultMode = number("DefaultMode");
    // Uses the site id, so m_detail.siteId must be set first.
    m_userId = CCmUserID(m_detail.siteId, static_cast<unsigned>(number("UserID")));

    CRtString const& name = text("UserInfoName");
    m_selfRoster.SetName(Utf8ToUtf16Le(name.data(), name.size(), MAX_NAME_UNITS));
    CRtString const& role = text("UserRole");
    // Any other text is read as a decimal role word, and an empty or non-numeric one gives 0.
    unsigned roleWord = role == "attendee" ? ROLE_ATTENDEE
                        : role == "host"   ? ROLE_HOST_WORD
                                           : static_cast<unsigned>(atoi(role.c_str()));
    RT_INFO_TRACE("CConfClient::SetConfParam m_bMeetingBox = " << static_cast<int>(aMeetingBox));
    // One of two client bits is added to the role: "host" without a meeting box gives 0xD0000080,
    // "attendee" with one gives 0x10002000.
    m_selfRoster.SetRole(roleWord | (aMeetingBox ? ROLE_MEETING_BOX : ROLE_CLIENT));
    unsigned rights = static_cast<unsigned>(strtoul(text("ConfRights").c_str(), nullptr, 10));
    // The two sets of rights are joined bit by bit: ConfRights 5 with DefaultRights 2 gives 7.
    m_selfRoster.SetPrivilege(rights | static_cast<unsigned>(number("DefaultRights")));
    m_selfRoster.SetArea(text("UserAreaCode"));
    m_selfRoster.SetFurtherWord(static_cast<unsigned>(number("")));
    m_selfRoster.SetStatus(SELF_STATUS);
    m_selfRoster.SetUserID(m_userId);

    m_controllers = text("ControllerList");
    m_integrateValue = number("IntergrateValue");
    m_securityFlag = number("SecurityFlag");
    m_keyWord = text("KeyWord");
    m_svc = flag("SVC");
    m_mixScreen = flag("MixScreen");
    m_monitorLimit = flag("MonitorLimit");
    m_recording = flag("Recording");
    m_liveByRtmp = number("fromType") == 2;
    m_pushRtmpUrl = text("PushRtmpUrl");
    m_hwResolution = static_cast<unsigned short>(number("hardwareresolution"));
    m_hwBandwidth = static_cast<unsigned short>(number("hardwarenetbandwidth"));
    m_hwVideoCodec = static_cast<unsigned short>(number("hardwarevideocodec"));
    m_hwAudioCodec = static_cast<unsigned short>(number("hardwareaudiocodec"));
    m_courseNum = text("CourseNum");
    m_pstnNumber = text("PstnPhoneNumber");
    // Has to come last, since it reads the hardware, course and phone members assigned just above.
    AppendUserData();
}

void CJoinParam::AppendUserData() {
    tagUserInfoPair const pairs[] = {
        tagUserInfoPair::FromNumber(USERDATA_RESOLUTION, m_hwResolution),
        tagUserInfoPair::FromNumber(USERDATA_NET_BANDWIDTH, m_hwBandwidth),
        tagUserInfoPair::FromNumber(USERDATA_VIDEO_CODEC, m_hwVideoCodec),
        tagUserInfoPair::FromNumber(USERDATA_AUDIO_CODEC, m_hwAudioCodec),
        tagUserInfoPair::FromNumber(USERDATA_COURSE_NUM, static_cast<unsigned>(atoi(m_courseNum.c_str()))),
        tagUserInfoPair(USERDATA_PSTN_NUMBER, m_pstnNumber),
    };
    for (tagUserInfoPair const& pair : pairs) {
        // The same text is input and output, so each pair builds on the result of the one before.
        CUserDataInfo::ConvertDataToString(m_detail.extend, pair, m_detail.extend);
    }
}

// Clears the conference detail, the user's identity and roster entry, and the controller list. The
// other members keep their old values until the next SetConfParam, which assigns every one of
// them.
void CJoinParam::ResetParam() {
    m_confNumber.clear();
    m_detail.ID.clear();
    m_detail.cluster.clear();
    m_detail.name.clear();
    m_detail.pass.clear();
    m_detail.area.clear();
    m_detail.license.clear();
    m_detail.extend.clear();
    m_detail.flag = 0;
    m_detail.attendee = 0;
    m_detail.start = 0;
    m_detail.duration = 0;
    m_detail.type = 0;
    m_detail.siteId = 0;
    m_userId = CCmUserID();
    m_selfRoster.SetName("");
    m_selfRoster.SetArea("");
    m_selfRoster.SetRole(0);
    m_selfRoster.SetPrivilege(0);
    m_selfRoster.SetStatus(0);
    m_selfRoster.SetFurtherWord(0);
    m_selfRoster.SetUserID(CCmUserID());
    // The join appends its own user data to this; a new join starts without the old one's.
    m_selfRoster.SetExtend("");
    m_controllers.clear();
}
