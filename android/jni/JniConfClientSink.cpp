/*
 * Forwards conference control events to Java methods looked up by name and signature. Plain values
 * go through CallVoid or CallWithLines; events with text or bytes build their Java objects inside
 * a CallJava function and delete them after the call. The result code then decides what is traced,
 * and this differs by event: most report a missing method, while a few report a missing
 * environment. Names and subtitles arrive as UTF-16LE with byte lengths, phone and H.323 texts as
 * UTF-8.
 */
#include "JniConfClientSink.h"

#include <limits.h>

#include "JniString.h"
#include "JniJavaValues.h"
#include "RtLog.h"

// Traces a missing method only; any other result passes silently, and a null line turns the trace
// off.
void JniConfClientSink::ReportFailure(ECallResult aResult, char const* aFailureLine) {
    if (aResult == CALL_NO_METHOD && aFailureLine) RT_INFO_TRACE(aFailureLine);
}

void JniConfClientSink::OnCallAtt(bool aStart, int aTimeLimit, unsigned long aCaller) {
    CallWithLines("JniConfClientSink::OnCallAtt start", "JniConfClientSink::OnCallAtt! envTemp", "onCallAtt", "(ZII)V",
                  JniFlag(aStart), aTimeLimit, JniWord(aCaller));
}

void JniConfClientSink::OnCallingResponseAtt(int aResponder) {
    CallWithLines("JniConfClientSink::OnCallingResponseAtt start", "JniConfClientSink::OnCallingResponseAtt! envTemp:", "onCallingResponseAtt", "(I)V", aResponder);
}

void JniConfClientSink::OnUserViewState(int aViewState) {
    CallWithLines("JniConfClientSink::OnUserViewState start", "JniConfClientSink::OnUserViewState! envTemp", "onUserViewState", "(I)V", aViewState);
}

void JniConfClientSink::OnUserLayout(int aPositionFlag) {
    CallWithLines("JniConfClientSink::OnUserLayout start", "JniConfClientSink::OnUserLayout! envTemp", "onUserLayout", "(I)V", aPositionFlag);
}

void JniConfClientSink::OnAsPriviledge(bool aMayShare) {
    ReportFailure(CallVoid("onAsPriviledge", "(Z)V", JniFlag(aMayShare)), "CConfClientSink::onAsPriviledge failed!");
}

void JniConfClientSink::OnLiveState(int aLiveState) {
    // The Java method starts with a capital O, unlike its neighbours. The lookup is by exact name,
    // so keep the spelling in step with the Java class.
    ReportFailure(CallVoid("OnLiveState", "(I)V", aLiveState), "CConfClientSink::OnLiveState failed!");
}

void JniConfClientSink::OnJoinConference(int aResult) {
    RT_INFO_TRACE("<JniConfClientSink::OnJoinConference> Result - " << aResult);
    ECallResult result = CallVoid("onJoinConference", "(I)V", aResult);
    // The two failures are told apart: a missing method is an error, while a missing environment
    // is only an informational line.
    if (result == CALL_NO_METHOD)
        RT_ERROR_TRACE("m_JmidonJoinConf && m_sink is null" << (void const*)nullptr << "m_sink:"
                                                            << (void const*)m_jObject);
    else if (result == CALL_NO_ENV)
        RT_INFO_TRACE("CConfClientSink::OnJoinConference failed! envTemp" << (void const*)nullptr);
}

void JniConfClientSink::OnLeaveConference(int aReason) {
    RT_INFO_TRACE("JniConfClientSink::OnLeaveConference start");
    // The Java name is onConferenceLeave, not the name of this event.
    ReportFailure(CallVoid("onConferenceLeave", "(I)V", aReason), "JniConfManagerSink::OnLeaveConference failed!");
}

void JniConfClientSink::OnReconnectServer(int aFailure) {
    (void)aFailure;
}

void JniConfClientSink::OnRosterInfoUpdate(UpdateRosterInfoType aAction, unsigned long aNodeId, char const* aName,
                                           int aNameLength, unsigned long aUserType) {
    ECallResult result = CallJava("onRosterUpdate", "(IILjava/lang/String;I)V",
                                  [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
                                      // The length counts bytes, so 10 means five UTF-16 units.
                                      // Null or a negative length gives 0, which keeps the cast
                                      // from producing a huge size.
                                      size_t bytes = aName && aNameLength > 0 ? static_cast<size_t>(aNameLength) : 0;
                                      jstring name = JniNewStringFromUtf16LE(aEnv, aName, bytes);
                                      // Java receives the action first, then the node id, the name
                                      // and the user type; a varargs call has no check on this
                                      // order.
                                      aEnv->CallVoidMethod(aObject, aMethod, static_cast<jint>(aAction),
                                                           JniWord(aNodeId), name, JniWord(aUserType));
                                      // A local reference otherwise lasts until the thread returns
                                      // to Java, which a long-lived native thread may not do, so
                                      // repeated events would fill the reference table.
                                      aEnv->DeleteLocalRef(name);
                                  });
    ReportFailure(result, "CConfClientSink::OnRosterInfoUpdate failed!");
}

