#include "ConfClientComponent.h"

#include "ConfClient.h"
#include "RtLog.h"

IConfClientComponent::IConfClientComponent() : m_pImpl(new CConfClient) {}

IConfClientComponent::~IConfClientComponent() { DestroyComponent(); }

int IConfClientComponent::CreateInstance(IConfClientComponent** aOut) { return NewComponent(aOut); }

int IConfClientComponent::DestoryInstance(IConfClientComponent** aComponent) {
    if (aComponent && *aComponent) (*aComponent)->DestroyComponent();
    return DeleteComponent(aComponent);
}

void IConfClientComponent::DestroyComponent() {
    delete m_pImpl;
    m_pImpl = nullptr;
}

int IConfClientComponent::JoinConference(char const* aXml, int aLength) {
    return m_pImpl ? m_pImpl->JoinConference(aXml, aLength) : 0;
}

int IConfClientComponent::LeaveConference(int aMode) { return m_pImpl ? m_pImpl->LeaveConference(aMode) : 0; }

int IConfClientComponent::GetSelfID(unsigned int* aNodeId) { return m_pImpl ? m_pImpl->GetSelfID(aNodeId) : 0; }

int IConfClientComponent::CloseConference() { return m_pImpl ? m_pImpl->CloseConference() : 0; }

int IConfClientComponent::IsSupportSvc() { return m_pImpl ? m_pImpl->IsSupportSvc() : 0; }

int IConfClientComponent::IsSupportCloudRecord() { return m_pImpl ? m_pImpl->IsSupportCloudRecord() : 0; }

int IConfClientComponent::SetMeetingBox() { return m_pImpl ? m_pImpl->SetMeetingBox() : 0; }

int IConfClientComponent::SetMixVideo() { return m_pImpl ? m_pImpl->SetMixVideo() : 0; }

void IConfClientComponent::SetSink(IConfClientSink* aSink) {
    RT_INFO_TRACE("IConfClientComponent::SetSink:" << (void*)aSink);
    if (m_pImpl) m_pImpl->SetSink(aSink);
}

IConfClientSink* IConfClientComponent::GetSink() { return m_pImpl ? m_pImpl->GetSink() : nullptr; }

void IConfClientComponent::SetComponents(tagComponetNode** aList, int aCount) {
    if (m_pImpl) m_pImpl->SetComponents(aList, aCount);
}

void IConfClientComponent::SetConfdata(IConfData* aConfData) {
    if (m_pImpl) m_pImpl->SetConfdata(aConfData);
}
