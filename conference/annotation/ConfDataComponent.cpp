/*
 * Passes each roster call on to the CConfData it owns and adds no logic, so results and pointer
 * lifetimes are those of that object. Creation and destruction go through the shared component
 * helpers.
 */
#include "ConfDataComponent.h"

#include "ConfData.h"

// The store is made with the component, so the forwarding methods need no null test.
IConfDataComponent::IConfDataComponent() : m_pImpl(new CConfData) {}

// Defaulted here rather than in the header, because unique_ptr can delete CConfData only where its
// full definition is visible.
IConfDataComponent::~IConfDataComponent() = default;

int IConfDataComponent::CreateInstance(IConfDataComponent** aOut) { return NewComponent(aOut); }

int IConfDataComponent::DestoryInstance(IConfDataComponent** aComponent) { return DeleteComponent(aComponent); }

void IConfDataComponent::ClearAllRosterInfo() { m_pImpl->ClearAllRosterInfo(); }

int IConfDataComponent::GetRosterInfo(unsigned long aId, COrvoRosterInfo& aOut, bool aByNode) {
    return m_pImpl->GetRosterInfo(aId, aOut, aByNode);
}

void IConfDataComponent::UpdateCOrvoRosterInfo(COrvoRosterInfo const& aEntry, UpdateRosterInfoType aAction) {
    m_pImpl->UpdateCOrvoRosterInfo(aEntry, aAction);
}

char const* IConfDataComponent::GetUserInfoXml() { return m_pImpl->GetUserInfoXml(); }

int IConfDataComponent::GetHostInfo(COrvoRosterInfo& aOut) { return m_pImpl->GetHostInfo(aOut); }

int IConfDataComponent::HaveH323() { return m_pImpl->HaveH323(); }

bool IConfDataComponent::GetCloudRecordRosterInfo(COrvoRosterInfo& aOut) {
    return m_pImpl->GetCloudRecordRosterInfo(aOut);
}

bool IConfDataComponent::GetGGWRosterInfo(COrvoRosterInfo& aOut) { return m_pImpl->GetGGWRosterInfo(aOut); }
