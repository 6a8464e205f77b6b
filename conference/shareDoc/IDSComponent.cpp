/*
 * Forwards the component's calls to the CDs object it creates and owns, returning that object's
 * results; without one they answer -1.
 */
#include "IDSComponent.h"

#include <new>

#include "Ds.h"

namespace {
// What every call answers when the component could not be made.
const int kNoComponent = -1;
}  // namespace

// A failed allocation leaves a null pointer instead of throwing, which is why the methods test it.
IDSComponent::IDSComponent() : m_pDs(new (std::nothrow) CDs) {}

IDSComponent::~IDSComponent() { delete m_pDs; }

int IDSComponent::Attach(ISessionClient* aSession) { return m_pDs ? m_pDs->Attach(aSession) : kNoComponent; }

int IDSComponent::Detach(int aReason) { return m_pDs ? m_pDs->Detach(aReason) : kNoComponent; }

int IDSComponent::SetUserInfo(COrvoRosterInfo const& aInfo) {
    return m_pDs ? m_pDs->SetUserInfo(aInfo) : kNoComponent;
}

int IDSComponent::SetSink(IDsSink* aSink) { return m_pDs ? m_pDs->SetSink(aSink) : kNoComponent; }

// The pointer passes through untyped; its type is not checked here.
int IDSComponent::SendCommend(void* aCommand) { return m_pDs ? m_pDs->SendCommend(aCommand) : kNoComponent; }

int IDSComponent::SetConfData(IConfData* aConfData) { return m_pDs ? m_pDs->SetConfData(aConfData) : kNoComponent; }
