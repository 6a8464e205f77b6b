/*
 * Keeps the site and login state of the client and turns calls into web requests. Most calls
 * format a path and send it through SendAsync; the answer arrives in OnHttpResponse, is routed by
 * action number, parsed by a handler, and reported to the sink. Login and the synchronous form of
 * GetSiteInfo wait for their answer and read it in the same call. A site must be open before
 * SendAsync can work, and a login moves the client from the CAS server to the entry server.
 */
#include "WebBaseImp.h"

#include <ctype.h>
#include <stdio.h>

#include <algorithm>

#include "RtLog.h"
#include "RtSingleton.h"
#include "WebActions.h"
#include "WebAnswerHandlers.h"
#include "WebAnswerReading.h"
#include "WebBaseText.h"
#include "WebFieldHelpers.h"

namespace {

char const kBoxSite[] = "box";

// Accepts a single path component, so that the name GetFileFromUrl appends to its directory cannot
// lead out of it.
bool IsFileName(CRtString const& aName) {
    return !aName.empty() && aName != "." && aName != ".." && aName.find_first_of("/\\") == CRtString::npos;
}

}  // namespace

// The HTTP client is obtained before the singleton is first created. The static makes that a
// one-time step.
IWebBase* IWebBase::Instance() {
    static IHttpClient* s_pClient = IHttpClient::Instance();
    (void)s_pClient;
    return CRtSingletonT<CWebBaseImp>::Instance();
}

// Registers itself, so LogOff cancels this object's own requests along with those of the other
// registered ones.
CWebBaseImp::CWebBaseImp() { AddWebAccess(this); }

// The registered pointers are dropped, not deleted, since they are not owned. The sink is cleared
// before CloseSite because the answer handlers skip a null sink, so closing the site cannot lead
// to a callback.
CWebBaseImp::~CWebBaseImp() {
    m_WebAccesses.clear();
    m_pSink = nullptr;
    CloseSite();
}

// Converts to UTF-8 first, so the URL escapes stand for UTF-8 bytes.
CRtString CWebBaseImp::Encoded(CRtString aText) { return IHttpClient::Instance()->URLEncode(Ascii2UTF8(aText)); }

CRtString CWebBaseImp::Token(CRtString const& aPassword) {
    CRtString token = MD5Field(aPassword);
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : token) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return token;
}

// Both servers start with the same address. Login needs the CAS one and fails with
// RT_ERROR_INVALID_STATE while it is empty.
int CWebBaseImp::setURL(CRtString const& aUrl) {
    m_CasServer = {WA_SERVER_TYPE_CAS, aUrl, "0"};
    m_EntryServer = {WA_SERVER_TYPE_ENTRY, aUrl, "0"};
    return 0;
}

int CWebBaseImp::setSite(CRtString const& aSiteName) {
    m_SiteInfo.m_strSiteName = aSiteName;
    return 0;
}

// Resets the site name to "box", so setSite has to be called after this to have an effect. The
// sink is borrowed and may be null.
int CWebBaseImp::Initialize(IWebBaseSink* aSink) {
    m_pSink = aSink;
    m_SiteInfo.m_strSiteName = kBoxSite;
    return 0;
}

// Duplicates are not filtered and RemoveWebAccess erases one entry per call, so adds and removes
// must pair up. LogOff calls through these pointers, so an object has to be removed before it is
// destroyed.
void CWebBaseImp::AddWebAccess(CWebAccessBase* aWeb) {
    if (aWeb) m_WebAccesses.push_back(aWeb);
}

void CWebBaseImp::RemoveWebAccess(CWebAccessBase* aWeb) {
    auto const found = std::find(m_WebAccesses.begin(), m_WebAccesses.end(), aWeb);
    if (aWeb && found != m_WebAccesses.end()) m_WebAccesses.erase(found);
}

