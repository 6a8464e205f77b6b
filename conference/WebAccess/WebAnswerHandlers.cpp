/*
 * Turns the XML answers of the site service into records. A Parse method loads the text into a
 * local document, checks the root element and, where the answer carries one, a return code, then
 * copies the fields out. Handlers differ in how they report a refusal: those built on
 * ReadUnlessRefused return success and leave only the stored error text, while others return a
 * code. A full read ends with NoError in the handlers that reset the error state, so a caller has
 * to look at both the result and the stored error.
 */
#include "WebAnswerHandlers.h"

#include <stdio.h>

#include "IHttpClient.h"
#include "RtDefines.h"
#include "WebAnswerReading.h"
#include "WebFieldHelpers.h"

namespace {

char const kAuthFailure[] = "Authentication failure";
// Filled in the order CAS address, site, user name, password, service URL, site again. "cas/login"
// follows the address directly, so the address has to end with "/".
char const kServiceLink[] = "%scas/login?site=%s&proxyUserName=%s&proxyPassword=%s&service=%s?site=%s&client=zq";
size_t const kLinkSize = 2048;

// The element returned belongs to aDocument, so the caller must keep the document alive while
// reading. Callers turn null into WA_ERROR_INVALID_XML.
TiXmlElement const* Root(TiXmlDocument& aDocument, CRtString const& aAnswer, bool aSetError) {
    return AnswerRoot(aDocument, aAnswer, aSetError);
}

// Calls are nested, as in Child(Child(root, "services"), "service"), which relies on a null parent
// giving null.
TiXmlElement const* Child(TiXmlElement const* aElement, char const* aName) { return ChildElement(aElement, aName); }

// A non-zero return code stores the error text; gives the code.
int CheckReturn(TiXmlElement const* aRoot) {
    int const code = ParseReturn(aRoot);
    if (code != RT_OK) ParseErrorMessage(aRoot);
    return code;
}

// Parses; a refusal (non-zero return code) stores its error text and reads nothing, as success.
// aRead returns whether the answer was read fully.
template <class Read>
int ReadUnlessRefused(CRtString const& aAnswer, bool aSetError, Read aRead) {
    TiXmlDocument document;
    TiXmlElement const* pRoot = Root(document, aAnswer, aSetError);
    if (!pRoot) return WA_ERROR_INVALID_XML;
    if (CheckReturn(pRoot) != RT_OK) return RT_OK;
    // aRead returning false skips NoError but not the success result, so an incomplete answer
    // leaves the stored error state as it was.
    if (aRead(pRoot)) NoError();
    return RT_OK;
}

// Flattens the servers of all services into one list, appending to aServers; the callers clear it
// first. The service a server came from is not kept.
void ReadServers(TiXmlElement const* aFirstService, std::vector<WAServer>& aServers) {
    for (TiXmlElement const* pService = aFirstService; pService; pService = pService->NextSiblingElement()) {
        TiXmlElement const* pServers = Child(pService, "servers");
        for (TiXmlElement const* pServer = Child(pServers, "server"); pServer; pServer = pServer->NextSiblingElement()) {
            WAServer server;
            // An unknown code gives type 0, and the server is still added.
            server.m_dwType = WAServerHandle::ServerType(GetText(pServer, "serverType"));
            server.m_strAddress = GetText(pServer, "serverAddress");
            server.m_strDomainId = GetText(pServer, "domainId");
            aServers.push_back(server);
        }
    }
}

}  // namespace

