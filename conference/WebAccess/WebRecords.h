// Records that the site's answers fill: site information, the logged-in user, servers, services,
// IM organisation nodes and users, and update information.
#pragma once

#include "RtString.h"

// The three names of a user: site name, user name and a third that no answer fills.
class CCmUserName {
public:
    // Copies string by string, so a string added to this class needs its own line here; without it
    // the target would keep its old value after the call.
    void AssignValue(CCmUserName const& aOther) {
        m_strSiteName = aOther.m_strSiteName;
        m_strUserName = aOther.m_strUserName;
        m_strThirdName = aOther.m_strThirdName;
    }

    CRtString m_strSiteName;
    CRtString m_strUserName;
    CRtString m_strThirdName;
};

// The int members have initialisers because a plain local of this struct would otherwise hold
// indeterminate numbers in those an answer leaves out.
struct WASiteInfo {
    CRtString m_strSiteName;
    CRtString m_strSiteLogo;
    CRtString m_strClientName;
    CRtString m_strClientLogo;
    CRtString m_strUpdateUrl;
    CRtString m_strLatestVersion;
    CRtString m_strSpare1;
    int m_nUpdatable = 0;
    int m_nSingleServer = 0;
    CRtString m_strExtendData;
    CRtString m_strTopServerName;
    int m_nFileSizeLimit = 0;
    int m_nFileRate = 0;
    int m_nSiteId = 0;
    int m_nSpare1 = 0;
    CRtString m_strSpare2;
    int m_nSpare2 = 0;
};

// The names are held by value, so copying this record copies them too.
struct WAUserInfo {
    int m_nSiteId = 0;
    int m_nUserId = 0;
    CCmUserName m_Names;
    CRtString m_strEmail;
    CRtString m_strToken;
    CRtString m_strSpare;
    int m_nHost = 0;
    int m_nMonitor = 0;
};

// Two separate bits, 29 and 30, so one unsigned can carry either or both, and each can be tested
// with a mask.
enum {
    WA_SERVER_TYPE_CAS = 0x20000000,
    WA_SERVER_TYPE_ENTRY = 0x40000000,
};

// A new record has type 0, which contains neither of the type bits above.
struct WAServer {
    unsigned m_dwType = 0;
    CRtString m_strAddress;
    CRtString m_strDomainId;
};

struct WAService {
    int m_nKind = 0;
    CRtString m_strServiceId;
    CRtString m_strServiceName;
    CRtString m_strDisplayName;
    CRtString m_strServiceUrl;
    CRtString m_strServiceLogo;
    CRtString m_strDescription;
};

// The parent is given as an id string, not a pointer, so building the tree takes a lookup by id.
// The sequence is a string as well: compared as text, "10" comes before "9".
struct IMOrg {
    CRtString m_strOrgId;
    CRtString m_strOrgCode;
    CRtString m_strOrgName;
    CRtString m_strParentId;
    CRtString m_strSequence;
};

struct IMUser {
    CRtString m_strUserId;
    CRtString m_strUserName;
    CRtString m_strRealName;
    CRtString m_strNickName;
    CRtString m_strEmail;
    CRtString m_strLevel;
    CRtString m_strPhone;
    CRtString m_strExtension;
};

// The updatable mark is a string here, while WASiteInfo keeps its own as an int, so the two cannot
// be tested the same way.
struct WAZqUpdateInfo {
    int m_nSpare = 0;
    CRtString m_strUpdatable;
    CRtString m_strLatestVersion;
    CRtString m_strUpdateUrl;
    CRtString m_strSpare;
};

struct WATerminalUpdateInfo {
    CRtString m_strUpdateUrl;
    CRtString m_strLatestVersion;
};