// The IM and user organization actions have no case here and get the warning and an empty name.
CRtString CWebBaseImp::GetActionFile(int aAction) {
    switch (aAction) {
        case WA_ACTION_SITE_INFO:
            return ActionFormat<1>::File();
        case WA_ACTION_LOGIN:
            return ActionFormat<2>::File();
        case WA_ACTION_CHANGE_PASSWORD:
            return ActionFormat<3>::File();
        case WA_ACTION_SERVICE_LIST:
            return ActionFormat<4>::File();
        case WA_ACTION_SERVER_LIST:
            return ActionFormat<5>::File();
        case WA_ACTION_VERSION_UPDATE:
            return ActionFormat<6>::File();
        case WA_ACTION_CLIENT_UPDATE:
            return ActionFormat<7>::File();
        case WA_ACTION_TERMINAL_UPDATE:
            return ActionFormat<8>::File();
        case WA_ACTION_INVITING_SERVER:
            return ActionFormat<11>::File();
    }
    RT_WARNING_TRACE_THIS("CWebBaseImp::GetActionFile, no answer file for action=" << aAction);
    return CRtString();
}

// Needs a site opened by InitSite, which GetSiteInfo, Login and GetInvitingServer call. The result
// tells how the sending went; the outcome of the answer comes later through the sink.
int CWebBaseImp::SendAsync(int aAction, CRtString const& aPath) {
    if (!GetSite()) return RT_ERROR_NOT_INITIALIZED;
    return Request(GetSite(), aAction, aPath, nullptr, true, nullptr, "GET");
}

int CWebBaseImp::GetSiteInfo(WASiteInfo& aInfo, CRtString const& aSiteUrl, CRtString const& aClientVersion,
                             RT_ZQ_LANGUAGE aLanguage, int aBox, bool aAsync) {
    // Remembered beyond this call, because GetServiceList sends it too.
    m_strLanguage = LanguageTranslate(aLanguage);
    int rv = InitSite(aSiteUrl, 1);
    if (RT_FAILED(rv)) return rv;
    CRtString const path = FormatPath(RequestBuilderAction<1>(aBox), aClientVersion.c_str());
    // In this form aInfo is left untouched; the record reaches the caller through OnSiteInfo.
    if (aAsync) return Request(GetSite(), WA_ACTION_SITE_INFO, path, nullptr, true, nullptr, "GET");
    CRtString answer;
    Request(GetSite(), WA_ACTION_SITE_INFO, path, nullptr, false, &answer, "GET");
    return ReadSiteInfo(aInfo, answer);
}

int CWebBaseImp::ReadSiteInfo(WASiteInfo& aInfo, CRtString const& aAnswer) {
    WASiteInfoHandler handler(m_strSmsUrl, m_strFixMeetingUrl, m_strRepeatMeetingUrl, m_nCanJoinBefore);
    int const rv = handler.Parse(aAnswer, m_SiteInfo, m_CasServer, m_EntryServer);
    if (RT_SUCCEEDED(rv)) {
        // Replaces the logo's URL with the content of the file behind it, as GetUrlFile returns
        // the body. Code that reads the record after a successful answer therefore finds image
        // data here, and an empty text if nothing was fetched.
        if (!m_SiteInfo.m_strSiteLogo.empty()) m_SiteInfo.m_strSiteLogo = GetUrlFile(m_SiteInfo.m_strSiteLogo);
        if (!m_SiteInfo.m_strClientLogo.empty()) m_SiteInfo.m_strClientLogo = GetUrlFile(m_SiteInfo.m_strClientLogo);
    }
    // Copied on failure as well, so the caller then gets the record as it stands, along with the
    // error code.
    aInfo = m_SiteInfo;
    RT_INFO_TRACE_THIS("CWebBaseImp::ReadSiteInfo, rv=" << rv);
    return rv;
}

