// The readers of the site-level answers: each is made for one answer, reads it into the records it
// is given and keeps nothing afterwards.
#pragma once

#include <vector>

#include "RtString.h"
#include "WebRecords.h"

// Reads the site description. Four of its results belong to the caller and not to WASiteInfo, so
// they are bound at construction and written by Parse.
class WASiteInfoHandler {
public:
    WASiteInfoHandler(CRtString& aSmsUrl, CRtString& aFixMeetingUrl, CRtString& aRepeatMeetingUrl, int& aCanJoinBefore)
        : m_strSmsUrl(aSmsUrl), m_strFixMeetingUrl(aFixMeetingUrl), m_strRepeatMeetingUrl(aRepeatMeetingUrl),
          m_nCanJoinBefore(aCanJoinBefore) {}
    int Parse(CRtString const& aAnswer, WASiteInfo& aInfo, WAServer& aCas, WAServer& aEntry);

private:
    // References, not copies: the caller's variables must outlive the handler, and they change
    // only when Parse accepts the answer.
    CRtString& m_strSmsUrl;
    CRtString& m_strFixMeetingUrl;
    CRtString& m_strRepeatMeetingUrl;
    int& m_nCanJoinBefore;
};

class WAUserInfoHandle {
public:
    // aCodeFlag: 1 when the success element carries code "003".
    int Parse(CRtString const& aAnswer, WAUserInfo& aUser, int& aCodeFlag);
};

class ChangePasswordHandle {
public:
    // Gives 0, WA_ERROR_INVALID_XML for unreadable text or WA_ERROR_REFUSED.
    int Parse(CRtString const& aAnswer);
};

// Needs the login results as well as the answer, because it builds the login link of each ordinary
// service from password, names and CAS address.
class WAServiceHandle {
public:
    WAServiceHandle(CRtString const& aPassword, WAUserInfo const& aUser, WAServer const& aCas)
        : m_strPassword(aPassword), m_User(aUser), m_Cas(aCas) {}
    int Parse(CRtString const& aAnswer, unsigned char*& aBuffer, unsigned& aSize, CRtString const& aKey,
              std::vector<WAService>& aServices);

private:
    // Copies, so the handler does not depend on the caller's login records staying alive or
    // unchanged.
    CRtString m_strPassword;
    WAUserInfo m_User;
    WAServer m_Cas;
};

// Parse is virtual so that the IM answer, nested one level deeper, can be read through the same
// interface.
class WAServerHandle {
public:
    virtual ~WAServerHandle() = default;
    virtual int Parse(CRtString const& aAnswer, std::vector<WAServer>& aServers);
    // "serverType" codes as type bits; 0 for an unknown code.
    static unsigned ServerType(CRtString const& aCode);
};

class WAIMServerHandle : public WAServerHandle {
public:
    int Parse(CRtString const& aAnswer, std::vector<WAServer>& aServers) override;
};

class VersionUpdateHandle {
public:
    // A refusal gives 0 with an empty aUpdateUrl.
    int Parse(CRtString const& aAnswer, CRtString& aUpdateUrl);
};

class WAZQUpdateInfoHandle {
public:
    int Parse(CRtString const& aAnswer, WAZqUpdateInfo& aInfo);
};

class WATerminalUpdateInfoHandle {
public:
    int Parse(CRtString const& aAnswer, WATerminalUpdateInfo& aInfo);
};

class WAInvitingServerInfoHandle {
public:
    int Parse(CRtString const& aAnswer, CRtString& aServer);
};

class IMOrgniztionHandle {
public:
    // Returns the answer's own code, with the lists filled as far as the answer holds them.
    int Parse(CRtString const& aAnswer, std::vector<IMOrg>& aOrgs, std::vector<IMUser>& aUsers);
};

class WAUserOrgHandle {
public:
    int Parse(CRtString const& aAnswer, CRtString& aUser);
};

class WAImGetUserInfoHandle {
public:
    // aUserId and aDuty are written only when the answer is accepted and has a user element, so
    // set them beforehand.
    int Parse(CRtString const& aAnswer, int& aUserId, CRtString& aDuty);
};

class WAImSetUserInfoHandle {
public:
    int Parse(CRtString const& aAnswer);
};
