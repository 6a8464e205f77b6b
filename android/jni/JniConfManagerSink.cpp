/*
 * Passes the results of conference management (login, joining, scheduling, conference and user
 * information) on to a Java callback object. Each event names a Java method and its JNI signature,
 * and CallVoid or CallJava from the base class finds and calls it. Plain numbers go through
 * CallVoid; texts need CallJava, whose lambda makes the Java strings once a JNIEnv is at hand. The
 * ECallResult that comes back is used only for logging, so a failed callback is not reported to
 * the SDK.
 */
#include "JniConfManagerSink.h"

#include <string.h>

#include <vector>

#include "JniString.h"
#include "RtLog.h"

namespace {

// Java strings made for one call, deleted with it.
class CCallStrings {
public:
    // Keeps the JNIEnv it is given, so it must stay on that thread and within that one call.
    explicit CCallStrings(JNIEnv* aEnv) : m_pEnv(aEnv) {}
    // On an attached native thread, local references last until the thread detaches, so without
    // this every event would leave its strings behind. DeleteLocalRef is allowed even while an
    // exception thrown by the Java method is pending.
    ~CCallStrings() {
        for (jstring text : m_Texts) m_pEnv->DeleteLocalRef(text);
    }
    // A copy would delete the same references a second time.
    CCallStrings(CCallStrings const&) = delete;
    CCallStrings& operator=(CCallStrings const&) = delete;

    // The returned string stays valid until this object is destroyed, so the object must outlive
    // the Java call. Several uses in one argument list are fine in any order, as each returns the
    // string it has just added.
    jstring operator()(char const* aText) {
        m_Texts.push_back(JniNewStringFromUtf8(m_pEnv, aText));
        return m_Texts.back();
    }

private:
    JNIEnv* m_pEnv;
    std::vector<jstring> m_Texts;
};

}  // namespace

// Logs only CALL_NO_METHOD; every other result, a missing JNIEnv included, passes silently here.
void JniConfManagerSink::ReportFailure(ECallResult aResult, char const* aFailureLine) {
    if (aResult == CALL_NO_METHOD) RT_INFO_TRACE(aFailureLine);
}

// For events that carry a single number and report a missing method as an error instead of an
// information line.
void JniConfManagerSink::CallResult(char const* aName, int aResult) {
    ReportResultFailure(CallVoid(aName, "(I)V", aResult));
}

void JniConfManagerSink::ReportResultFailure(ECallResult aResult) {
    // The wording is the same for setting a site, logging in and joining, so the event's own trace
    // before it tells which one failed. The m_sink value shows whether the sink held a Java
    // object.
    if (aResult == CALL_NO_METHOD)
        RT_ERROR_TRACE("m_JmidonJoinConf && m_sink is null" << (void const*)nullptr << "m_sink:"
                                                            << (void const*)m_jObject);
}

// For events whose Java method takes exactly one string. The string is made inside the lambda,
// because the JNIEnv is known only there.
void JniConfManagerSink::CallText(char const* aName, char const* aText, char const* aFailureLine) {
    ECallResult result = CallJava(aName, "(Ljava/lang/String;)V", [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        CCallStrings texts(aEnv);
        aEnv->CallVoidMethod(aObject, aMethod, texts(aText));
    });
    ReportFailure(result, aFailureLine);
}

void JniConfManagerSink::OnSetSite(int aResult) {
    RT_INFO_TRACE("<JniConfManagerSink::OnSetSite> Result - " << aResult);
    CallResult("onSetSite", aResult);
}

void JniConfManagerSink::OnLogin(int aResult) {
    RT_INFO_TRACE("<JniConfManagerSink::OnLogin> Result - " << aResult);
    CallResult("onLogin", aResult);
}

void JniConfManagerSink::OnJoinConference(int aResult) {
    RT_INFO_TRACE("<JniConfManagerSink::OnJoinConference> Result - " << aResult);
    // OnJoinConf calls a Java method of the same name with two more strings. The signature picks
    // the overload, so the two must not be mixed up.
    ECallResult result = CallVoid("onJoinConf", "(I)V", aResult);
    if (result == CALL_NO_ENV)
        RT_INFO_TRACE("JniConfManagerSink::OnJoinConference failed! m_JmidonJoinConf:" << (void const*)nullptr
                                                                                      << "envTemp"
                                                                                      << (void const*)nullptr);
    ReportResultFailure(result);
}

void JniConfManagerSink::OnLeaveConference(int aValue) {
    RT_INFO_TRACE("JniConfManagerSink::OnLeaveConference");
    // The Java name has its words in another order than the C++ one, so a search for one does not
    // find the other.
    ReportFailure(CallVoid("onConferenceLeave", "(I)V", aValue), "JniConfManagerSink::OnLeaveConference failed!");
}

