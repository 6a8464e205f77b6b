/*
 * Hands each audio event to a Java method found by name and signature. Events of plain values go
 * through Deliver, which traces and then calls; local sound needs a Java array, so it builds one
 * inside CallJava.
 */
#include "JniAudioSink.h"

#include "JniNewArray.h"
#include "JniJavaValues.h"
#include "RtLog.h"

// The argument types must match the signature text, which the compiler can't check; hence the
// JniFlag and JniWord conversions in the callers.
template <class... Args>
void JniAudioSink::Deliver(char const* aLine, char const* aName, char const* aSignature, Args... aArgs) {
    RT_INFO_TRACE(aLine << " m_sink:" << (void const*)m_jObject);
    CallVoid(aName, aSignature, aArgs...);
}

void JniAudioSink::OnOpenAudioConfirm(bool aOpen) {
    Deliver("JniAudioSink::OnOpenAudioConfirm , methodID:", "onOpenAudioConfirm", "(Z)V", JniFlag(aOpen));
}

void JniAudioSink::OnUpdateDeviceStatus(unsigned long aUserId, bool aFlag, bool aMicOpen) {
    // The id is an unsigned long but the signature names a Java int, so JniWord converts it.
    Deliver("JniAudioSink::OnUpdateDeviceStatus , methodID:", "onUpdateDeviceStatus", "(IZZ)V", JniWord(aUserId),
            JniFlag(aFlag), JniFlag(aMicOpen));
}

void JniAudioSink::OnConferenceSupportH323(bool aSupport, int aCodec) {
    Deliver("JniAudioSink::OnConferenceSupportH323 , methodID:", "onConferenceSupportH323", "(ZI)V", JniFlag(aSupport),
            aCodec);
}

void JniAudioSink::OnInviteH323Response(int aResult) {
    Deliver("JniAudioSink::OnInviteH323Response , methodID:", "onInviteH323Response", "(I)V", aResult);
}

void JniAudioSink::OnSyncVoipCodec(int aCodec) {
    Deliver("JniAudioSink::OnSyncVoipCodec , methodID:", "onSyncVoipCodec", "(I)V", aCodec);
}

void JniAudioSink::OnAudioParamChanged(int aParam, short aFirst, short aSecond, short aThird) {
    // The three shorts are widened because the signature asks for ints throughout.
    Deliver("JniAudioSink::OnAudioParamChanged , methodID:", "onAudioParamChanged", "(IIII)V", aParam,
            static_cast<jint>(aFirst), static_cast<jint>(aSecond), static_cast<jint>(aThird));
}

void JniAudioSink::OnMaxVoice(unsigned long aUserId) {
    Deliver("JniAudioSink::OnMaxVoice , methodID:", "onMaxVoice", "(I)V", JniWord(aUserId));
}

void JniAudioSink::OnActiveSpeaker(unsigned long aUserId, bool aActive, bool aFlag) {
    Deliver("JniAudioSink::onActiveSpeaker , methodID:", "onActiveSpeaker", "(IZZ)V", JniWord(aUserId), JniFlag(aActive),
            JniFlag(aFlag));
}

void JniAudioSink::OnLocalPcmData(unsigned char* aData, int aLength) {
    RT_INFO_TRACE("JniAudioSink::OnLocalPcmData , methodID:" << " m_sink:" << (void const*)m_jObject);
    CallJava("onLocalPcmData", "([BI)V", [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        jbyteArray array = JniNewByteArray(aEnv, aData, aLength);
        // Without an array the chunk is dropped and Java is not called.
        if (!array) return;
        // The length comes from the array itself, so the two arguments always agree.
        aEnv->CallVoidMethod(aObject, aMethod, array, aEnv->GetArrayLength(array));
        // Sound keeps arriving on a native thread, where no return to Java frees local references;
        // they would pile up without this.
        aEnv->DeleteLocalRef(array);
    });
}
