/*
 * Calls on the facade are passed straight to the CConfController it holds, so users of its header
 * need not see the container's class.
 */
#include "ConfControllerComponent.h"

#include "ComponentBase.h"
#include "ConfController.h"
#include "RtLog.h"

IConfControllerComponent::IConfControllerComponent() : m_pImpl(new CConfController) {}

// Defaulted here because unique_ptr needs the complete CConfController to delete it, and the
// header only declares that class.
IConfControllerComponent::~IConfControllerComponent() = default;

int IConfControllerComponent::CreateInstance(IConfControllerComponent** aOut) {
    RT_INFO_TRACE("Create ConfControllerComponent");
    return NewComponent(aOut);
}

int IConfControllerComponent::DestoryInstance(IConfControllerComponent** aComponent) {
    return DeleteComponent(aComponent);
}

int IConfControllerComponent::ConfInit(char* aParam, int aLength) {
    RT_INFO_TRACE("IConfControllerComponent::ConfInit start");
    return m_pImpl->ConfInit(aParam, aLength);
}

int IConfControllerComponent::ConfExit(char* aParam, int aLength) { return m_pImpl->ConfExit(aParam, aLength); }

void IConfControllerComponent::SetSink(IConfControllerSink* aSink) { m_pImpl->SetSink(aSink); }

tagComponentSet* IConfControllerComponent::GetComponentSet() { return m_pImpl->GetComponentSet(); }
