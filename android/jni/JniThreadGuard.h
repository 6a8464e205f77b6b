// CJniThreadGuard: gives the calling thread a JNIEnv for the guard's life, attaching a native
// thread to the VM of g_jvm and detaching it afterwards; a thread already attached stays as it is.
#pragma once

#include <jni.h>

class CJniThreadGuard {
public:
    // Stores the JNIEnv (null when none could be had) at aEnv.
    explicit CJniThreadGuard(void** aEnv);
    virtual ~CJniThreadGuard();
    CJniThreadGuard(CJniThreadGuard const&) = delete;
    CJniThreadGuard& operator=(CJniThreadGuard const&) = delete;

    // From now on no thread is attached: the process is ending and the VM may be gone or stopped
    // at its exit, where an attach would wait for ever.
    static void RefuseAttach();

private:
    bool m_bAttached;
};
