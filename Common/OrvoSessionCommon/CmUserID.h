// CCmUserID: a user's identity across the site (site id, then user id); keys presence maps and
// conference objects.
#pragma once

#include "RtByteStream.h"

class CCmUserID {
public:
    CCmUserID() : m_siteId(0), m_userId(0) {}
    CCmUserID(unsigned aSiteId, unsigned aUserId) : m_siteId(aSiteId), m_userId(aUserId) {}

    unsigned GetSiteId() const { return m_siteId; }
    unsigned GetUserId() const { return m_userId; }
    void SetSiteId(unsigned aSiteId) { m_siteId = aSiteId; }
    void SetUserId(unsigned aUserId) { m_userId = aUserId; }

    bool operator==(CCmUserID const& aOther) const {
        return m_siteId == aOther.m_siteId && m_userId == aOther.m_userId;
    }
    bool operator!=(CCmUserID const& aOther) const { return !(*this == aOther); }
    // Site first, then user, both unsigned.
    bool operator<(CCmUserID const& aOther) const {
        return m_siteId != aOther.m_siteId ? m_siteId < aOther.m_siteId : m_userId < aOther.m_userId;
    }

private:
    unsigned m_siteId;
    unsigned m_userId;
};

// Two u32 in member order: site id, then user id.
inline CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, CCmUserID const& aUser) {
    return aStream << aUser.GetSiteId() << aUser.GetUserId();
}

// A failed read leaves the identity as it was.
inline CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, CCmUserID& aUser) {
    unsigned siteId = aUser.GetSiteId();
    unsigned userId = aUser.GetUserId();
    aStream >> siteId >> userId;
    if (aStream.IsGood()) aUser = CCmUserID(siteId, userId);
    return aStream;
}
