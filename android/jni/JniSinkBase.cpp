/*
 * Holds the callback object for the sinks as a global reference, which stays valid across threads
 * and calls, unlike the local one Java passes in. SetJavaEnv binds it, JniGetMethodID looks
 * methods up on its class, and the destructor releases it. Each step takes its own thread guard,
 * so none relies on the caller's thread being attached.
 */
#include "JniSinkBase.h"

#include <atomic>

#include "JniGlobalRef.h"
#include "RtLog.h"

namespace {

std::atomic<int> s_nLive{0};

}  // namespace

CJniSinkBase::CJniSinkBase() : m_pJvm(nullptr), m_jObject(nullptr) {
    ++s_nLive;
}

CJniSinkBase::~CJniSinkBase() {
    if (m_jObject) {
        JNIEnv* env = nullptr;
        CJniThreadGuard guard(reinterpret_cast<void**>(&env));
        JniDeleteGlobalRef(env, m_jObject);
    }
    --s_nLive;
}

int CJniSinkBase::LiveCount() {
    return s_nLive;
}

jmethodID CJniSinkBase::JniGetMethodID(char const* aName, char const* aSignature) {
    JNIEnv* env = nullptr;
    CJniThreadGuard guard(reinterpret_cast<void**>(&env));
    if (!env || !m_jObject) return nullptr;
    jclass objectClass = env->GetObjectClass(m_jObject);
    jmethodID method = objectClass ? env->GetMethodID(objectClass, aName, aSignature) : nullptr;
    // A missing method leaves NoSuchMethodError pending.
    if (!method) env->ExceptionClear();
    env->DeleteLocalRef(objectClass);
    return method;
}

void CJniSinkBase::SetJavaEnv(JavaVM* aVm, jobject aCallbackObject) {
    m_pJvm = aVm;
    JNIEnv* env = nullptr;
    CJniThreadGuard guard(reinterpret_cast<void**>(&env));
    // Without a JNIEnv the earlier object stays bound, although m_pJvm has already changed.
    if (!env) return;
    JniDeleteGlobalRef(env, m_jObject);
    m_jObject = JniNewGlobalRef(env, aCallbackObject);
}

void CJniSinkBase::ClearJavaException(JNIEnv* aEnv) {
    // JNI allows few calls while an exception is pending, so it is cleared before the next
    // callback.
    if (!aEnv->ExceptionCheck()) return;
    RT_ERROR_TRACE("CJniSinkBase: the Java callback threw");
    aEnv->ExceptionDescribe();
    aEnv->ExceptionClear();
}