// Runs the whole login synchronously: end an earlier login, open the CAS server, send the
// encrypted password, and let ReadLogin take over the answer. An exception from one of these steps
// becomes RT_ERROR_FAILURE instead of reaching the caller.
int CWebBaseImp::Login(WAUserInfo& aUser, CRtString const& aUserName, CRtString const& aPassword) {
    try {
        // Cancels the requests of the earlier login and clears its user before new credentials are
        // stored.
        if (m_userStatus == STATUS_LOGINED) LogOff();
        if (m_CasServer.m_strAddress.empty()) return RT_ERROR_INVALID_STATE;
        // Comes before EncryptField below; a failure ends the login before anything is sent.
        int rv = CheckKey();
        if (RT_FAILED(rv)) return rv;
        rv = InitSite(m_CasServer.m_strAddress, 1);
        if (RT_FAILED(rv)) return rv;
        // Stored now because the answer does not supply it: ReadLogin leaves this field alone, and
        // later requests carry it.
        m_LoginUser.m_strToken = Token(aPassword);
        CRtString const userName = Encoded(aUserName);
        // Kept for the service list, whose handler is given the password.
        m_strPassword = aPassword;
        CRtString cipher;
        EncryptField(aPassword, cipher);
        // The cipher goes to URLEncode directly; Encoded would first run the character conversion
        // over it and could change its bytes.
        CRtString const password = IHttpClient::Instance()->URLEncode(cipher);
        m_userStatus = WEB_STATUS_LOGINING;
        CRtString const path = FormatPath(ActionFormat<2>::Site(), Encoded(m_SiteInfo.m_strSiteName).c_str(),
                                          userName.c_str(), password.c_str());
        CRtString answer;
        rv = Request(GetSite(), WA_ACTION_LOGIN, path, nullptr, false, &answer, "GET");
        if (RT_FAILED(rv)) {
            RT_ERROR_TRACE_THIS("CWebBaseImp::Login, request failed rv=" << rv);
            return rv;
        }
        return ReadLogin(aUser, answer);
    } catch (...) {
        RT_ERROR_TRACE_THIS("CWebBaseImp::Login, failed");
        return RT_ERROR_FAILURE;
    }
}

// Sets the login status from the answer. On failure the user record is not filled; on success the
// client also moves to the entry server for the requests that follow.
int CWebBaseImp::ReadLogin(WAUserInfo& aUser, CRtString const& aAnswer) {
    int codeFlag = 0;
    int const rv = WAUserInfoHandle().Parse(aAnswer, aUser, codeFlag);
    RT_INFO_TRACE_THIS("CWebBaseImp::ReadLogin, rv=" << rv << " code flag=" << codeFlag);
    if (RT_FAILED(rv)) {
        m_userStatus = WEB_STATUS_LOGOFF;
        return rv;
    }
    m_userStatus = STATUS_LOGINED;
    // Fields are copied one by one, since assigning the whole record would overwrite the token
    // Login has just computed.
    m_LoginUser.m_nSiteId = aUser.m_nSiteId;
    m_LoginUser.m_nUserId = aUser.m_nUserId;
    m_LoginUser.m_Names.AssignValue(aUser.m_Names);
    m_LoginUser.m_nHost = aUser.m_nHost;
    m_LoginUser.m_nMonitor = aUser.m_nMonitor;
    // Stored URL-encoded, while aUser keeps the plain address.
    m_LoginUser.m_strEmail = Encoded(aUser.m_strEmail);
    // An empty or unreachable entry server is logged and does not undo the login: the status stays
    // STATUS_LOGINED and the result is RT_OK.
    int const moved = m_EntryServer.m_strAddress.empty() ? RT_ERROR_INVALID_ARG : InitSite(m_EntryServer.m_strAddress, 1);
    if (RT_FAILED(moved)) RT_WARNING_TRACE_THIS("CWebBaseImp::ReadLogin, the entry server did not open rv=" << moved);
    return RT_OK;
}

// Ends the login locally and sends nothing to the server. Requests are cancelled before the user
// is cleared, so that answers of the old login are not read against an empty one. The site record,
// server addresses and m_IMUsers are kept.
int CWebBaseImp::LogOff() {
    for (CWebAccessBase* pWeb : m_WebAccesses) pWeb->CancelRequests();
    m_userStatus = WEB_STATUS_LOGOFF;
    m_LoginUser = WAUserInfo();
    m_strPassword.clear();
    m_strNewPassword.clear();
    return RT_OK;
}

