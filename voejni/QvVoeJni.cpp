// libQvVoeJni: the natives of the Java class com.example.voetest.QVVoe, passed straight to the
// library's own voice engine object, made at load and never released. No thread, no log, nothing
// shared with the main library.
#include <jni.h>

#include <string>

#include "IQvVoeExWrapper.h"
#include "VoeJniUtf8.h"

#define VOEJNI_EXPORT extern "C" __attribute__((visibility("default")))

VOEJNI_EXPORT JavaVM* g_jVM = nullptr;

namespace {
// Set once by JNI_OnLoad; the library does not load without it.
IQvVoeExWrapper* g_pEngine = nullptr;
}  // namespace

// A factory that answers success without an object fails the load as a refusal does.
VOEJNI_EXPORT jint JNI_OnLoad(JavaVM* aVm, void*) {
    IQvVoeExWrapper* engine = nullptr;
    if (CreateQvVoeExWrapper(&engine) == 0 || !engine) return -1;
    g_pEngine = engine;
    g_jVM = aVm;
    return JNI_VERSION_1_4;
}

// A null path, or one whose characters cannot be had, does not reach the engine.
VOEJNI_EXPORT void Java_com_example_voetest_QVVoe_Init(JNIEnv* aEnv, jclass, jstring aPath, jobject aContext) {
    if (!aPath) return;
    jchar const* units = aEnv->GetStringChars(aPath, nullptr);
    if (!units) return;
    std::string path = voejni::Utf16ToUtf8(units, aEnv->GetStringLength(aPath));
    aEnv->ReleaseStringChars(aPath, units);
    g_pEngine->InitVoiceEngine(path.c_str(), 0, g_jVM, aContext);
}

VOEJNI_EXPORT jint Java_com_example_voetest_QVVoe_UnInit(JNIEnv*, jclass) { return g_pEngine->UnInitVoiceEngine(); }

VOEJNI_EXPORT jint Java_com_example_voetest_QVVoe_StartRecord(JNIEnv*, jclass, jint aCodec) {
    return g_pEngine->StartRecord(aCodec);
}

VOEJNI_EXPORT jint Java_com_example_voetest_QVVoe_StopRecord(JNIEnv*, jclass) { return g_pEngine->StopRecord(1); }

VOEJNI_EXPORT jint Java_com_example_voetest_QVVoe_SetProcessStatus(JNIEnv*, jclass, jint aKind, jboolean aOn) {
    return g_pEngine->SetProcessStatus(aKind, aOn ? 1 : 0);
}

VOEJNI_EXPORT jint Java_com_example_voetest_QVVoe_SetAecmMode(JNIEnv*, jclass, jint aMode) {
    return g_pEngine->SetAecmMode(aMode);
}

VOEJNI_EXPORT void Java_com_example_voetest_QVVoe_SetMinBufferSize(JNIEnv*, jclass, jint) {}

VOEJNI_EXPORT void Java_com_example_voetest_QVVoe_StopPlay(JNIEnv*, jclass) {}

VOEJNI_EXPORT jint Java_com_example_voetest_QVVoe_StartPlay(JNIEnv*, jclass) { return 0; }

VOEJNI_EXPORT jint Java_com_example_voetest_QVVoe_IsPlayBackDeviceRunning(JNIEnv*, jclass) { return 0; }

VOEJNI_EXPORT jint Java_com_example_voetest_QVVoe_SetVolumeScaleRatio(JNIEnv*, jclass, jfloat) { return 0; }
