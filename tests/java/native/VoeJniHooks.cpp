// Test-only natives beside libQvVoeJni: reads its exported g_jVM from the already loaded library.
#include <dlfcn.h>
#include <jni.h>

#include <cstdint>

// Returns the library's g_jVM as a number, or 0 when the library is not loaded or lacks the
// symbol; a null g_jVM gives 0 too.
extern "C" JNIEXPORT jlong JNICALL Java_com_example_voetest_VoeHooks_libraryVm(JNIEnv* aEnv, jclass,
                                                                               jstring aPath) {
    char const* path = aEnv->GetStringUTFChars(aPath, nullptr);
    if (!path) return 0;
    // RTLD_NOLOAD finds the library only if it is already loaded, so asking cannot load it.
    void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    aEnv->ReleaseStringUTFChars(aPath, path);
    if (!library) return 0;
    auto vm = static_cast<JavaVM**>(dlsym(library, "g_jVM"));
    jlong value = vm ? static_cast<jlong>(reinterpret_cast<intptr_t>(*vm)) : 0;
    dlclose(library);
    return value;
}

// Encoded as in libraryVm, so the two numbers can be compared.
extern "C" JNIEXPORT jlong JNICALL Java_com_example_voetest_VoeHooks_ownVm(JNIEnv* aEnv, jclass) {
    JavaVM* vm = nullptr;
    if (aEnv->GetJavaVM(&vm) != JNI_OK) return 0;
    return static_cast<jlong>(reinterpret_cast<intptr_t>(vm));
}