void JniConfManagerSink::OnJoinConf(int aResult, char const* aJoinText, char const* aConfInfoText) {
    // A null text counts as length 0, since strlen must not be given null. A text of three bytes
    // logs \"start3\".
    RT_INFO_TRACE("<JniConfManagerSink::OnJoinConf> start" << (aJoinText ? strlen(aJoinText) : 0));
    ECallResult result = CallJava("onJoinConf", "(ILjava/lang/String;Ljava/lang/String;)V",
                                  [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
                                      CCallStrings texts(aEnv);
                                      aEnv->CallVoidMethod(aObject, aMethod, aResult, texts(aJoinText),
                                                           texts(aConfInfoText));
                                  });
    ReportFailure(result, "JniConfManagerSink::OnJoinConf failed!");
    RT_INFO_TRACE("<JniConfManagerSink::OnJoinConf> end");
}

// The Java method gets 13 of the 15 values: the unnamed text and number after aEndTime are
// dropped.
void JniConfManagerSink::OnGetConfInfo(int aResult, char const* aConfId, char const* aSubject, char const* aPassword,
                                       char const* aHostName, char const* aHostPassword, int aConfType,
                                       char const* aStartTime, char const* aEndTime, char const*, int,
                                       int aAttendeeCount, ConfStatus aStatus, int aSvc, int aRecording) {
    RT_INFO_TRACE("<JniConfManagerSink::OnGetConfInfo> errorCode - " << aResult);
    ECallResult result = CallJava(
        "onGetConfInfo",
        "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ILjava/lang/"
        "String;Ljava/lang/String;IIII)V",
        [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
            CCallStrings texts(aEnv);
            aEnv->CallVoidMethod(aObject, aMethod, aResult, texts(aConfId), texts(aSubject), texts(aPassword),
                                 texts(aHostName), texts(aHostPassword), aConfType, texts(aStartTime),
                                 texts(aEndTime), aAttendeeCount, static_cast<jint>(aStatus), aSvc, aRecording);
        });
    ReportFailure(result, "JniConfManagerSink::OnGetConfInfo failed!");
}

void JniConfManagerSink::OnScheduleConf(int aResult, char const* aText) {
    RT_INFO_TRACE("<JniConfManagerSink::OnScheduleConf> errorCode - " << aResult);
    ECallResult result = CallJava("onScheduleConf", "(ILjava/lang/String;)V",
                                  [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
                                      CCallStrings texts(aEnv);
                                      // The temporary strings are released when the lambda ends,
                                      // after the Java method has returned.
                                      aEnv->CallVoidMethod(aObject, aMethod, aResult, texts(aText));
                                  });
    ReportFailure(result, "JniConfManagerSink::OnScheduleConf failed!");
}

void JniConfManagerSink::OnGetConfListArray(char const* aListText) {
    RT_INFO_TRACE("<JniConfManagerSink::OnGetConfListArray> start");
    // The whole list travels as one string, to a Java method whose name lacks the Array ending.
    CallText("onGetConfList", aListText, "JniConfManagerSink::OnGetConfList failed!");
    RT_INFO_TRACE("<JniConfManagerSink::OnGetConfListArray> end");
}

// The number is not passed on; Java gets only the text. The spelling of the method name is part of
// the lookup and must match the Java side.
void JniConfManagerSink::OnGetIMOrgniztion(char const* aText, int) {
    CallText("onGetIMOrgniztion", aText, "JniConfManagerSink::OnGetIMOrgniztion failed!");
}

void JniConfManagerSink::OnGetIMUserInfo(char const* aText, int) {
    CallText("onGetIMUserInfo", aText, "JniConfManagerSink::OnGetIMUserInfo failed!");
}

void JniConfManagerSink::OnSetIMUserInfo(int aResult) {
    // Unlike OnSetSite and OnLogin, this goes through ReportFailure, so a missing method gives an
    // information line that names the event.
    ReportFailure(CallVoid("onSetIMUserInfo", "(I)V", aResult), "JniConfManagerSink::OnSetIMUserInfo failed!");
}

// Java learns only the result number; both texts are dropped.
void JniConfManagerSink::OnIMServerList(int aResult, char const*, char const*) {
    ReportFailure(CallVoid("onIMServerList", "(I)V", aResult), "JniConfManagerSink::OnIMServerList failed!");
}

void JniConfManagerSink::OnUserOrg(char const* aText) {
    // Java receives the text alone, with no result number beside it.
    CallText("onUserOrg", aText, "JniConfManagerSink::OnUserOrg failed!");
}