// The address records are written only when URLList is present, and the version fields only with
// ClientVersion; otherwise the caller's values stay.
int WASiteInfoHandler::Parse(CRtString const& aAnswer, WASiteInfo& aInfo, WAServer& aCas, WAServer& aEntry) {
    TiXmlDocument document;
    int code = RT_OK;
    TiXmlElement const* pRoot = AcceptedAnswerRoot(document, aAnswer, code);
    // The code comes from AcceptedAnswerRoot, which tells the caller why no root was accepted.
    if (!pRoot) return code;
    aInfo.m_strSiteName = GetText(pRoot, "siteName");
    if (aInfo.m_strSiteName.empty()) aInfo.m_strSiteName = "box";
    aInfo.m_strSiteLogo = GetText(pRoot, "siteLogo");
    aInfo.m_strClientName = GetText(pRoot, "ZQName");
    aInfo.m_strClientLogo = GetText(pRoot, "ZQLogo");
    if (TiXmlElement const* pUrls = Child(pRoot, "URLList")) {
        aCas.m_dwType = WA_SERVER_TYPE_CAS;
        aCas.m_strAddress = GetText(pUrls, "CASURL");
        aEntry.m_dwType = WA_SERVER_TYPE_ENTRY;
        aEntry.m_strAddress = GetText(pUrls, "entryURL");
        if (aCas.m_strAddress.empty()) aCas.m_strAddress = aEntry.m_strAddress;
    }
    aInfo.m_nSingleServer = GetBOOL(pRoot, "SingleServer") ? 1 : 0;
    aInfo.m_strExtendData = GetText(pRoot, "extendData");
    aInfo.m_strTopServerName = GetText(pRoot, "TopServerName");
    if (TiXmlElement const* pVersion = Child(pRoot, "ClientVersion")) {
        aInfo.m_nUpdatable = GetDWORD(pVersion, "Updatable");
        aInfo.m_strUpdateUrl = GetText(pVersion, "updateUrl");
        aInfo.m_strLatestVersion = GetText(pVersion, "LatestVersion");
    }
    // These four go through references to the caller's own variables, not into aInfo.
    m_strSmsUrl = GetText(pRoot, "smsUrl");
    m_strFixMeetingUrl = GetText(pRoot, "fixMeetingCreateUrl");
    m_strRepeatMeetingUrl = GetText(pRoot, "repeatMeetingCreateUrl");
    m_nCanJoinBefore = GetBOOL(pRoot, "canJoinBefore") ? 1 : 0;
    aInfo.m_nFileSizeLimit = GetDWORD(pRoot, "fileTransportSizeLimit");
    aInfo.m_nFileRate = GetDWORD(pRoot, "fileTransportRate");
    aInfo.m_nSiteId = GetDWORD(pRoot, "siteId");
    NoError();
    return RT_OK;
}

// Unreadable XML and a readable answer without the success element give different results:
// WA_ERROR_INVALID_XML for the first, WA_ERROR_REFUSED for the second.
int WAUserInfoHandle::Parse(CRtString const& aAnswer, WAUserInfo& aUser, int& aCodeFlag) {
    aCodeFlag = 0;
    TiXmlDocument document;
    if (!ParseAnswer(document, aAnswer)) {
        Error(kInvalidAnswerXml);
        return WA_ERROR_INVALID_XML;
    }
    TiXmlElement const* pRoot = document.FirstChildElement();
    // A root of another name is treated as missing, which makes the lookup below fail and ends in
    // the refusal branch.
    if (pRoot && CRtString(pRoot->Value()) != "cas:serviceResponse") pRoot = nullptr;
    TiXmlElement const* pSuccess = Child(pRoot, "cas:authenticationSuccess");
    if (!pSuccess) {
        Error(kAuthFailure);
        return WA_ERROR_REFUSED;
    }
    char const* pCode = pSuccess->Attribute("code");
    if (pCode && CRtString(pCode) == "003") aCodeFlag = 1;
    aUser.m_strToken = GetText(pSuccess, "cas:ticket");
    aUser.m_nSiteId = GetDWORD(pSuccess, "cas:siteId");
    aUser.m_nUserId = GetDWORD(pSuccess, "cas:userid");
    aUser.m_Names.m_strSiteName = GetText(pSuccess, "cas:siteName");
    aUser.m_Names.m_strUserName = GetText(pSuccess, "cas:userName");
    CRtString const roles = GetText(pSuccess, "cas:roles");
    // The closing ";" is part of the search, so a longer role name that merely starts the same
    // does not match: "meeting.role.init.host;" sets the flag, "meeting.role.init.hostess;" does
    // not.
    aUser.m_nHost = roles.find("meeting.role.init.host;") != CRtString::npos ? 1 : 0;
    aUser.m_nMonitor = roles.find("meeting.role.init.monitor;") != CRtString::npos ? 1 : 0;
    // Both ids are needed for later requests, so a zero in either refuses the login even with a
    // success element. aUser has already been filled by then.
    if (aUser.m_nSiteId == 0 || aUser.m_nUserId == 0) return WA_ERROR_REFUSED;
    NoError();
    return RT_OK;
}

// Success is judged by the "err" element here, not by the return code that CheckReturn reads.
int ChangePasswordHandle::Parse(CRtString const& aAnswer) {
    TiXmlDocument document;
    TiXmlElement const* pRoot = Root(document, aAnswer, true);
    if (!pRoot) return WA_ERROR_INVALID_XML;
    if (GetDWORD(pRoot, "err") != 0) {
        Error(kAuthFailure);
        return WA_ERROR_REFUSED;
    }
    NoError();
    return RT_OK;
}