void JniConfClientSink::OnUpdateUserPriviledge(USER_PRIVILEDGE_TYPE aPriviledge, bool aGranted) {
    // The enum is cast because the signature carries it as a plain int; Java must know the same
    // numbering.
    ReportFailure(CallVoid("onUpdateUserPriviledge", "(IZ)V", static_cast<jint>(aPriviledge), JniFlag(aGranted)),
                  "CConfClientSink::OnUpdateUserPriviledge failed!");
}

void JniConfClientSink::OnBeginRecordFailed(bool aBegin) {
    ReportFailure(CallVoid("onBeginRecordFailed", "(Z)V", JniFlag(aBegin)), "CConfClientSink::OnBeginRecordFailed failed!");
}

void JniConfClientSink::OnRecordNotify(bool aRecording) {
    ReportFailure(CallVoid("onRecordNotify", "(Z)V", JniFlag(aRecording)), "CConfClientSink::OnRecordNotify failed!");
}

void JniConfClientSink::OnInvitePhoneConfirm(char const* aNumber, int aNumberLength, bool aAccepted) {
    ECallResult result = CallJava("onInvitePhoneConfirm", "(Ljava/lang/String;Z)V",
                                  [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
                                      size_t length = aNumber && aNumberLength > 0 ? static_cast<size_t>(aNumberLength) : 0;
                                      // The number is UTF-8 with an explicit length, unlike the
                                      // roster name, which is UTF-16LE.
                                      jstring number = JniNewStringFromUtf8(aEnv, aNumber, length);
                                      aEnv->CallVoidMethod(aObject, aMethod, number, JniFlag(aAccepted));
                                      aEnv->DeleteLocalRef(number);
                                  });
    ReportFailure(result, "JniConfClientSink::OnInvitePhoneConfirm failed");
}

void JniConfClientSink::OnInviteH323Response(char const* aGatewayIp, char const* aMcuIp, char const* aUserName,
                                             int aResult) {
    // Null texts are traced as empty so that no null pointer is streamed; the Java call below gets
    // the original pointers.
    RT_INFO_TRACE("JniConfClientSink::OnInviteH323Response aResult=" << aResult << " GatewayIP="
                                                                    << (aGatewayIp ? aGatewayIp : "") << "  MCUIP="
                                                                    << (aMcuIp ? aMcuIp : "") << "  UserName="
                                                                    << (aUserName ? aUserName : ""));
    ECallResult result = CallJava("onInviteH323Response", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                                  [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
                                      // No lengths come with these three texts, so each must end
                                      // in a terminator.
                                      jstring gateway = JniNewStringFromUtf8(aEnv, aGatewayIp);
                                      jstring mcu = JniNewStringFromUtf8(aEnv, aMcuIp);
                                      jstring user = JniNewStringFromUtf8(aEnv, aUserName);
                                      // The result leads, although it is the last parameter of the
                                      // event.
                                      aEnv->CallVoidMethod(aObject, aMethod, aResult, gateway, mcu, user);
                                      aEnv->DeleteLocalRef(gateway);
                                      aEnv->DeleteLocalRef(mcu);
                                      aEnv->DeleteLocalRef(user);
                                  });
    ReportFailure(result, "JniConfClientSink::OnInviteH323Response failed");
}

void JniConfClientSink::OnConferenceSupportH323(bool aSupport, int aVideoCodec, int aWidth, int aHeight,
                                                int aBandwidth, int aAudioCodec) {
    RT_INFO_TRACE("JniConfClientSink::OnConferenceSupportH323 bSupport=" << aSupport << " hardvideocodec="
                                                                        << aVideoCodec << " nHardWidth=" << aWidth
                                                                        << " nHardHeight=" << aHeight
                                                                        << " hardnetbandwidth=" << aBandwidth
                                                                        << " hardwareaudiocodec=" << aAudioCodec);
    // One Z and five I: the values keep the order of the parameters, with the audio codec after
    // the bandwidth.
    ReportFailure(CallVoid("onConferenceSupportH323", "(ZIIIII)V", JniFlag(aSupport), aVideoCodec, aWidth, aHeight,
                           aBandwidth, aAudioCodec),
                  "JniConfClientSink::OnConferenceSupportH323 failed");
}

