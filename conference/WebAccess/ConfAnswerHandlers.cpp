/*
 * Turns the server's XML answers into records, ids and text. The readers check the root and its
 * "return" code before taking fields, so a refused answer gives an error code and no records. The
 * list and single-conference readers fill WAConfInfo through the same small field helpers, with
 * status numbers remapped on the way. The join reader instead builds two text sections and also
 * cuts a raw parameter block from the unparsed answer.
 */
#include "ConfAnswerHandlers.h"

#include <stdio.h>
#include <stdlib.h>

#include "RtDefines.h"
#include "RtLog.h"
#include "WebAnswerReading.h"
#include "WebFieldHelpers.h"

namespace {

char const kPsOpen[] = "<ps>";
char const kPsClose[] = "</ps>";
char const* const kLoaderFields[] = {"DownFileVersion", "RootURL", "ApFileListURL", "DownFileURL", "LocalPath",
                                     "ContentLanguage"};

// Remaps the server's status for list records: 1 becomes 2, the value JoinOrStart in
// ConfWebAccess.cpp tests before joining. Anything outside 0 to 4 becomes 0, as 3 does.
unsigned ListStatus(int aStatus) {
    static unsigned const kMap[] = {1, 2, 3, 0, 4};
    return aStatus >= 0 && aStatus <= 4 ? kMap[aStatus] : 0;
}

// Differs from ListStatus only for 4, which becomes 0 here and 4 there.
unsigned InfoStatus(int aStatus) {
    static unsigned const kMap[] = {1, 2, 3, 0, 0};
    return aStatus >= 0 && aStatus <= 4 ? kMap[aStatus] : 0;
}

unsigned Number(TiXmlElement const* aElement, char const* aName) {
    return static_cast<unsigned>(GetDWORD(aElement, aName));
}

// A missing or empty time leaves the field as it was.
void ReadTime(CRtString const& aText, unsigned& aTime) { ParseTime(aText, aTime); }

// The raw "<ps>" .. "</ps>" of the answer, or empty.
CRtString ParameterBlock(CRtString const& aAnswer) {
    if (aAnswer.size() <= 4) return CRtString();
    size_t const open = aAnswer.find(kPsOpen);
    size_t const close = aAnswer.rfind(kPsClose);
    // Searching from the front for the opening tag and from the back for the closing one keeps
    // everything between the outermost pair. In "a<ps>b</ps>" open is 1 and close 6, so 6 + 5 - 1
    // = 10 characters are taken, both tags included.
    if (open == CRtString::npos || close == CRtString::npos || open == close || close < open) return CRtString();
    return aAnswer.substr(open, close + sizeof(kPsClose) - 1 - open);
}

}  // namespace

// Called only for a non-zero code. -4 gives 4015, while a code without a row, such as -5, gives
// the general server error.
int ScheduleConferenceInfoHandle::MapReturn(int aReturn) {
    static struct {
        int code;
        int result;
    } const kMap[] = {{-3, 4007},  {-4, 4015},  {-7, 4011},  {-8, 4012}, {-9, 4016},
                      {-13, 4018}, {-14, 4019}, {-16, 4023}, {-17, 4022}};
    for (auto const& entry : kMap) {
        if (entry.code == aReturn) return entry.result;
    }
    return WA_ERROR_SERVER;
}

int ScheduleConferenceInfoHandle::Parse(CRtString const& aAnswer, CRtString& aConfId, CRtString& aAttendeeJoinUrl) {
    TiXmlDocument document;
    TiXmlElement const* pRoot = AnswerRoot(document, aAnswer, false);
    if (!pRoot) return WA_ERROR_INVALID_XML;
    int const code = GetDWORD(pRoot, "return");
    if (code != 0) {
        ParseErrorMessage(pRoot);
        return MapReturn(code);
    }
    // An accepted answer without "message" still succeeds and leaves both outputs as the caller
    // passed them.
    if (TiXmlElement const* pMessage = ChildElement(pRoot, "message")) {
        aConfId = GetText(pMessage, "confId");
        aAttendeeJoinUrl = GetText(pMessage, "attendeeJoinUrl");
    }
    NoError();
    return RT_OK;
}

