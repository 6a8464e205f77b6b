/*
 * Asks the VM for the thread's JNIEnv first and attaches only when there is none. m_bAttached
 * records which case it was, so a nested guard never detaches the thread under an outer one.
 */
#include "JniThreadGuard.h"

#include <atomic>

#include "JniEntry.h"
#include "RtLog.h"

namespace {

std::atomic<bool> s_bRefuseAttach{false};

}  // namespace

CJniThreadGuard::CJniThreadGuard(void** aEnv) : m_bAttached(false) {
    *aEnv = nullptr;
    JavaVM* vm = g_jvm;
    if (!vm) return;
    if (vm->GetEnv(aEnv, JNI_VERSION_1_4) == JNI_OK) return;
    *aEnv = nullptr;
    if (s_bRefuseAttach || vm->AttachCurrentThread(aEnv, nullptr) != JNI_OK) {
        *aEnv = nullptr;
        RT_ERROR_TRACE("CJniThreadGuard::CJniThreadGuard failed attach to current thread!");
        return;
    }
    m_bAttached = true;
}

CJniThreadGuard::~CJniThreadGuard() {
    if (m_bAttached) g_jvm->DetachCurrentThread();
}

void CJniThreadGuard::RefuseAttach() {
    s_bRefuseAttach = true;
}
