// IConfDataComponent: the roster-data component (type 14), a facade over one CConfData that the
// container creates first and hands to the other components.
#pragma once

#include <memory>

#include "ComponentBase.h"
#include "IConfData.h"

class CConfData;

class IConfDataComponent : public IConfData, public IComponentBase {
public:
    IConfDataComponent();

    static int CreateInstance(IConfDataComponent** aOut);
    static int DestoryInstance(IConfDataComponent** aComponent);

    void ClearAllRosterInfo() override;
    int GetRosterInfo(unsigned long aId, COrvoRosterInfo& aOut, bool aByNode) override;
    void UpdateCOrvoRosterInfo(COrvoRosterInfo const& aEntry, UpdateRosterInfoType aAction) override;
    char const* GetUserInfoXml() override;
    int GetHostInfo(COrvoRosterInfo& aOut) override;
    int HaveH323() override;
    bool GetCloudRecordRosterInfo(COrvoRosterInfo& aOut) override;
    bool GetGGWRosterInfo(COrvoRosterInfo& aOut) override;
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_CONFDATA; }

    ~IConfDataComponent() override;

private:
    std::unique_ptr<CConfData> m_pImpl;
};
