// Natives of the Java class ConfCtrlJni: the older road's start and exit and the log directory.
#include <jni.h>

#include <string>

#include "JniConfController.h"
#include "JniEntry.h"
#include "JniString.h"
#include "RtLog.h"

#define CONFCTRL_NATIVE(name) Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_##name

namespace {

// The log's directory buffer holds 511 bytes; a longer path would be cut into another directory.
size_t const kMaxLogPath = 511;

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

}  // extern "C"
