/*
 * Owns one conference component container and passes the bridge's calls through to it. Create
 * makes the container and the destructor gives it back. Components are reached through the
 * container's component set, which is fetched again on each call, so sinks are handed over only to
 * components present at that moment.
 */
#include "JniContainerHost.h"

#include "ConfClientComponent.h"
#include "ConfControllerComponent.h"
#include "IASComponent.h"
#include "IAudioComponent.h"
#include "IChatComponent.h"
#include "IDSComponent.h"
#include "IFTComponent.h"
#include "IVideoComponent.h"

IJniComponentHost* CJniContainerHost::Create() {
    IConfControllerComponent* container = nullptr;
    // Both a nonzero result and a null pointer count as failure, so the other methods can use
    // m_pContainer without a check.
    if (IConfControllerComponent::CreateInstance(&container) != 0 || !container) return nullptr;
    return new CJniContainerHost(container);
}

CJniContainerHost::~CJniContainerHost() {
    IConfControllerComponent::DestoryInstance(&m_pContainer);
}

int CJniContainerHost::ConfInit(char* aData, int aLength) {
    int result = m_pContainer->ConfInit(aData, aLength);
    // The sink is cleared whatever ConfInit returned, and the caller still gets that result.
    m_pContainer->SetSink(nullptr);
    return result;
}

int CJniContainerHost::ConfExit(char* aData, int aLength) {
    return m_pContainer->ConfExit(aData, aLength);
}

CJniComponentSet CJniContainerHost::GetComponentSet() {
    CJniComponentSet out;
    tagComponentSet const* set = m_pContainer->GetComponentSet();
    if (!set) return out;
    out.pConfClient = set->ConfClient;
    out.pChat = set->Chat;
    out.pVideo = set->Video;
    out.pAudio = set->Audio;
    out.pDs = set->DS;
    out.pAs = set->AS;
    out.pFt = set->FT;
    out.pImClient = set->IMClient;
    return out;
}

void CJniContainerHost::SetConfClientSink(IConfClientSink* aSink) {
    tagComponentSet const* set = m_pContainer->GetComponentSet();
    if (set && set->ConfClient) set->ConfClient->SetSink(aSink);
}

void CJniContainerHost::SetMeetingSinks(CJniMeetingSinks const& aSinks) {
    // With no set yet the sinks are dropped, not kept for later, so this has to be called again
    // once the components exist.
    tagComponentSet const* set = m_pContainer->GetComponentSet();
    if (!set) return;
    if (set->Chat) set->Chat->SetSink(aSinks.pChat);
    if (set->AS) set->AS->SetSink(aSinks.pAs);
    if (set->DS) set->DS->SetSink(aSinks.pDs);
    if (set->Audio) set->Audio->SetSink(aSinks.pAudio);
    if (set->Video) set->Video->SetSink(aSinks.pVideo);
    if (set->FT) set->FT->SetSink(aSinks.pFt);
}
