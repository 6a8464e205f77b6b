// Natives of the Java class ConfCtrlJni: the older road's start and exit, the log directory, and
// conference control.
#include <jni.h>

#include <string>

#include "JniByteArrayCopy.h"
#include "JniConfController.h"
#include "JniEntry.h"
#include "JniString.h"
#include "RtLog.h"

#define CONFCTRL_NATIVE(name) Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_##name

namespace {

// The log's directory buffer holds 511 bytes; a longer path would be cut into another directory.
size_t const kMaxLogPath = 511;

CJNIConfClient* ConfClientWrapper() {
    return JniConfController::getInstance()->GetConfClientWrapper();
}

// A native without arguments: its line, then the wrapper's operation, or aNoWrapper without one.
int CallWrapper(char const* aNative, int (CJNIConfClient::*aOperation)(), int aNoWrapper) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_" << aNative);
    CJNIConfClient* wrapper = ConfClientWrapper();
    return wrapper ? (wrapper->*aOperation)() : aNoWrapper;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(confInit)(JNIEnv* env, jobject, jobject callbackManager) {
    RT_INFO_TRACE("<NO1: Java_com_vedezadodu_conference_jni_ConferenceJni_ConfInit> jni start");
    JniConfController* controller = JniConfController::getInstance();
    int result = controller->ConfInit(nullptr, 0);
    controller->setJnienv(g_jvm, env, callbackManager);
    controller->StartRtThread();
    return result;
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(confExit)(JNIEnv*, jobject) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_confExit start");
    JniConfController::getInstance()->ConfExit(nullptr, 0);
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_confExit end");
    return 0;
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(setLogPath)(JNIEnv* env, jobject, jstring path) {
    std::string directory;
    if (!JniGetStringUtf8(env, path, directory)) return 0;
    if (directory.size() > kMaxLogPath) {
        RT_ERROR_TRACE("<Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_setLogPath> path too long, length="
                       << (unsigned)directory.size());
        return 0;
    }
    JniConfController::getInstance()->SetLogPath(&directory[0], static_cast<int>(directory.size()));
    RT_INFO_TRACE("<Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_setLogPath>");
    return 0;
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(setUserRole)(JNIEnv*, jobject, jint, jint) {}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(joinConf)(JNIEnv* env, jobject, jbyteArray xml, jint length) {
    if (length < 1) return -1;
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_joinConf length=" << length);
    CJniByteArrayCopy copy(env, xml, length);
    CJNIConfClient* wrapper = ConfClientWrapper();
    if (!copy.IsValid() || !wrapper) return -1;
    return wrapper->JoinConference(copy.Data(), copy.Length());
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(leaveConf)(JNIEnv*, jobject) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_leaveConf");
    if (CJNIConfClient* wrapper = ConfClientWrapper()) wrapper->LeaveConference(0);
    return 0;
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(getSelfID)(JNIEnv*, jobject) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_getSelfID");
    unsigned int id = 0;
    if (CJNIConfClient* wrapper = ConfClientWrapper()) wrapper->GetSelfID(&id);
    return static_cast<jint>(id);
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(closeConference)(JNIEnv*, jobject) {
    CallWrapper("closeConference", &CJNIConfClient::CloseConference, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(IsSupportSvc)(JNIEnv*, jobject) {
    return CallWrapper("IsSupportSvc", &CJNIConfClient::IsSupportSvc, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(IsSupportCloudRecord)(JNIEnv*, jobject) {
    return CallWrapper("IsSupportCloudRecord", &CJNIConfClient::IsSupportCloudRecord, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(setMeetingBox)(JNIEnv*, jobject) {
    return CallWrapper("setMeetingBox", &CJNIConfClient::SetMeetingBox, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(setMixVideo)(JNIEnv*, jobject) {
    return CallWrapper("setMixVideo", &CJNIConfClient::SetMixVideo, 0);
}

}  // extern "C"
