/*
 * Forwards chat calls to the one CChat created with the component and returns its results
 * unchanged, so the checks and the state are found there.
 */
#include "IChatComponent.h"

#include "Chat.h"

IChatComponent::IChatComponent() : m_pChat(new CChat) {}

// Defined here, where CChat is a complete type, as unique_ptr needs for deleting it; the header
// just declares the class.
IChatComponent::~IChatComponent() = default;

int IChatComponent::SendData(unsigned int aNodeId, char const* aSender, int aSenderLength,
                             char const* aMessage, int aMessageLength, bool aToAll) {
    return m_pChat->SendData(aNodeId, aSender, aSenderLength, aMessage, aMessageLength, aToAll);
}

int IChatComponent::SendChatPermission(int aPermission) {
    return m_pChat->SendChatPermission(aPermission);
}

int IChatComponent::Attach(ISessionClient* aSession) {
    return m_pChat->Attach(aSession);
}

int IChatComponent::Detach(int aReason) {
    return m_pChat->Detach(aReason);
}

int IChatComponent::BeginRecord(bool aBegin) {
    return m_pChat->BeginRecord(aBegin);
}

void IChatComponent::SetSink(IChatSink* aSink) {
    m_pChat->SetSink(aSink);
}

int IChatComponent::SetConfData(IConfData* aConfData) {
    m_pChat->SetConfData(aConfData);
    return 0;
}
