// Natives of the Java class AudioJni: the voice engine, sending and receiving, and the microphone
// requests of the meeting.
#include <jni.h>

#include "JNIAudio.h"
#include "JniConfController.h"
#include "JniEntry.h"
#include "RtLog.h"

// Joins the export prefix of the Java class to a native's name, so AUDIO_NATIVE(openAudio) becomes
// the symbol the JVM looks up. AUDIO_EXPORT is the same prefix as text for trace lines; both must
// change together with the Java package or class.
#define AUDIO_NATIVE(name) Java_com_vedezadodu_conference_audio_jni_AudioJni_##name
#define AUDIO_EXPORT "Java_com_vedezadodu_conference_audio_jni_AudioJni_"

namespace {

// Every native's result without the wrapper or the component.
jint const kRefused = -1;

// The wrapper while both it and the component are there, else null.
CJNIAudio* Audio() {
    // Looked up anew on each call, so no native holds a wrapper pointer from an earlier one.
    CJNIAudio* wrapper = JniConfController::getInstance()->GetAudioWrapper();
    return wrapper && wrapper->HasComponent() ? wrapper : nullptr;
}

// The line is traced before the lookup, so a refused call still shows in the log. aCall gets a
// reference that is never null and must return something that converts to jint.
template <class Call>
jint WithAudio(char const* aLine, Call aCall) {
    RT_INFO_TRACE(aLine);
    CJNIAudio* audio = Audio();
    return audio ? aCall(*audio) : kRefused;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL AUDIO_NATIVE(setStatus)(JNIEnv*, jclass, jint status) {
    // With no result to return, a status set without wrapper or component is dropped silently.
    if (CJNIAudio* audio = Audio()) audio->SetStatus(status);
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(createVoe)(JNIEnv*, jclass, jobject context) {
    // The lambda copies the context's local reference, which JNI keeps valid only until this
    // native returns; holding it longer takes a global reference.
    return WithAudio("AudioActivity_createVoe", [=](CJNIAudio& aAudio) { return aAudio.CreateVoe(g_jvm, context); });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(destroyVoe)(JNIEnv*, jclass) {
    RT_INFO_TRACE("AudioActivity_destroyVoe");
    // Takes the steps of WithAudio one by one, so that a missing wrapper and a missing component
    // leave different traces, though both give -1.
    JniConfController* controller = JniConfController::getInstance();
    CJNIAudio* wrapper = controller->GetAudioWrapper();
    if (!wrapper) {
        RT_INFO_TRACE("AudioActivity_destroyVoe !JniConfController::getInstance()->m_pJniAudio");
        return kRefused;
    }
    RT_INFO_TRACE("AudioActivity_destroyVoe JniConfController::getInstance()->m_pJniAudio = " << (void const*)wrapper);
    RT_INFO_TRACE("AudioActivity_destroyVoe JniConfController::getInstance()->GetComponentSet().Audio = "
                  << (void const*)controller->GetComponentSet().pAudio);
    if (!wrapper->HasComponent()) return kRefused;
    RT_INFO_TRACE("AudioActivity_destroyVoe !JniConfController::getInstance()->m_pJniAudio DestroyVoe begin");
    return wrapper->DestroyVoe();
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(startSend)(JNIEnv*, jclass) {
    return WithAudio("AudioActivity_startSend", [](CJNIAudio& aAudio) {
        // The open request comes before sending starts, and its result is dropped: Java sees only
        // what StartSend returns.
        aAudio.OpenAudio(1, 0);
        return aAudio.StartSend(0);
    });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(startSendByCodec)(JNIEnv*, jclass, jint codec) {
    // Traced outside WithAudio, so the codec is logged even when the call is then refused.
    RT_INFO_TRACE("AudioActivity_startSendByCodec nCodec = " << codec);
    return WithAudio("AudioActivity_startSendByCodec", [=](CJNIAudio& aAudio) {
        aAudio.OpenAudio(1, 0);
        return aAudio.StartSend(codec);
    });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(stopSend)(JNIEnv*, jclass) {
    return WithAudio("AudioActivity_stopSend", [](CJNIAudio& aAudio) {
        // Mirrors startSend: the request is withdrawn first, then sending stops, and only
        // StopSend's result reaches Java.
        aAudio.OpenAudio(0, 0);
        return aAudio.StopSend();
    });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(startReceive)(JNIEnv*, jclass) {
    return WithAudio("AudioActivity_startReceive", [](CJNIAudio& aAudio) { return aAudio.StartReceive(); });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(stopReceive)(JNIEnv*, jclass) {
    return WithAudio("AudioActivity_stopReceive", [](CJNIAudio& aAudio) { return aAudio.StopReceive(); });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(setSpeakerVolume)(JNIEnv*, jclass, jint volume) {
    return WithAudio("AudioActivity_setSpeakerVolume", [=](CJNIAudio& aAudio) { return aAudio.SetSpeakerVolume(volume); });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(openAudio)(JNIEnv*, jclass, jint user) {
    // The 1 opens and the 0 in closeAudio closes, through the same operation. The cast keeps the
    // 32 bits of the user, so -1 from Java arrives as 4294967295.
    return WithAudio("AudioActivity_openAudio",
                     [=](CJNIAudio& aAudio) { return aAudio.OpenAudio(1, static_cast<unsigned int>(user)); });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(closeAudio)(JNIEnv*, jclass, jint user) {
    return WithAudio("AudioActivity_closeAudio",
                     [=](CJNIAudio& aAudio) { return aAudio.OpenAudio(0, static_cast<unsigned int>(user)); });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(subscribeLocalPCMData)(JNIEnv*, jclass, jboolean on) {
    return WithAudio(AUDIO_EXPORT "subscribeLocalPCMData",
                     [=](CJNIAudio& aAudio) { return aAudio.SubscribeLocalPCMData(on != JNI_FALSE); });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(setSupportH323)(JNIEnv*, jclass, jboolean support, jint payloadType) {
    return WithAudio(AUDIO_EXPORT "setSupportH323",
                     [=](CJNIAudio& aAudio) { return aAudio.SetSupportH323(support != JNI_FALSE, payloadType); });
}

JNIEXPORT jint JNICALL AUDIO_NATIVE(setConfVoipCodec)(JNIEnv*, jclass, jint callResult) {
    return WithAudio(AUDIO_EXPORT "setConfVoipCodec",
                     [=](CJNIAudio& aAudio) { return aAudio.SetConfVoipCodec(callResult); });
}

}  // extern "C"
