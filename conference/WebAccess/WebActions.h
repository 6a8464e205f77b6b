// The request vocabulary of the site-level client: action numbers, their printf templates (box and
// site forms, ActionFormat<N>) and the answer-file names.
#pragma once

// Each number here needs a WA_ACTION_FORMAT entry below with the same value, since the entries
// repeat the numbers as literals. 9 and 10 are not assigned, so ActionFormat<9> is an incomplete
// type and its use does not compile.
enum {
    WA_ACTION_SITE_INFO = 1,
    WA_ACTION_LOGIN = 2,
    WA_ACTION_CHANGE_PASSWORD = 3,
    WA_ACTION_SERVICE_LIST = 4,
    WA_ACTION_SERVER_LIST = 5,
    WA_ACTION_VERSION_UPDATE = 6,
    WA_ACTION_CLIENT_UPDATE = 7,
    WA_ACTION_TERMINAL_UPDATE = 8,
    WA_ACTION_INVITING_SERVER = 11,
    WA_ACTION_IM_SERVER_LIST = 12,
    WA_ACTION_IM_ORGANIZATION = 13,
    WA_ACTION_IM_USER_INFO = 14,
    WA_ACTION_IM_SET_USER_INFO = 15,
    WA_ACTION_USER_ORG = 16,
};

// The templates from here on are filled printf-style: the arguments must match in order and type,
// and %s inserts text as it stands, so a value containing "&" or a space has to be URL-encoded
// first. Each template has a "?", which lets Request append its "&rtCallID=" part.
#define Web_Format_GetSiteInfo_BOX "meeting/remoteServlet?funcName=getSiteInfo&clientVersion=%s"
// Starts with the query, so it addresses the object prefix itself: prefix "app/" gives
// "app/?from=ZQ&clientVersion=...".
#define Web_Format_GetSiteInfo_SAAS "?from=ZQ&clientVersion=%s"
#define Web_Format_Login "cas/auth2?site=%s&userName=%s&password=%s&service=ZQ&client=zq"
#define Web_Format_ChangePassword \
    "remoteServlet?funcName=changePass&siteId=%d&userId=%d&oldPass=%s&newPass=%s&token=%s"
#define Web_Format_GetServiceList "remoteServlet?funcName=getServiceList&siteId=%d&userId=%d&token=%s&i18n=%s"
#define Web_Format_GetServerList "remoteServlet?funcName=getServerList&siteId=%d&userId=%d&token=%s"
#define Web_Format_GetVersionUpdate \
    "remoteServlet?funcName=getZQUpdate&siteId=%d&userId=%d&os=%s&language=%s&token=%s"
#define Web_Format_GetZqUpdateInfo "remoteServlet?funcName=getZQUpdate&siteId=%d&clientVersion=%s"
#define Web_Format_GetTerminalUpdate "remoteServlet?funcName=getZqTerminalUpdate"
#define Web_Format_GetInvitingServer "meeting/remoteServlet?funcName=getInvitingServer&siteId=%d"
// Here userId comes before siteId, the reverse of the getServerList template; both are %d, so a
// swap goes unnoticed by the compiler.
#define Web_Format_IM_GetIMOrgnization "remoteServlet?funcName=getSiteOrgnization&userId=%d&siteId=%d&parentNodeId=%s"
// The retrievedUserId parameter makes CWebAccessBase::Request use the "im20/" prefix. Renaming it
// would send the request under the normal object prefix.
#define Web_Format_IM_GetIMUserInfo \
    "remoteServlet?funcName=getUserInfo&userId=%d&siteId=%d&retrievedUserId=%d&token=%s"
#define Web_Format_IM_SetIMUserInfo \
    "remoteServlet?funcName=updateUserInfo&userId=%d&siteId=%d&retrievedUserId=%d&duty=%s&token=%s"
// The integers run userId, retrievedUserId, siteId, while the two templates above end with
// retrievedUserId.
#define Web_Format_GetUserOrg "remoteServlet?funcName=getUserInfo&userId=%d&retrievedUserId=%d&siteId=%d&token=%s&rtCallID="

// Action N's two templates; only action 1 has a box form.
template <int N>
struct ActionFormat;

#define WA_ACTION_FORMAT(n, box, site, file)                   \
    template <>                                                \
    struct ActionFormat<n> {                                   \
        static char const* Box() { return box; }               \
        static char const* Site() { return site; }             \
        static char const* File() { return file; }             \
    }

WA_ACTION_FORMAT(1, Web_Format_GetSiteInfo_BOX, Web_Format_GetSiteInfo_SAAS, "siteInfo.xml");
WA_ACTION_FORMAT(2, "", Web_Format_Login, "wauserInfo.xml");
WA_ACTION_FORMAT(3, "", Web_Format_ChangePassword, "changePassword.xml");
WA_ACTION_FORMAT(4, "", Web_Format_GetServiceList, "serviceList.xml");
WA_ACTION_FORMAT(5, "", Web_Format_GetServerList, "serverList.xml");
WA_ACTION_FORMAT(6, "", Web_Format_GetVersionUpdate, "versionUpdate.xml");
WA_ACTION_FORMAT(7, "", Web_Format_GetZqUpdateInfo, "GetZqUpdateInfo.xml");
WA_ACTION_FORMAT(8, "", Web_Format_GetTerminalUpdate, "GetZqUpdateInfo.xml");
WA_ACTION_FORMAT(11, "", Web_Format_GetInvitingServer, "GetInvitingServer.xml");
// Shares its template with action 5; the two answers are read by different handlers because their
// service lists are nested differently.
WA_ACTION_FORMAT(12, "", Web_Format_GetServerList, "");
WA_ACTION_FORMAT(13, "", Web_Format_IM_GetIMOrgnization, "");
WA_ACTION_FORMAT(14, "", Web_Format_IM_GetIMUserInfo, "");
WA_ACTION_FORMAT(15, "", Web_Format_IM_SetIMUserInfo, "");
WA_ACTION_FORMAT(16, "", Web_Format_GetUserOrg, "");

#undef WA_ACTION_FORMAT

// Declared without a body, so an N without a specialization fails at link time rather than picking
// a default.
template <int N>
char const* RequestBuilderAction(int aBox);

// A full specialization is an ordinary function, so inline is needed for a header included by
// several sources. Any non-zero aBox selects the box form.
template <>
inline char const* RequestBuilderAction<1>(int aBox) {
    return aBox ? ActionFormat<1>::Box() : ActionFormat<1>::Site();
}