// Stores the result in the request and also returns it. The catch covers the parsing and the
// sink's callbacks, so an exception thrown in either ends as RT_ERROR_FAILURE here. aRequest must
// not be null.
int CWebBaseImp::OnHttpResponse(tagHttpRequest* aRequest, CRtString const& aAnswer) {
    try {
        aRequest->m_nResult = Dispatch(aRequest, aAnswer);
    } catch (...) {
        aRequest->m_nResult = RT_ERROR_FAILURE;
    }
    RT_INFO_TRACE_THIS("CWebBaseImp::OnHttpResponse, action=" << aRequest->m_nAction << " rv=" << aRequest->m_nResult);
    return aRequest->m_nResult;
}

int CWebBaseImp::Dispatch(tagHttpRequest* aRequest, CRtString const& aAnswer) {
    int const action = aRequest->m_nAction;
    if (action == WA_ACTION_SITE_INFO) {
        WASiteInfo info;
        int const rv = ReadSiteInfo(info, aAnswer);
        if (m_pSink) m_pSink->OnSiteInfo(rv, info);
        return rv;
    }
    // Both range tests depend on the numeric order of the action constants. A new action must lie
    // within the range of the method that has its case, or it ends as unknown.
    if (action >= WA_ACTION_CHANGE_PASSWORD && action <= WA_ACTION_TERMINAL_UPDATE) return OnUpdateAnswer(action, aAnswer);
    if (action >= WA_ACTION_INVITING_SERVER && action <= WA_ACTION_USER_ORG) return OnDirectoryAnswer(action, aAnswer);
    RT_WARNING_TRACE_THIS("CWebBaseImp::OnHttpResponse, unknown action=" << action);
    return RT_ERROR_INVALID_STATE;
}

// The directory requests.

int CWebBaseImp::GetIMServerList(unsigned int aSiteId) {
    // The arguments travel through printf varargs, where nothing converts them to the type the
    // format expects; this is why ids are cast to int and strings passed as c_str(). The same
    // holds for the requests below.
    return SendAsync(WA_ACTION_IM_SERVER_LIST, FormatPath(ActionFormat<12>::Site(), static_cast<int>(aSiteId),
                                                          m_LoginUser.m_nUserId, m_LoginUser.m_strToken.c_str()));
}

int CWebBaseImp::GetIMOrgniztion(unsigned long aUserId, unsigned long aSiteId, CRtString aParentNodeId) {
    // An empty parent asks for node "1".
    if (aParentNodeId.empty()) aParentNodeId = "1";
    return SendAsync(WA_ACTION_IM_ORGANIZATION,
                     FormatPath(ActionFormat<13>::Site(), static_cast<int>(aUserId), static_cast<int>(aSiteId),
                                Encoded(aParentNodeId).c_str()));
}

// Sends nothing: it copies the users of the last organization answer, so call it after
// OnGetIMOrgniztion. Before such an answer the list is empty.
int CWebBaseImp::GetIMUsers(std::vector<IMUser, std::allocator<IMUser> >& aUsers) {
    aUsers = m_IMUsers;
    return RT_OK;
}

int CWebBaseImp::GetIMUserInfo(int aUserId, int aRetrievedUserId, unsigned long aSiteId) {
    return SendAsync(WA_ACTION_IM_USER_INFO, FormatPath(ActionFormat<14>::Site(), aUserId, static_cast<int>(aSiteId),
                                                        aRetrievedUserId, m_LoginUser.m_strToken.c_str()));
}

// aUserId fills two places of the format. Dropping one would shift the duty and the token into the
// wrong places.
int CWebBaseImp::SetIMUserInfo(int aUserId, unsigned long aSiteId, CRtString aDuty) {
    return SendAsync(WA_ACTION_IM_SET_USER_INFO,
                     FormatPath(ActionFormat<15>::Site(), aUserId, static_cast<int>(aSiteId), aUserId,
                                Encoded(aDuty).c_str(), m_LoginUser.m_strToken.c_str()));
}

