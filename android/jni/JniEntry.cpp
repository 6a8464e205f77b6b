/*
 * Stores the Java VM when the library is loaded, once GetEnv has shown that the loading thread has
 * a JNI 1.4 environment.
 */
#include "JniEntry.h"

#include <android/log.h>

JavaVM* g_jvm = nullptr;

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* aVm, void* aReserved) {
    (void)aReserved;
    __android_log_print(ANDROID_LOG_INFO, "JNIInterface", "JNI_OnLoad::start");
    JNIEnv* env = nullptr;
    if (!aVm || aVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
        __android_log_print(ANDROID_LOG_INFO, "JNI_OnLoad ", "ERROR: GetEnv failed");
        // A version the VM does not accept, such as -1, makes the library load fail in Java, and
        // g_jvm stays null.
        return -1;
    }
    g_jvm = aVm;
    return JNI_VERSION_1_4;
}
