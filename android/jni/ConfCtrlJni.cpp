// Natives of the Java class ConfCtrlJni: the older road's start and exit, the log directory, and
// conference control.
#include <jni.h>

#include <string>

#include "JniByteArrayCopy.h"
#include "JniConfController.h"
#include "JniEntry.h"
#include "JniString.h"
#include "RtLog.h"

// Builds the exported symbol from the Java class's prefix and the native's name; a name that
// differs from the Java declaration is not found by the JVM.
#define CONFCTRL_NATIVE(name) Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_##name

namespace {

// The log's directory buffer holds 511 bytes; a longer path would be cut into another directory.
size_t const kMaxLogPath = 511;

// May return null, which each caller checks before use. The pointer is fetched again for each
// native and kept by none.
CJNIConfClient* ConfClientWrapper() {
    return JniConfController::getInstance()->GetConfClientWrapper();
}

void LogNative(char const* aNative) {
    // Puts the class prefix before the short name, so the callers pass only the last part of the
    // export.
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_" << aNative);
}

// A native that passes its values on: its line, then the wrapper's operation, or aNoWrapper without one.
template <class... Params, class... Args>
int CallWrapper(char const* aNative, int (CJNIConfClient::*aOperation)(Params...), int aNoWrapper,
                Args... aArgs) {
    // The trace comes before the lookup, so a call without a wrapper is logged too. Operation
    // parameters and arguments are deduced apart from each other, which lets an argument convert
    // to the operation's own type at the call. The operation must return int.
    LogNative(aNative);
    CJNIConfClient* wrapper = ConfClientWrapper();
    return wrapper ? (wrapper->*aOperation)(aArgs...) : aNoWrapper;
}

// A native that passes one Java array on: without a wrapper nothing is read; a refused array calls nothing.
template <class Call>
void CallWithCopy(char const* aNative, JNIEnv* aEnv, jbyteArray aArray, jint aLength, Call aCall) {
    LogNative(aNative);
    CJNIConfClient* wrapper = ConfClientWrapper();
    if (!wrapper) return;
    // The copy lives until this function returns, so aCall has to be done with its bytes by then.
    CJniByteArrayCopy copy(aEnv, aArray, aLength);
    if (copy.IsValid()) aCall(*wrapper, copy);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(confInit)(JNIEnv* env, jobject, jobject callbackManager) {
    RT_INFO_TRACE("<NO1: Java_com_vedezadodu_conference_jni_ConferenceJni_ConfInit> jni start");
    JniConfController* controller = JniConfController::getInstance();
    // Java gets this result, kept while the two later steps run. The callback object is handed
    // over before the thread is started, so the thread does not begin without it; keep that order.
    int result = controller->ConfInit(nullptr, 0);
    // A JNIEnv serves only the thread it came from; the JavaVM passed beside it is what another
    // thread can attach through.
    controller->setJnienv(g_jvm, env, callbackManager);
    controller->StartRtThread();
    return result;
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(confExit)(JNIEnv*, jobject) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_confExit start");
    // Java gets 0 whatever happens here; the end line in the log shows that the exit came back.
    JniConfController::getInstance()->ConfExit(nullptr, 0);
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_confExit end");
    return 0;
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(setLogPath)(JNIEnv* env, jobject, jstring path) {
    std::string directory;
    // Each path through this native returns 0, so Java cannot tell a refused path from an accepted
    // one; only the traces differ.
    if (!JniGetStringUtf8(env, path, directory)) return 0;
    // size() counts UTF-8 bytes, not characters: 200 characters of three bytes each make 600 and
    // are refused, while exactly 511 bytes pass.
    if (directory.size() > kMaxLogPath) {
        RT_ERROR_TRACE(
            "<Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_setLogPath> path too long, length="
            << (unsigned)directory.size());
        return 0;
    }
    // &directory[0] gives the writable pointer that c_str() would not. Since C++11 it points at
    // zero-terminated text, also for an empty string.
    JniConfController::getInstance()->SetLogPath(&directory[0], static_cast<int>(directory.size()));
    RT_INFO_TRACE("<Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_setLogPath>");
    return 0;
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(setUserRole)(JNIEnv*, jobject, jint, jint) {}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(joinConf)(JNIEnv* env, jobject, jbyteArray xml, jint length) {
    // A length of 0 or less is refused before the trace and before the array is touched, so such a
    // call leaves no line in the log.
    if (length < 1) return -1;
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_joinConf length=" << length);
    CJniByteArrayCopy copy(env, xml, length);
    CJNIConfClient* wrapper = ConfClientWrapper();
    // A refused array and a missing wrapper both give the -1 of a short length; any other value
    // comes from JoinConference. The array is copied before the wrapper is looked at, unlike in
    // CallWithCopy.
    if (!copy.IsValid() || !wrapper) return -1;
    return wrapper->JoinConference(copy.Data(), copy.Length());
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(leaveConf)(JNIEnv*, jobject) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_leaveConf");
    // The result of leaving is not passed on: Java gets 0 with or without a wrapper.
    if (CJNIConfClient* wrapper = ConfClientWrapper()) wrapper->LeaveConference(0);
    return 0;
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(getSelfID)(JNIEnv*, jobject) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_getSelfID");
    // Stays 0 without a wrapper. The unsigned id goes to Java by its bits, so 4000000000 arrives
    // there as -294967296.
    unsigned int id = 0;
    if (CJNIConfClient* wrapper = ConfClientWrapper()) wrapper->GetSelfID(&id);
    return static_cast<jint>(id);
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(closeConference)(JNIEnv*, jobject) {
    // The 0 only fills the parameter, as this native returns nothing to Java.
    CallWrapper("closeConference", &CJNIConfClient::CloseConference, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(IsSupportSvc)(JNIEnv*, jobject) {
    // The 0 for a missing wrapper looks to Java the same as a 0 answered by the wrapper.
    return CallWrapper("IsSupportSvc", &CJNIConfClient::IsSupportSvc, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(IsSupportCloudRecord)(JNIEnv*, jobject) {
    return CallWrapper("IsSupportCloudRecord", &CJNIConfClient::IsSupportCloudRecord, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(setMeetingBox)(JNIEnv*, jobject) {
    return CallWrapper("setMeetingBox", &CJNIConfClient::SetMeetingBox, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(setMixVideo)(JNIEnv*, jobject) {
    return CallWrapper("setMixVideo", &CJNIConfClient::SetMixVideo, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(beginRecord)(JNIEnv*, jobject, jboolean start) {
    // What the wrapper answers is dropped, so Java reads 0 in each case.
    CallWrapper("beginRecord", &CJNIConfClient::BeginRecord, 0, start != 0);
    return 0;
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(callReson)(JNIEnv*, jobject, jboolean flag, jint value, jint userId) {
    // The id goes through unsigned first because unsigned long has 64 bits on 64-bit Android: -1
    // becomes 4294967295, where a direct cast would extend the sign over the upper half.
    CallWrapper("callReson", &CJNIConfClient::CallRespose, 0, flag != 0, static_cast<int>(value),
                static_cast<unsigned long>(static_cast<unsigned>(userId)));
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(kickUser)(JNIEnv*, jobject, jint userId) {
    // Ids are unsigned on the native side; the cast keeps the bits of the Java int.
    CallWrapper("kickUser", &CJNIConfClient::KickUser, 0, static_cast<unsigned>(userId));
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(userRole2Host)(JNIEnv*, jobject, jint userId) {
    CallWrapper("userRole2Host", &CJNIConfClient::UserRole2Host, 0, static_cast<unsigned>(userId));
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(userRole2Attendee)(JNIEnv*, jobject, jint userId) {
    CallWrapper("userRole2Attendee", &CJNIConfClient::UserRole2Attendee, 0, static_cast<unsigned>(userId));
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(setUserName)(JNIEnv* env, jobject, jint userId, jbyteArray name,
                                                    jint length) {
    // Only the user id is captured; the name reaches the lambda as the copy CallWithCopy has
    // already checked.
    CallWithCopy("setUserName", env, name, length,
                 [userId](CJNIConfClient& aWrapper, CJniByteArrayCopy& aName) {
                     aWrapper.SetUserName(static_cast<unsigned>(userId), aName.Data(), aName.Length());
                 });
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(InviteH323User)(JNIEnv* env, jobject, jstring gatewayIp, jstring mcuIp,
                                                       jstring userName, jint type) {
    LogNative("InviteH323User");
    // Fetched ahead of the strings so that the test below can stop at a missing wrapper before any
    // text is converted.
    CJNIConfClient* wrapper = ConfClientWrapper();
    std::string gateway, mcu, user;
    // Every string is looked at before any is read.
    if (!wrapper || !gatewayIp || !mcuIp || !userName || !JniGetStringUtf8(env, gatewayIp, gateway) ||
        !JniGetStringUtf8(env, mcuIp, mcu) || !JniGetStringUtf8(env, userName, user))
        return;
    // The three pointers belong to local strings and are valid only until this call returns.
    wrapper->InviteH323User(gateway.c_str(), mcu.c_str(), user.c_str(), type);
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(invitePhones)(JNIEnv* env, jobject, jbyteArray first, jint firstLength,
                                                     jbyteArray second, jint secondLength) {
    // Both arrays are looked at before either is read.
    if (!second || secondLength < 0 || secondLength > env->GetArrayLength(second))
        return LogNative("invitePhones");
    // Here the second length is known to lie within its array. CallWithCopy writes the native's
    // line itself and the early return above writes its own, so each call is logged once.
    CallWithCopy("invitePhones", env, first, firstLength,
                 [=](CJNIConfClient& aWrapper, CJniByteArrayCopy& aNumber) {
                     // The second array is copied only once a wrapper exists and the first copy is
                     // valid. Capturing env is fine because the lambda runs on this thread before
                     // the native returns.
                     CJniByteArrayCopy name(env, second, secondLength);
                     // Checked again although the length was tested above: without a valid copy
                     // nobody is invited.
                     if (name.IsValid())
                         aWrapper.InvitePhones(aNumber.Data(), aNumber.Length(), name.Data(), name.Length());
                 });
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(cancelInvitePhone)(JNIEnv* env, jobject, jbyteArray phones,
                                                          jint length) {
    // The phones travel as one block of bytes with its length; nothing here splits or reads them.
    CallWithCopy("cancelInvitePhone", env, phones, length,
                 [](CJNIConfClient& aWrapper, CJniByteArrayCopy& aPhones) {
                     aWrapper.CancelInvitePhone(aPhones.Data(), aPhones.Length());
                 });
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(startLocalRecord)(JNIEnv* env, jobject, jbyteArray path, jint length,
                                                         jboolean b1, jint i1, jint i2, jint i3, jboolean b2,
                                                         jint i4, jint i5, jint i6, jint i7) {
    // The flags become bool and the numbers pass in Java's order. Seven of them are plain ints, so
    // the compiler would not notice two being swapped; check positions when changing this list.
    CallWithCopy("startLocalRecord", env, path, length,
                 [=](CJNIConfClient& aWrapper, CJniByteArrayCopy& aPath) {
                     aWrapper.StartLocalRecord(aPath.Data(), aPath.Length(), b1 != 0, i1, i2, i3, b2 != 0, i4,
                                               i5, i6, i7);
                 });
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(stopLocalRecord)(JNIEnv*, jobject) {
    CallWrapper("stopLocalRecord", &CJNIConfClient::StopLocalRecord, 0);
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(startRecordPCMFile)(JNIEnv* env, jobject, jbyteArray path,
                                                           jint length) {
    CallWithCopy("startRecordPCMFile", env, path, length,
                 [](CJNIConfClient& aWrapper, CJniByteArrayCopy& aPath) {
                     // Only the pointer goes on, so the length from Java serves just to make the
                     // copy.
                     aWrapper.StartRecordPCMFile(aPath.Data());
                 });
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(stopRecordPCMFile)(JNIEnv*, jobject) {
    CallWrapper("stopRecordPCMFile", &CJNIConfClient::StopRecordPCMFile, 0);
}

// The bytes are copied (and freed again) whether or not a wrapper exists.
JNIEXPORT void JNICALL CONFCTRL_NATIVE(transparentSendUserData)(JNIEnv* env, jobject, jbyteArray data,
                                                                jint length) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_confctrl_jni_ConfCtrlJni_transparentSendUserData(0),env:"
                  << (void*)env << ",length=" << length);
    CJniByteArrayCopy copy(env, data, length);
    CJNIConfClient* wrapper = ConfClientWrapper();
    // Both conditions are tested after the copy is made. The operation takes the length first and
    // the bytes second, and views the same bytes as unsigned without changing them.
    if (copy.IsValid() && wrapper)
        wrapper->Transparent_SendUserData(static_cast<unsigned long>(copy.Length()),
                                          reinterpret_cast<unsigned char const*>(copy.Data()));
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(beginCloudRecord)(JNIEnv*, jobject, jint a, jint b, jint c, jint d) {
    // Each value keeps its 32 bits as it turns unsigned, so a -1 from Java is passed as
    // 4294967295.
    return CallWrapper("beginCloudRecord", &CJNIConfClient::BeginCloudRecord, 0, static_cast<unsigned>(a),
                       static_cast<unsigned>(b), static_cast<unsigned>(c), static_cast<unsigned>(d));
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(stopCloudRecord)(JNIEnv*, jobject) {
    return CallWrapper("stopCloudRecord", &CJNIConfClient::StopCloudRecord, 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(setLayout)(JNIEnv*, jobject, jint type, jint value) {
    return CallWrapper("setLayout", &CJNIConfClient::SetLayout, 0, static_cast<unsigned>(type),
                       static_cast<unsigned>(value));
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(getUserViewState)(JNIEnv*, jobject, jint userId) {
    // Nothing is returned to Java here, not even the int that the wrapper's operation gives.
    CallWrapper("getUserViewState", &CJNIConfClient::GetUserViewState, 0, static_cast<unsigned>(userId));
}

JNIEXPORT void JNICALL CONFCTRL_NATIVE(updateASState)(JNIEnv*, jobject, jboolean sharing) {
    CallWrapper("updateASState", &CJNIConfClient::UpdateASState, 0, sharing != 0);
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(updateLiveState)(JNIEnv*, jobject, jint state) {
    return CallWrapper("updateLiveState", &CJNIConfClient::UpdateLiveState, 0, static_cast<int>(state));
}

JNIEXPORT jint JNICALL CONFCTRL_NATIVE(getLiveState)(JNIEnv*, jobject) {
    // The one use of CallWrapper with -1 for a missing wrapper, so that case differs from a state
    // of 0.
    return CallWrapper("getLiveState", &CJNIConfClient::GetLiveState, -1);
}

}  // extern "C"
