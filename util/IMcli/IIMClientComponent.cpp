/*
 * Stands between the component container and CIMClient, which does the work: each IM operation is
 * passed on unchanged and its result handed back. The implementation is made in the constructor
 * and lives until DestroyComponent. From then on, or if it could not be allocated, operations
 * answer RT_ERROR_NOT_INITIALIZED and the sink calls do nothing or return null.
 */
#include "IIMClientComponent.h"

#include <new>

#include "IMClient.h"
#include "RtLog.h"

int IIMClientComponent::CreateInstance(IIMClientComponent** aOut) {
    return NewComponent(aOut);
}

int IIMClientComponent::DestoryInstance(IIMClientComponent** aComponent) {
    return DeleteComponent(aComponent);
}

// The nothrow form leaves m_pImpl null when memory runs out, which is why every use tests it
// first.
IIMClientComponent::IIMClientComponent() : m_pImpl(new (std::nothrow) CIMClient) {}

IIMClientComponent::~IIMClientComponent() {
    DestroyComponent();
}

int IIMClientComponent::GetSelfID(unsigned int* aOut) {
    return m_pImpl ? m_pImpl->GetSelfID(aOut) : RT_ERROR_NOT_INITIALIZED;
}

int IIMClientComponent::LoginIM_(char const* aClusterId, int aServerCount, char const* aServers,
                                 char const* aUserName, char const* aSiteName, unsigned long aUserId,
                                 unsigned long aSiteId, char const* aSecondText, char const* aThirdText,
                                 bool aSingleServer, int aPingType) {
    if (!m_pImpl) return RT_ERROR_NOT_INITIALIZED;
    return m_pImpl->LoginIM_(aClusterId, aServerCount, aServers, aUserName, aSiteName, aUserId, aSiteId,
                             aSecondText, aThirdText, aSingleServer, aPingType);
}

int IIMClientComponent::Logoff() {
    return m_pImpl ? m_pImpl->Logoff() : RT_ERROR_NOT_INITIALIZED;
}

int IIMClientComponent::SetPresence(int aPresence) {
    return m_pImpl ? m_pImpl->SetPresence(aPresence) : RT_ERROR_NOT_INITIALIZED;
}

int IIMClientComponent::SendIMChat(unsigned long aUserId, char const* aData, int aLength) {
    return m_pImpl ? m_pImpl->SendIMChat(aUserId, aData, aLength) : RT_ERROR_NOT_INITIALIZED;
}

int IIMClientComponent::SubscribeUserStatus(std::vector<im_User> aUsers) {
    return m_pImpl ? m_pImpl->SubscribeUserStatus(std::move(aUsers)) : RT_ERROR_NOT_INITIALIZED;
}

// May run twice, once by an explicit call and again from the destructor; the cleared pointer makes
// the second run harmless.
void IIMClientComponent::DestroyComponent() {
    delete m_pImpl;
    m_pImpl = nullptr;
}

void IIMClientComponent::SetComponents(tagComponetNode**, int) {}

void IIMClientComponent::SetSink(IIMClientSink* aSink) {
    RT_INFO_TRACE_THIS("IIMClientComponent::SetSink:" << (void*)aSink);
    // Without an implementation the sink is not remembered anywhere.
    if (m_pImpl) m_pImpl->SetSink(aSink);
}

IIMClientSink* IIMClientComponent::GetSink() {
    return m_pImpl ? m_pImpl->GetSink() : nullptr;
}