int WAServiceHandle::Parse(CRtString const& aAnswer, unsigned char*& aBuffer, unsigned& aSize, CRtString const& aKey,
                           std::vector<WAService>& aServices) {
    // Encrypted once before the loop because the same value goes into each built link. The result
    // is URL-encoded so that it can stand as a query value. aBuffer and aSize are the caller's
    // cipher buffer.
    CRtString const password =
        IHttpClient::Instance()->URLEncode(AES256Field(m_strPassword, aBuffer, aSize, aKey, true));
    // Cleared before parsing, so an unreadable answer leaves an empty list rather than the
    // previous one.
    aServices.clear();
    TiXmlDocument document;
    TiXmlElement const* pRoot = Root(document, aAnswer, true);
    if (!pRoot) return WA_ERROR_INVALID_XML;
    for (TiXmlElement const* pService = Child(Child(pRoot, "services"), "service"); pService;
         pService = pService->NextSiblingElement()) {
        WAService service;
        bool const clientAp = GetBOOL(pService, "isClientAp");
        bool const isDefault = GetBOOL(pService, "defaultService");
        // The kind depends on isClientAp alone; defaultService affects only the link below.
        service.m_nKind = clientAp ? 2 : 1;
        service.m_strServiceId = GetText(pService, "serviceId");
        service.m_strServiceName = GetText(pService, "serviceName");
        service.m_strDisplayName = GetText(pService, "displayName");
        if (service.m_strDisplayName.empty()) service.m_strDisplayName = service.m_strServiceName;
        service.m_strDescription = GetText(pService, "description");
        service.m_strServiceLogo = GetText(pService, "serviceLogo");
        CRtString const url = GetText(pService, "serviceURL");
        if (clientAp || isDefault) {
            service.m_strServiceUrl = url;
        } else {
            char link[kLinkSize];
            CRtString const& site = m_User.m_Names.m_strSiteName;
            int const n = snprintf(link, sizeof(link), kServiceLink, m_Cas.m_strAddress.c_str(), site.c_str(),
                                   m_User.m_Names.m_strUserName.c_str(), password.c_str(), url.c_str(), site.c_str());
            // snprintf gives a negative count on an encoding error; the link is then empty instead
            // of being read from the buffer.
            service.m_strServiceUrl = UTF82Ascii(n < 0 ? CRtString() : CRtString(link));
        }
        aServices.push_back(service);
    }
    NoError();
    return RT_OK;
}

unsigned WAServerHandle::ServerType(CRtString const& aCode) {
    // Several codes share a bit: "201" and "402" both give 32, "202" and "403" give 16, "002" and
    // "405" give 1. The mapping therefore cannot be reversed to a code.
    static struct {
        char const* code;
        unsigned type;
    } const kTypes[] = {{"001", 2},  {"002", 1},  {"101", 8},  {"102", 4},  {"201", 32}, {"202", 16},
                        {"402", 32}, {"403", 16}, {"404", 64}, {"405", 1}};
    for (auto const& entry : kTypes) {
        if (aCode == entry.code) return entry.type;
    }
    return 0;
}

int WAServerHandle::Parse(CRtString const& aAnswer, std::vector<WAServer>& aServers) {
    aServers.clear();
    TiXmlDocument document;
    TiXmlElement const* pRoot = Root(document, aAnswer, true);
    if (!pRoot) return WA_ERROR_INVALID_XML;
    // The service elements sit directly under the root here, without the "services" level that the
    // IM answer has.
    ReadServers(Child(pRoot, "service"), aServers);
    NoError();
    return RT_OK;
}

// Overrides the plain server reader only to enter through "services"; servers and type codes are
// read the same way.
int WAIMServerHandle::Parse(CRtString const& aAnswer, std::vector<WAServer>& aServers) {
    aServers.clear();
    TiXmlDocument document;
    TiXmlElement const* pRoot = Root(document, aAnswer, true);
    if (!pRoot) return WA_ERROR_INVALID_XML;
    ReadServers(Child(Child(pRoot, "services"), "service"), aServers);
    NoError();
    return RT_OK;
}

int VersionUpdateHandle::Parse(CRtString const& aAnswer, CRtString& aUpdateUrl) {
    // Cleared first, so an empty URL after a success result can mean a refusal as well as an
    // answer without a URL.
    aUpdateUrl.clear();
    return ReadUnlessRefused(aAnswer, false, [&](TiXmlElement const* aRoot) {
        aUpdateUrl = GetText(aRoot, "updateUrl");
        return true;
    });
}