// Records are appended to the two lists, which are not cleared first. On an early return neither
// list has been touched.
int ConferenceListHandle::Parse(CRtString const& aAnswer, std::vector<WAConfInfo*>& aMyConfs,
                                std::vector<WAConfInfo*>& aPublicConfs) {
    // Join links cannot be formed without the site's base address.
    if (m_strBaseUrl.empty()) return RT_ERROR_FAILURE;
    TiXmlDocument document;
    int code = RT_OK;
    TiXmlElement const* pRoot = AcceptedAnswerRoot(document, aAnswer, code);
    if (!pRoot) return code;
    CRtString const serverTime = GetText(pRoot, "systemTime");
    ParseConferenceList(ChildElement(pRoot, "myConfs"), aMyConfs, serverTime);
    ParseConferenceList(ChildElement(pRoot, "publicConfs"), aPublicConfs, serverTime);
    NoError();
    return RT_OK;
}

int ConferenceListHandle::ParseConferenceList(TiXmlElement const* aElement, std::vector<WAConfInfo*>& aList,
                                              CRtString const& aServerTime) {
    // One trailing slash is dropped because the link is appended as it stands: "site/" and "/join"
    // give "site/join", not a double slash.
    CRtString base = m_strBaseUrl;
    if (!base.empty() && base.back() == '/') base.pop_back();
    // Only the first record is looked up by name; the loop then takes each following sibling
    // element, whatever it is called.
    for (TiXmlElement const* pConf = ChildElement(aElement, "conference"); pConf; pConf = pConf->NextSiblingElement()) {
        WAConfInfo* pInfo = new WAConfInfo;
        pInfo->m_strConfId = GetText(pConf, "id");
        pInfo->m_strName = GetText(pConf, "name");
        pInfo->m_strConfPassword = GetText(pConf, "confPassword");
        pInfo->m_strHostName = GetText(pConf, "hostName");
        pInfo->m_strHostPassword = GetText(pConf, "hostPassword");
        pInfo->m_strCreatorName = GetText(pConf, "creatorName");
        pInfo->m_strAttendeeJoinUrl = Ascii2Unicode(base + GetText(pConf, "attendeeJoinUrl"));
        ReadTime(GetText(pConf, "startTime"), pInfo->m_dwStartTime);
        ReadTime(GetText(pConf, "realityStartTime"), pInfo->m_dwRealStartTime);
        // The server's time is the same for the whole answer, so each record gets its own copy of
        // it.
        ReadTime(aServerTime, pInfo->m_dwServerTime);
        pInfo->m_dwStatus = ListStatus(GetDWORD(pConf, "status"));
        pInfo->m_dwServiceType = Number(pConf, "serviceType");
        pInfo->m_dwConfType = Number(pConf, "confType");
        pInfo->m_dwDuration = Number(pConf, "duration");
        pInfo->m_dwPreJoinTime = Number(pConf, "preJoinTime");
        pInfo->m_dwConferencePattern = Number(pConf, "conferencePattern");
        pInfo->m_dwSvc = Number(pConf, "svc");
        pInfo->m_dwRecording = Number(pConf, "recording");
        aList.push_back(pInfo);
    }
    NoError();
    return RT_OK;
}

int ConferenceInfoHandle::Parse(CRtString const& aAnswer, WAConfInfo* aInfo) {
    TiXmlDocument document;
    int code = RT_OK;
    TiXmlElement const* pRoot = AcceptedAnswerRoot(document, aAnswer, code);
    if (!pRoot) return code;
    CRtString const serverTime = GetText(pRoot, "systemTime");
    TiXmlElement const* pMessage = ChildElement(pRoot, "message");
    if (!pMessage) return WA_ERROR_INVALID_XML;
    // Tested after the answer itself has been accepted, so a null record still lets the caller
    // learn a refusal or a malformed answer.
    if (!aInfo) {
        RT_WARNING_TRACE_THIS("CWebZQImp::ParseOneConferenceList, confinfo is null.");
        return RT_OK;
    }
    aInfo->m_strConfId = GetText(pMessage, "confId");
    aInfo->m_strName = GetText(pMessage, "subject");
    aInfo->m_strConfPassword = GetText(pMessage, "password");
    aInfo->m_strHostName = GetText(pMessage, "hostName");
    aInfo->m_strHostPassword = GetText(pMessage, "hostPassword");
    ReadTime(GetText(pMessage, "startTime"), aInfo->m_dwStartTime);
    ReadTime(GetText(pMessage, "endTime"), aInfo->m_dwEndTime);
    ReadTime(serverTime, aInfo->m_dwServerTime);
    aInfo->m_dwStatus = InfoStatus(GetDWORD(pMessage, "status"));
    aInfo->m_dwAttendeeAmount = Number(pMessage, "attendeeAmount");
    aInfo->m_dwConfType = Number(pMessage, "confType");
    aInfo->m_dwNeedLogin = GetBOOL(pMessage, "needLogin") ? 1 : 0;
    aInfo->m_dwSvc = Number(pMessage, "svc");
    aInfo->m_dwRecording = Number(pMessage, "recording");
    NoError();
    return RT_OK;
}

