// Natives of the test-only Java class com/vedezadodu/test/Hooks.
#include <jni.h>

#include <string>

#include "AndroidLog.h"
#include "AndroidMemInfo.h"
#include "JNIBase.h"
#include "JniConfController.h"
#include "JniGlobalRef.h"
#include "JniSinkBase.h"
#include "JniString.h"
#include "JniThreadGuard.h"
#include "RecordingContainer.h"
#include "RtEvent.h"
#include "RtThread.h"

bool OnMainWorkerThread();

#define HOOKS_NATIVE(name) Java_com_vedezadodu_test_Hooks_##name

namespace {

// Runs a Java Runnable on the thread of the queue it is sent to.
class CRunJava : public IRtEvent {
public:
    explicit CRunJava(jobject aRunnable) : m_jRunnable(aRunnable) {}
    int OnEventFire() override {
        JNIEnv* env = nullptr;
        CJniThreadGuard guard(reinterpret_cast<void**>(&env));
        if (!env) return -1;
        jclass runnableClass = env->GetObjectClass(m_jRunnable);
        env->CallVoidMethod(m_jRunnable, env->GetMethodID(runnableClass, "run", "()V"));
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            env->ExceptionClear();
        }
        env->DeleteLocalRef(runnableClass);
        return 0;
    }

private:
    jobject m_jRunnable;
};

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL HOOKS_NATIVE(onMainWorkerThread)(JNIEnv*, jclass) {
    return OnMainWorkerThread();
}

JNIEXPORT jint JNICALL HOOKS_NATIVE(liveWrappers)(JNIEnv*, jclass) {
    return CJNIBase::LiveCount();
}

JNIEXPORT jint JNICALL HOOKS_NATIVE(liveSinks)(JNIEnv*, jclass) {
    return CJniSinkBase::LiveCount();
}

JNIEXPORT jint JNICALL HOOKS_NATIVE(liveGlobalRefs)(JNIEnv*, jclass) {
    return JniLiveGlobalRefs();
}

JNIEXPORT void JNICALL HOOKS_NATIVE(useRecordingContainer)(JNIEnv*, jclass) {
    JniSetComponentHostFactory(&CRecordingContainer::Create);
}

JNIEXPORT jstring JNICALL HOOKS_NATIVE(containerCalls)(JNIEnv* env, jclass) {
    return JniNewStringFromUtf8(env, CRecordingContainer::Calls().c_str());
}

JNIEXPORT void JNICALL HOOKS_NATIVE(runOnMainWorkerThread)(JNIEnv* env, jclass, jobject runnable) {
    if (!m_pMainThread) return;
    jobject global = env->NewGlobalRef(runnable);
    m_pMainThread->GetEventQueue()->SendEvent(new CRunJava(global));
    env->DeleteGlobalRef(global);
}

JNIEXPORT void JNICALL HOOKS_NATIVE(androidLogStart)(JNIEnv*, jclass) {
    rtplatform::AndroidLogStartCapture();
}

JNIEXPORT jstring JNICALL HOOKS_NATIVE(androidLogStop)(JNIEnv* env, jclass) {
    return JniNewStringFromUtf8(env, rtplatform::AndroidLogStopCapture().c_str());
}

JNIEXPORT void JNICALL HOOKS_NATIVE(setMemInfoPath)(JNIEnv* env, jclass, jstring path) {
    std::string text;
    AndroidMemInfo::SetPath(JniGetStringUtf8(env, path, text) ? text.c_str() : nullptr);
}

}  // extern "C"