void JniConfClientSink::OnUserRoleUpdate(unsigned long aNodeId, unsigned long aRoleClass) {
    // The Java name is the shorter onUserRole.
    ReportFailure(CallVoid("onUserRole", "(II)V", JniWord(aNodeId), JniWord(aRoleClass)),
                  "CConfClientSink::OnUserRoleUpdate failed!");
}

// Copies the bytes into a new Java array and passes it with its length. Null data is refused only
// with a length above 0; null with 0 is delivered as an empty array.
void JniConfClientSink::OnTransparent_RecvData(unsigned long aLength, unsigned char const* aData) {
    RT_INFO_TRACE("JniConfClientSink::OnTransparent_RecvData start");
    // A Java array holds at most INT_MAX bytes.
    if ((!aData && aLength) || aLength > static_cast<unsigned long>(INT_MAX)) {
        // Refused data never reaches Java; this line is its one trace.
        RT_ERROR_TRACE("JniConfClientSink::OnTransparent_RecvData refused, length=" << aLength);
        return;
    }
    // Exact because of the check above. Without it, a 64-bit length of 3000000000 would turn
    // negative here.
    jsize length = static_cast<jsize>(aLength);
    ECallResult result = CallJava("onTransparentRecvData", "([BI)V", [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        jbyteArray data = aEnv->NewByteArray(length);
        // A failed allocation ends the delivery before the copy, which would need a valid array.
        if (!data) return;
        aEnv->SetByteArrayRegion(data, 0, length, reinterpret_cast<jbyte const*>(aData));
        aEnv->CallVoidMethod(aObject, aMethod, data, length);
        aEnv->DeleteLocalRef(data);
    });
    // Here a missing environment is traced, but a missing method is not.
    if (result == CALL_NO_ENV) RT_INFO_TRACE("JniConfClientSink::OnTransparent_RecvData! envTemp" << (void const*)nullptr);
}

void JniConfClientSink::OnRecordStateResponse(int aState, bool aRecording) {
    RT_INFO_TRACE("<JniConfClientSink::OnRecordStateResponse> state=" << aState << " bRecroding=" << aRecording);
    // Checked directly instead of through ReportFailure, which looks for a missing method and
    // would stay silent on a missing environment.
    if (CallVoid("onRecordStateResponse", "(IZ)V", aState, JniFlag(aRecording)) == CALL_NO_ENV)
        RT_INFO_TRACE("JniConfClientSink::OnRecordStateResponse! envTemp" << (void const*)nullptr);
}

void JniConfClientSink::OnRecordStopRequest(unsigned long aSource, unsigned long aDestination) {
    RT_INFO_TRACE("<JniConfClientSink::OnRecordStopRequest> srcUserId=" << aSource << " dstUserId=" << aDestination);
    // Source goes before destination; both are ints in Java, so swapping them would go unnoticed
    // by the lookup.
    if (CallVoid("onRecordStopRequest", "(II)V", JniWord(aSource), JniWord(aDestination)) == CALL_NO_ENV)
        RT_INFO_TRACE("JniConfClientSink::OnRecordStopRequest! envTemp" << (void const*)nullptr);
}

// Java receives the flag and the first text; the numbers and the second text stay here.
void JniConfClientSink::OnSubtitles(bool aFlag, char const* aText, unsigned long aTextLength, unsigned long aNumber,
                                    char const* aSecondText, unsigned long aSecondLength, unsigned long aThirdNumber) {
    (void)aNumber;
    (void)aSecondText;
    (void)aSecondLength;
    (void)aThirdNumber;
    ECallResult result = CallJava("onSubtitles", "(ZLjava/lang/String;)V", [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        // The length is in bytes and unsigned, so a null text is the one case that needs forcing
        // to 0.
        jstring text = JniNewStringFromUtf16LE(aEnv, aText, aText ? aTextLength : 0);
        aEnv->CallVoidMethod(aObject, aMethod, JniFlag(aFlag), text);
        aEnv->DeleteLocalRef(text);
    });
    ReportFailure(result, "CConfClientSink::onSubtitles failed!");
}

void JniConfClientSink::OnFirstJoin(bool aFirstJoin) {
    // A missing Java method costs this event a trace line and nothing more; the meeting code gets
    // no result back.
    ReportFailure(CallVoid("onFirstJoin", "(Z)V", JniFlag(aFirstJoin)), "CConfClientSink::onFirstJoin failed!");
}