// aInfo is not reset: after a refusal it still holds what the caller passed in, although the
// result is RT_OK.
int WAZQUpdateInfoHandle::Parse(CRtString const& aAnswer, WAZqUpdateInfo& aInfo) {
    return ReadUnlessRefused(aAnswer, false, [&](TiXmlElement const* aRoot) {
        aInfo.m_strUpdatable = GetText(aRoot, "Updatable");
        aInfo.m_strLatestVersion = GetText(aRoot, "LatestVersion");
        aInfo.m_strUpdateUrl = GetText(aRoot, "updateUrl");
        return true;
    });
}

int WATerminalUpdateInfoHandle::Parse(CRtString const& aAnswer, WATerminalUpdateInfo& aInfo) {
    return ReadUnlessRefused(aAnswer, false, [&](TiXmlElement const* aRoot) {
        aInfo.m_strLatestVersion = GetText(aRoot, "LatestVersion");
        aInfo.m_strUpdateUrl = GetText(aRoot, "updateUrl");
        return true;
    });
}

int WAInvitingServerInfoHandle::Parse(CRtString const& aAnswer, CRtString& aServer) {
    // As the refusal is reported as success, the empty text is what shows that no server was
    // named.
    aServer.clear();
    return ReadUnlessRefused(aAnswer, false, [&](TiXmlElement const* aRoot) {
        aServer = GetText(aRoot, "result");
        return true;
    });
}

// Appends to both lists without clearing them, so entries from an earlier answer remain unless the
// caller empties them.
int IMOrgniztionHandle::Parse(CRtString const& aAnswer, std::vector<IMOrg>& aOrgs, std::vector<IMUser>& aUsers) {
    TiXmlDocument document;
    TiXmlElement const* pRoot = Root(document, aAnswer, true);
    if (!pRoot) return WA_ERROR_INVALID_XML;
    // Kept for the end: the lists are read whatever the code is, and the code becomes the result.
    int const code = CheckReturn(pRoot);
    for (TiXmlElement const* pOrg = Child(Child(pRoot, "orgs"), "org"); pOrg; pOrg = pOrg->NextSiblingElement()) {
        // Filled by position, so the order must follow the members of IMOrg. They are all passed
        // as text, and a swapped pair would still compile; the same holds for IMUser below.
        aOrgs.push_back({GetText(pOrg, "orgId"), GetText(pOrg, "orgCode"), GetText(pOrg, "orgName"),
                         GetText(pOrg, "orgParentId"), GetText(pOrg, "orgSequence")});
    }
    for (TiXmlElement const* pUser = Child(Child(pRoot, "users"), "user"); pUser;
         pUser = pUser->NextSiblingElement()) {
        aUsers.push_back({GetText(pUser, "userId"), GetText(pUser, "userName"), GetText(pUser, "userRealname"),
                          GetText(pUser, "userNickName"), GetText(pUser, "userEmail"), GetText(pUser, "userLevel"),
                          GetText(pUser, "phone"), GetText(pUser, "extension")});
    }
    NoError();
    return code;
}

int WAUserOrgHandle::Parse(CRtString const& aAnswer, CRtString& aUser) {
    return ReadUnlessRefused(aAnswer, true, [&](TiXmlElement const* aRoot) {
        aUser = GetText(aRoot, "user");
        return true;
    });
}

int WAImGetUserInfoHandle::Parse(CRtString const& aAnswer, int& aUserId, CRtString& aDuty) {
    return ReadUnlessRefused(aAnswer, true, [&](TiXmlElement const* aRoot) {
        TiXmlElement const* pUser = Child(aRoot, "user");
        // Without a user element both outputs stay unchanged and the stored error is not reset,
        // but the caller still gets RT_OK.
        if (!pUser) return false;
        aUserId = GetDWORD(pUser, "id");
        aDuty = GetText(pUser, "duty");
        return true;
    });
}

int WAImSetUserInfoHandle::Parse(CRtString const& aAnswer) {
    TiXmlDocument document;
    TiXmlElement const* pRoot = Root(document, aAnswer, true);
    if (!pRoot) return WA_ERROR_INVALID_XML;
    // Nothing is read beyond the code, and a refusal reaches the caller as that code, unlike in
    // the handler for reading user information.
    return CheckReturn(pRoot);
}
