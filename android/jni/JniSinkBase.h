// CJniSinkBase: what every Java callback sink shares: the Java VM and a global reference to the
// callback object it reports to, and the one way of calling that object's methods from any thread.
#pragma once

#include <jni.h>

#include <utility>

#include "JniThreadGuard.h"

class CJniSinkBase {
public:
    CJniSinkBase();
    virtual ~CJniSinkBase();
    CJniSinkBase(CJniSinkBase const&) = delete;
    CJniSinkBase& operator=(CJniSinkBase const&) = delete;

    // The method of the held object's class, looked up at every call (never cached: the object's
    // class may differ between starts, and a method id is only used on the thread that found it).
    virtual jmethodID JniGetMethodID(char const* aName, char const* aSignature);
    // Binds the sink to a callback object (a null object leaves it unbound); replaces an earlier one.
    virtual void SetJavaEnv(JavaVM* aVm, jobject aCallbackObject);

    bool IsBound() const { return m_jObject != nullptr; }
    static int LiveCount();

protected:
    enum ECallResult { CALL_DONE, CALL_NO_ENV, CALL_NO_METHOD };

    // One callback: a JNIEnv for its length (attaching a native thread), the method found, then
    // aCall(env, object, method), which makes and deletes its own local references; an exception
    // the Java method threw is reported and cleared so that it cannot reach the next JNI call.
    template <class Call>
    ECallResult CallJava(char const* aName, char const* aSignature, Call&& aCall) {
        JNIEnv* env = nullptr;
        CJniThreadGuard guard(reinterpret_cast<void**>(&env));
        if (!env) return CALL_NO_ENV;
        jmethodID method = JniGetMethodID(aName, aSignature);
        if (!method || !m_jObject) return CALL_NO_METHOD;
        std::forward<Call>(aCall)(env, m_jObject, method);
        ClearJavaException(env);
        return CALL_DONE;
    }

    // A void method whose arguments are all plain values.
    template <class... Args>
    ECallResult CallVoid(char const* aName, char const* aSignature, Args... aArgs) {
        return CallJava(aName, aSignature,
                        [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
                            aEnv->CallVoidMethod(aObject, aMethod, aArgs...);
                        });
    }

    static void ClearJavaException(JNIEnv* aEnv);

    JavaVM* m_pJvm;
    jobject m_jObject;
};
