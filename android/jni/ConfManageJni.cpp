// Natives of the Java class ConfManageJni: the SDK start and exit of the current road.
#include <jni.h>

#include "ConfManageNatives.h"
#include "JniConfController.h"
#include "JniEntry.h"
#include "RtLog.h"

extern "C" {

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(initSDK)(JNIEnv* env, jobject, jobject callbackManager) {
    RT_INFO_TRACE("<Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_initSDK> jni start");
    JniConfController* controller = JniConfController::getInstance();
    // Kept for Java while the two later steps run; neither of them changes it.
    int result = controller->ConfInitNew(nullptr, 0);
    // Has to come before the thread start, so that the callback object is in place when the thread
    // begins. The JavaVM goes along because env is valid only on the calling thread.
    controller->setJnienvNew(g_jvm, env, callbackManager);
    controller->StartRtThreadNew();
    RT_INFO_TRACE("<Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_initSDK> jni end");
    return result;
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(exitSDK)(JNIEnv*, jobject) {
    RT_INFO_TRACE("<Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_exitSDK> jni start");
    JniConfController::getInstance()->ConfExitNew(nullptr, 0);
    RT_INFO_TRACE("<Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_exitSDK> jni end");
    // A fixed value: it carries no outcome of the exit.
    return 0;
}

}  // extern "C"
