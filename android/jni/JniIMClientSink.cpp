/*
 * Passes instant-messaging events to the bound Java object. Events with text go through
 * CallWithText, which makes the string once a JNIEnv and the method are there, and those with
 * plain values or none use CallVoid. Without a JNIEnv the event is lost apart from a log line.
 */
#include "JniIMClientSink.h"

#include "JniString.h"
#include "RtLog.h"

namespace {

void LogStart(char const* aEvent) {
    RT_INFO_TRACE("JniIMClientSink::" << aEvent << " start");
}

}  // namespace

void JniIMClientSink::ReportNoEnv(ECallResult aResult, char const* aEvent) {
    if (aResult == CALL_NO_ENV) RT_INFO_TRACE("JniIMClientSink::" << aEvent << "! envTemp");
}

template <class MakeText>
void JniIMClientSink::CallWithText(char const* aEvent, char const* aName, MakeText aMakeText) {
    ECallResult result = CallJava(aName, "(Ljava/lang/String;)V", [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        // The text is made only after the method was found, so an unbound sink costs no
        // conversion.
        jstring text = aMakeText(aEnv);
        aEnv->CallVoidMethod(aObject, aMethod, text);
        aEnv->DeleteLocalRef(text);
    });
    ReportNoEnv(result, aEvent);
}

void JniIMClientSink::OnReviceIMMsg(char const* aData, int aLength) {
    // The message's text stays out of the log.
    RT_INFO_TRACE("JniIMClientSink::OnReviceIMMsg start msg = ,len = " << aLength);
    // The length counts bytes, not characters: 10 stands for five UTF-16 units. Null data or a
    // length below 1 becomes 0.
    size_t const bytes = aData && aLength > 0 ? static_cast<size_t>(aLength) : 0;
    CallWithText("OnReviceIMMsg", "onReviceIMMsg",
                 [&](JNIEnv* aEnv) { return JniNewStringFromUtf16LE(aEnv, aData, bytes); });
}

// For the bytes "ab", a zero and "cd" with length 5, the scan stops at 2; without a terminator it
// stops at 5 and reads no further.
void JniIMClientSink::OnUserStatus(char const* aXml, int aLength) {
    LogStart("OnUserStatus");
    // The text ends at its terminator or at its length, whichever comes first.
    size_t length = 0;
    while (aXml && aLength > 0 && length < static_cast<size_t>(aLength) && aXml[length] != '\0') ++length;
    CallWithText("OnUserStatus", "onUserStatus",
                 [&](JNIEnv* aEnv) { return JniNewStringFromUtf8(aEnv, aXml, length); });
}

void JniIMClientSink::OnLoginIM(int aResult) {
    LogStart("OnLoginIM");
    ReportNoEnv(CallVoid("onLoginIM", "(I)V", aResult), "OnLoginIM");
}

void JniIMClientSink::OnPresence(unsigned long aUserId, int aStatus) {
    LogStart("OnPresence");
    // unsigned long has 64 bits on 64-bit Android, so the id is first cut to its low 32 bits;
    // 4294967295 becomes -1 in Java.
    jint const user = static_cast<jint>(static_cast<unsigned int>(aUserId));
    ReportNoEnv(CallVoid("onPresence", "(II)V", user, aStatus), "OnPresence");
}

void JniIMClientSink::OnOfflineNotice() {
    LogStart("OnOfflineNotice");
    ReportNoEnv(CallVoid("onOfflineNotice", "()V"), "OnOfflineNotice");
}