int CWebBaseImp::GetUserOrg(unsigned long aUserId, unsigned long aSiteId) {
    return SendAsync(WA_ACTION_USER_ORG, FormatPath(ActionFormat<16>::Site(), static_cast<int>(aUserId),
                                                    static_cast<int>(aUserId), static_cast<int>(aSiteId),
                                                    m_LoginUser.m_strToken.c_str()));
}

int CWebBaseImp::GetInvitingServer() {
    // Switches the client back to the CAS server, even after a login moved it to the entry server.
    // Later requests go there too until InitSite is called again.
    int const rv = InitSite(m_CasServer.m_strAddress, 1);
    if (RT_FAILED(rv)) return rv;
    return SendAsync(WA_ACTION_INVITING_SERVER, FormatPath(ActionFormat<11>::Site(), 1));
}

// Each case parses the answer and then informs the sink, on failure too, so the sink has to look
// at the result code where it gets one.
int CWebBaseImp::OnDirectoryAnswer(int aAction, CRtString const& aAnswer) {
    int length = static_cast<int>(aAnswer.size());
    switch (aAction) {
        case WA_ACTION_IM_SERVER_LIST: {
            std::vector<WAServer> servers;
            WAIMServerHandle handler;
            // Through the base reference, name lookup finds WAServerHandle's Parse even if the
            // derived handler declares functions of that name.
            WAServerHandle& reader = handler;
            int const rv = reader.Parse(aAnswer, servers);
            CRtString server, cluster;
            // The first server of type 1 is reported. Without one, as after an answer that yields
            // no servers, both texts stay empty.
            auto const im = std::find_if(servers.begin(), servers.end(), [](WAServer const& s) { return s.m_dwType == 1; });
            if (im != servers.end()) {
                server = im->m_strAddress;
                cluster = im->m_strDomainId;
            }
            if (m_pSink) m_pSink->OnIMServerList(rv, server, cluster);
            return rv;
        }
        case WA_ACTION_IM_ORGANIZATION: {
            // Cleared before parsing, so a failed answer does not leave GetIMUsers with the
            // previous users. The list is filled before the callback, which can therefore fetch
            // it.
            m_IMUsers.clear();
            std::vector<IMOrg> orgs;
            int const rv = IMOrgniztionHandle().Parse(aAnswer, orgs, m_IMUsers);
            if (m_pSink) m_pSink->OnGetIMOrgniztion(rv, aAnswer.c_str(), length);
            return rv;
        }
        case WA_ACTION_IM_USER_INFO: {
            CRtString user;
            // The parsed user is not passed on; parsing supplies the result code, and the sink
            // receives the raw answer.
            int const rv = WAUserOrgHandle().Parse(aAnswer, user);
            if (m_pSink) m_pSink->OnGetIMUserInfo(rv, aAnswer.c_str(), length);
            return rv;
        }
        case WA_ACTION_IM_SET_USER_INFO: {
            int const rv = WAImSetUserInfoHandle().Parse(aAnswer);
            if (m_pSink) m_pSink->OnSetIMUserInfo(rv);
            return rv;
        }
        case WA_ACTION_USER_ORG: {
            CRtString user;
            int const rv = WAUserOrgHandle().Parse(aAnswer, user);
            // This callback has no result code, so the sink has to judge success from the answer
            // text.
            if (m_pSink) m_pSink->OnUserOrg(aAnswer.c_str());
            return rv;
        }
        case WA_ACTION_INVITING_SERVER: {
            CRtString server;
            int const rv = WAInvitingServerInfoHandle().Parse(aAnswer, server);
            if (m_pSink) m_pSink->OnGetInvitingServer(rv, server);
            return rv;
        }
    }
    RT_WARNING_TRACE_THIS("CWebBaseImp::OnHttpResponse, unknown action=" << aAction);
    return RT_ERROR_INVALID_STATE;
}

