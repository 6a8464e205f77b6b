// CConfData: the roster-data store: the meeting's roster entries in the order they were added, and
// the last user-list XML written from them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IConfData.h"

class TiXmlElement;

class CConfData : public IConfData {
public:
    // Bytes of a name in the user-list XML.
    enum { MAX_XML_NAME_BYTES = 255 };

    void ClearAllRosterInfo() override;
    int GetRosterInfo(unsigned long aId, COrvoRosterInfo& aOut, bool aByNode) override;
    void UpdateCOrvoRosterInfo(COrvoRosterInfo const& aEntry, UpdateRosterInfoType aAction) override;
    char const* GetUserInfoXml() override;
    int GetHostInfo(COrvoRosterInfo& aOut) override;
    int HaveH323() override;
    bool GetCloudRecordRosterInfo(COrvoRosterInfo& aOut) override;
    bool GetGGWRosterInfo(COrvoRosterInfo& aOut) override;

    int FindCOrvoRosterInfoIndex(COrvoSID const& aId, bool aByNode) const;

private:
    static void UserInfo2XMLNode(COrvoRosterInfo const& aEntry, TiXmlElement& aParent);
    // The last entry having any of aRoleBits, copied to aOut.
    bool FindLastWithRole(unsigned aRoleBits, COrvoRosterInfo& aOut) const;

    std::vector<std::unique_ptr<COrvoRosterInfo>> m_VectorRosterList;
    std::string m_userInfoXml;
};
