/*
 * Passes chat events to Java by method name. A received message has its two texts turned into Java
 * strings inside the call, and the strings are released straight after it.
 */
#include "JniChatSink.h"

#include "JniString.h"
#include "RtLog.h"

namespace {

// Stops a negative length from becoming a huge size_t: -1 gives 0, as does a null text.
size_t Bytes(char const* aText, int aLength) {
    return aText && aLength > 0 ? static_cast<size_t>(aLength) : 0;
}

}  // namespace

void JniChatSink::OnChannelReady() {
    CallVoid("onChannelReady", "()V");
    RT_INFO_TRACE("JniChatSink::OnChannelReady");
}

void JniChatSink::OnReceiveData(unsigned int aSenderId, char const* aFirst, int aFirstLength, char const* aSecond,
                                int aSecondLength, bool aIsPublic) {
    ECallResult result = CallJava("onReceiveChat", "(IILjava/lang/String;Ljava/lang/String;Z)V",
                                  [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
                                      jstring first = JniNewStringFromUtf16LE(aEnv, aFirst, Bytes(aFirst, aFirstLength));
                                      jstring second =
                                          JniNewStringFromUtf16LE(aEnv, aSecond, Bytes(aSecond, aSecondLength));
                                      jint sender = static_cast<jint>(aSenderId);
                                      // The signature starts with two ints, and both receive the
                                      // sender's id.
                                      aEnv->CallVoidMethod(aObject, aMethod, sender, sender, first, second,
                                                           aIsPublic ? JNI_TRUE : JNI_FALSE);
                                      aEnv->DeleteLocalRef(first);
                                      aEnv->DeleteLocalRef(second);
                                  });
    // Other results, such as a missing environment, leave no trace here.
    if (result == CALL_NO_METHOD) RT_INFO_TRACE("JniChatSink::OnReceiveData the chat delivery failed");
}