// The update and service requests.

int CWebBaseImp::ChangePassword(CRtString const& aOldPassword, CRtString const& aNewPassword) {
    int rv = CheckLogined();
    if (RT_FAILED(rv)) return rv;
    CRtString const oldPassword = Encoded(aOldPassword);
    CRtString const newPassword = Encoded(aNewPassword);
    // Tested before the new password is stored, so a request that cannot be sent leaves no pending
    // one behind.
    if (!GetSite()) return RT_ERROR_NOT_INITIALIZED;
    // Held back until the answer: OnUpdateAnswer makes it the current password once the server has
    // accepted it.
    m_strNewPassword = aNewPassword;
    return SendAsync(WA_ACTION_CHANGE_PASSWORD,
                     FormatPath(ActionFormat<3>::Site(), m_SiteInfo.m_nSiteId, m_LoginUser.m_nUserId, oldPassword.c_str(),
                                newPassword.c_str(), m_LoginUser.m_strToken.c_str()));
}

int CWebBaseImp::GetServiceList() {
    int rv = CheckLogined();
    if (RT_FAILED(rv)) return rv;
    // The answer is read with the AES key and cipher buffer, so there is no point in asking when
    // the key check fails.
    rv = CheckKey();
    if (RT_FAILED(rv)) return rv;
    return SendAsync(WA_ACTION_SERVICE_LIST, FormatPath(ActionFormat<4>::Site(), m_SiteInfo.m_nSiteId, m_LoginUser.m_nUserId,
                                                        m_LoginUser.m_strToken.c_str(), m_strLanguage.c_str()));
}

int CWebBaseImp::GetServerList(unsigned int aType) {
    int rv = CheckLogined();
    if (RT_FAILED(rv)) return rv;
    RT_INFO_TRACE_THIS("CWebBaseImp::GetServerList, type=" << aType);
    return SendAsync(WA_ACTION_SERVER_LIST, FormatPath(ActionFormat<5>::Site(), m_SiteInfo.m_nSiteId, m_LoginUser.m_nUserId,
                                                       m_LoginUser.m_strToken.c_str()));
}

int CWebBaseImp::GetVersionUpdate(CRtString const& aProduct, RT_ZQ_OS aOs, RT_ZQ_LANGUAGE aLanguage) {
    int rv = CheckLogined();
    if (RT_FAILED(rv)) return rv;
    RT_INFO_TRACE_THIS("CWebBaseImp::GetVersionUpdate, product=" << aProduct);
    return SendAsync(WA_ACTION_VERSION_UPDATE,
                     FormatPath(ActionFormat<6>::Site(), m_SiteInfo.m_nSiteId, m_LoginUser.m_nUserId,
                                OSTranslate(aOs).c_str(), LanguageTranslate(aLanguage).c_str(),
                                m_LoginUser.m_strToken.c_str()));
}

// Works without a login, but needs an open site and the site id from the site record.
int CWebBaseImp::GetZqUpdateInfo(CRtString const& aSiteUrl, CRtString const& aClientVersion) {
    RT_INFO_TRACE_THIS("CWebBaseImp::GetZqUpdateInfo, site=" << aSiteUrl);
    return SendAsync(WA_ACTION_CLIENT_UPDATE,
                     FormatPath(ActionFormat<7>::Site(), m_SiteInfo.m_nSiteId, aClientVersion.c_str()));
}

// The format is sent as it stands, without FormatPath, so it must hold no conversions.
int CWebBaseImp::GetTerminalUpdateInfo() { return SendAsync(WA_ACTION_TERMINAL_UPDATE, ActionFormat<8>::Site()); }