// aName arrives with its "=" attached, so the comparisons include it. Two names are replaced, the
// user name's value gives way to the display name set at construction, and other pairs pass
// through unchanged.
CRtString JoinConferenceInfoHandle::MeetingLine(CRtString const& aName, CRtString const& aValue) const {
    if (aName == "Role=") return "UserRole=" + aValue;
    if (aName == "ConfId=") return "MeetingNo=" + aValue;
    if (aName == "UserInfoName=") {
        CRtString name = m_strDisplayName;
        return aName + Ascii2UTF8(name);
    }
    // A value in exponent form is written out in plain decimals: "1.5E3" becomes "1500.000000".
    // Only a capital E triggers this. The longest finite double printed by "%f" needs under 320
    // characters, so the buffer holds it.
    if (aName == "$SessionLoad=" && aValue.find('E') != CRtString::npos) {
        char number[512];
        int const n = snprintf(number, sizeof(number), "%f", strtod(aValue.c_str(), nullptr));
        return aName + (n < 0 ? CRtString() : CRtString(number));
    }
    return aName + aValue;
}

int JoinConferenceInfoHandle::Parse(CRtString const& aAnswer, CRtString& aDownloadUrl, CRtString& aLoaderSection,
                                    CRtString& aMeetingSection, CRtString& aParameterBlock) {
    aDownloadUrl.clear();
    aLoaderSection.clear();
    aMeetingSection.clear();
    // Cut from the raw text before parsing, so it is filled even when the answer then proves
    // invalid or refused, unlike the other three outputs, which stay empty.
    aParameterBlock = ParameterBlock(aAnswer);
    TiXmlDocument document;
    TiXmlElement const* pRoot = AnswerRoot(document, aAnswer, true);
    if (!pRoot) return WA_ERROR_INVALID_XML;
    int const code = GetDWORD(pRoot, "return");
    if (code != 0) {
        ParseErrorMessage(pRoot);
        return code == -10 ? WA_ERROR_JOIN_REFUSED_10 : code == -18 ? WA_ERROR_JOIN_REFUSED_18 : WA_ERROR_SERVER;
    }
    aDownloadUrl = GetText(pRoot, "confDownloadUrl");
    aLoaderSection = "[qxnloader]";
    if (TiXmlElement const* pLoader = ChildElement(pRoot, "qxnloader")) {
        for (char const* pField : kLoaderFields) {
            CRtString const value = GetText(pLoader, pField);
            // Empty fields are left out rather than written as "name=", so a missing element and
            // an empty one look the same in the section.
            if (!value.empty()) aLoaderSection += CRtString("\n") + pField + "=" + value;
        }
    }
    // The loader section ends without a line break, so the first one here closes its last line and
    // the second leaves a blank line when the two texts are joined.
    CRtString meeting = "\n\n[NetMeeting]\n";
    if (TiXmlElement const* pMessage = ChildElement(pRoot, "message")) {
        for (TiXmlElement const* pP = ChildElement(ChildElement(pMessage, "ps"), "p"); pP; pP = pP->NextSiblingElement()) {
            CRtString const name = GetText(pP, "n");
            if (name.empty()) continue;
            meeting += MeetingLine(name + "=", GetText(pP, "v")) + "\n";
        }
        meeting += "WebServiceIP=" + GetText(pMessage, "WebServiceIP") + "\n";
    }
    // Every "$" goes, from values as well as names. This has to follow MeetingLine, which still
    // matches "$SessionLoad=" with its sign; the finished line starts "SessionLoad=".
    for (char c : meeting) {
        if (c != '$') aMeetingSection += c;
    }
    // A missing download address is only logged; the call still succeeds and the caller gets an
    // empty string.
    if (aDownloadUrl.empty()) RT_ERROR_TRACE_THIS("CWebZQImp::ParseJoinConference, confDownloadUrl is null. ");
    NoError();
    return RT_OK;
}
