/*
 * Forwards audio calls to the IAudio component through Direct, which holds the wrapper's mutex
 * from reading the component pointer until the operation returns. ClearTargets takes the same
 * mutex, so it cannot clear the pointer in the middle of such a call. OpenAudio uses no lock and
 * touches the component on the main worker thread only.
 */
#include "JNIAudio.h"

#include "RtLog.h"

template <class Call>
int CJNIAudio::Direct(Call aCall) {
    // The guard covers the operation as well as the pointer, so a slow operation holds up the
    // other callers and ClearTargets.
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    IAudio* component = m_pComponent;
    return component ? aCall(*component) : 0;
}

void CJNIAudio::ClearTargets() {
    CRtMutexGuardT<CRtMutexThread> guard(m_Mutex);
    CJNIComponentWrapperT::ClearTargets();
}

int CJNIAudio::OpenAudio(int aOpen, unsigned long aUserId) {
    if (IsMainThread()) {
        IAudio* component = m_pComponent;
        if (!component) return 0;
        RT_INFO_TRACE("CJNIAudio::OpenAudio");
        return component->OpenAudio(aOpen, aUserId);
    }
    // Binds this same method, which then takes the branch above when it runs on the main worker
    // thread.
    return HandOff("CJNIAudio::OpenAudio", Bind::bind(this, &CJNIAudio::OpenAudio, aOpen, aUserId), 1);
}

int CJNIAudio::SetStatus(int aStatus) {
    return Direct([=](IAudio& aAudio) { return aAudio.SetStatus(aStatus); });
}

int CJNIAudio::CreateVoe(JavaVM* aVm, jobject aContext) {
    // A JNI local reference is valid only on the thread that received it, so aContext could not
    // simply be queued for another thread.
    return Direct([=](IAudio& aAudio) { return aAudio.CreateVoe(aVm, aContext); });
}

int CJNIAudio::DestroyVoe() {
    return Direct([](IAudio& aAudio) { return aAudio.DestroyVoe(); });
}

int CJNIAudio::StartSend(int aCodec) {
    return Direct([=](IAudio& aAudio) { return aAudio.StartSend(aCodec); });
}

int CJNIAudio::StopSend() {
    return Direct([](IAudio& aAudio) { return aAudio.StopSend(); });
}

int CJNIAudio::StartReceive() {
    return Direct([](IAudio& aAudio) { return aAudio.StartReceive(); });
}

int CJNIAudio::StopReceive() {
    return Direct([](IAudio& aAudio) { return aAudio.StopReceive(); });
}

int CJNIAudio::SetSpeakerVolume(int aVolume) {
    return Direct([=](IAudio& aAudio) { return aAudio.SetSpeakerVolume(aVolume); });
}

int CJNIAudio::SubscribeLocalPCMData(bool aWanted) {
    return Direct([=](IAudio& aAudio) { return aAudio.SubscribeLocalPCMData(aWanted); });
}

int CJNIAudio::SetSupportH323(bool aSupport, int aPayloadType) {
    return Direct([=](IAudio& aAudio) { return aAudio.SetSupportH323(aSupport, aPayloadType); });
}

int CJNIAudio::SetConfVoipCodec(int aCallResult) {
    return Direct([=](IAudio& aAudio) { return aAudio.SetConfVoipCodec(aCallResult); });
}