int CWebBaseImp::OnUpdateAnswer(int aAction, CRtString const& aAnswer) {
    switch (aAction) {
        case WA_ACTION_CHANGE_PASSWORD: {
            int const rv = ChangePasswordHandle().Parse(aAnswer);
            // From here on requests carry the token of the new password. The token and the copy
            // are taken before the pending text is cleared; a refused change leaves the current
            // token and password in use.
            if (RT_SUCCEEDED(rv)) {
                m_LoginUser.m_strToken = Token(m_strNewPassword);
                m_strPassword = m_strNewPassword;
                m_strNewPassword.clear();
            }
            if (m_pSink) m_pSink->OnChangePassword(rv);
            return rv;
        }
        case WA_ACTION_SERVICE_LIST: {
            std::vector<WAService> services;
            // Checked again before the key and cipher buffer are used. On failure the answer is
            // not parsed and the sink gets the error with an empty list.
            int rv = CheckKey();
            if (RT_SUCCEEDED(rv)) {
                rv = WAServiceHandle(m_strPassword, m_LoginUser, m_CasServer)
                         .Parse(aAnswer, CipherBuffer(), CipherLength(), GetAesKey(), services);
            }
            if (m_pSink) m_pSink->OnServiceList(rv, services);
            return rv;
        }
        case WA_ACTION_SERVER_LIST: {
            std::vector<WAServer> servers;
            WAServerHandle handler;
            int const rv = handler.Parse(aAnswer, servers);
            if (m_pSink) m_pSink->OnServerList(rv, servers);
            return rv;
        }
        case WA_ACTION_VERSION_UPDATE: {
            CRtString url;
            int const rv = VersionUpdateHandle().Parse(aAnswer, url);
            if (m_pSink) m_pSink->OnVersionUpdate(rv, url);
            return rv;
        }
        case WA_ACTION_CLIENT_UPDATE: {
            WAZqUpdateInfo info;
            int const rv = WAZQUpdateInfoHandle().Parse(aAnswer, info);
            if (m_pSink) m_pSink->OnZqUpdateInfo(rv, info);
            return rv;
        }
        case WA_ACTION_TERMINAL_UPDATE: {
            WATerminalUpdateInfo info;
            int const rv = WATerminalUpdateInfoHandle().Parse(aAnswer, info);
            if (m_pSink) m_pSink->OnTerminalUpdateInfo(rv, info);
            return rv;
        }
    }
    RT_WARNING_TRACE_THIS("CWebBaseImp::OnHttpResponse, unknown action=" << aAction);
    return RT_ERROR_INVALID_STATE;
}

int CWebBaseImp::GetFileFromUrl(CRtString const& aUrl, CRtString const& aPath, CRtString const& aName) {
    if (aUrl.empty() || aPath.empty()) return RT_ERROR_INVALID_ARG;
    // Without a name, the part after the last slash is used: "a/b/logo.png" gives "logo.png". With
    // no slash, npos + 1 wraps to 0 and the whole text is taken. A URL ending in a slash gives an
    // empty name, which IsFileName refuses.
    CRtString const name = aName.empty() ? CRtString(aUrl.substr(aUrl.rfind('/') + 1)) : aName;
    if (!IsFileName(name)) {
        RT_ERROR_TRACE_THIS("CWebBaseImp::GetFileFromUrl, refused file name");
        return RT_ERROR_INVALID_ARG;
    }
    // Fetched before the file is opened, because "wb" truncates: a failed download leaves an
    // existing file as it was. An empty body counts as a failure.
    CRtString const body = GetUrlFile(aUrl);
    if (body.empty()) return RT_ERROR_FAILURE;
    CRtString dir = aPath;
    if (dir.back() != '/') dir += "/";
    MakeDir(dir);
    FILE* pFile = fopen((dir + name).c_str(), "wb");
    if (!pFile) {
        RT_ERROR_TRACE_THIS("CWebBaseImp::GetFileFromUrl, the file could not be opened");
        return RT_ERROR_FAILURE;
    }
    // Closing flushes buffered data and can fail by itself, so both results count. They are taken
    // in separate statements so that a short write still closes the file.
    bool const written = fwrite(body.data(), 1, body.size(), pFile) == body.size();
    bool const closed = fclose(pFile) == 0;
    return written && closed ? RT_OK : RT_ERROR_FAILURE;
}
