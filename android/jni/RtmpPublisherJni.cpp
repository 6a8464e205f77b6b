// Natives of the Java class RtmpPublisherJni: publishing the running meeting to an RTMP server.
#include <jni.h>

#include <string>

#include "JNIRTMPPublisher.h"
#include "JniConfController.h"
#include "JniString.h"
#include "RtLog.h"

// Pastes a method name onto the prefix by which the VM finds a native, so RTMP_NATIVE(init) ends
// in RtmpPublisherJni_init. Package, class and method must stay in step with the Java side.
#define RTMP_NATIVE(name) Java_com_vedezadodu_conference_rtmpPublisher_jni_RtmpPublisherJni_##name

namespace {

// Traces the call, then looks the wrapper up afresh. The result can be null, so each native tests
// it before use.
CJNIRTMPPublisher* Publisher(char const* aNative) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_rtmpPublisher_jni_rtmpPublisherJni_" << aNative);
    return JniConfController::getInstance()->GetRtmpWrapper();
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL RTMP_NATIVE(init)(JNIEnv*, jclass) {
    CJNIRTMPPublisher* publisher = Publisher("init");
    return publisher ? publisher->Init() : 0;
}

JNIEXPORT void JNICALL RTMP_NATIVE(uninit)(JNIEnv*, jclass) {
    if (CJNIRTMPPublisher* publisher = Publisher("uninit")) publisher->UnInit();
}

JNIEXPORT jint JNICALL RTMP_NATIVE(startSend)(JNIEnv* env, jclass, jstring address) {
    CJNIRTMPPublisher* publisher = Publisher("startSend");
    std::string text;
    // A null address string ends here as well, before anything is split or sent.
    if (!publisher || !JniGetStringUtf8(env, address, text)) return 0;
    // Breaks the one Java string into the server url, app and stream that StartSend takes
    // separately.
    CJniRtmpAddress split(text);
    // The stream name is often the publishing key: only its length is logged.
    RT_INFO_TRACE("Java_com_vedezadodu_conference_rtmpPublisher_jni_rtmpPublisherJni_init, url="
                  << split.url << ", appid=" << split.app << ",streamid length=" << (unsigned)split.stream.size());
    // The pointers belong to split and die with it when this native returns.
    publisher->StartSend(split.url.c_str(), split.app.c_str(), split.stream.c_str());
    return 0;
}

JNIEXPORT jint JNICALL RTMP_NATIVE(stopSend)(JNIEnv*, jclass) {
    CJNIRTMPPublisher* publisher = Publisher("stopSend");
    return publisher ? publisher->StopSend() : 0;
}

JNIEXPORT jint JNICALL RTMP_NATIVE(getStatus)(JNIEnv*, jclass) {
    CJNIRTMPPublisher* publisher = Publisher("getStatus");
    return publisher ? publisher->GetStatus() : 0;
}

}  // extern "C"
