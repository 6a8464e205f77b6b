// Natives of the Java class ConfManageJni for instant messaging: each is sent through the IM call
// wrapper to the conference manager on the main worker thread while the Java caller waits.
#include <jni.h>

#include <string>

#include "ConfManageNatives.h"
#include "JniByteArrayCopy.h"
#include "JniConfController.h"

namespace {

// Null when the controller has no IM wrapper; ConfManageCall checks for that, so the natives below
// need not.
CJNIImClient* Wrapper() {
    return JniConfController::getInstance()->GetImClientWrapper();
}

template <class Call>
void WithWrapper(char const* aName, Call aCall) {
    // aCall has run by the time this returns, which is why the natives can capture their locals by
    // reference. The start and end lines are written even without a wrapper.
    ConfManageCall(aName, Wrapper(), aCall);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL CONFMANAGE_NATIVE(getIMOrgaztion)(JNIEnv* env, jclass, jstring text) {
    // The string is a local that outlives the call below, so its c_str() stays valid throughout
    // it.
    std::string const parent = ConfManageRead(env, text);
    WithWrapper("getIMOrgaztion", [&](CJNIImClient& aWrapper) { aWrapper.GetIMOrgaztion(parent.c_str()); });
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(getIMUserInfo)(JNIEnv*, jclass, jint value) {
    // The wrapper's result, if it has one, is not kept; Java reads 0 in each case.
    WithWrapper("getIMUserInfo", [&](CJNIImClient& aWrapper) { aWrapper.GetIMUserInfo(value); });
    return 0;
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(setIMUserInfo)(JNIEnv* env, jclass, jint value, jstring text) {
    std::string const duty = ConfManageRead(env, text);
    // Stays 0 when there is no wrapper, which Java cannot tell from a 0 that SetIMUserInfo
    // returned.
    int result = 0;
    WithWrapper("setIMUserInfo", [&](CJNIImClient& aWrapper) { result = aWrapper.SetIMUserInfo(value, duty.c_str()); });
    return result;
}

JNIEXPORT void JNICALL CONFMANAGE_NATIVE(webGetIMServerList)(JNIEnv*, jclass, jint value) {
    WithWrapper("webGetIMServerList", [&](CJNIImClient& aWrapper) {
        // Passing through unsigned int keeps the sign from spreading into a 64-bit unsigned long:
        // -1 becomes 4294967295.
        aWrapper.Web_GetIMServerList(static_cast<unsigned long>(static_cast<unsigned int>(value)));
    });
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(loginIM)(JNIEnv* env, jclass, jstring first, jstring second, jint value) {
    std::string const name = ConfManageRead(env, first), other = ConfManageRead(env, second);
    int result = 0;
    WithWrapper("loginIM",
                [&](CJNIImClient& aWrapper) { result = aWrapper.LoginIM(name.c_str(), other.c_str(), value); });
    // Folds each nonzero result into 1, so -3 and 7 look alike to Java. Without a wrapper the
    // result is still 0.
    return result == 0 ? 0 : 1;
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(logoffIM)(JNIEnv*, jclass) {
    WithWrapper("logoffIM", [](CJNIImClient& aWrapper) { aWrapper.LogoffIM(); });
    // Returned with or without a wrapper; it says nothing about the logoff.
    return 1;
}

JNIEXPORT void JNICALL CONFMANAGE_NATIVE(setPresence)(JNIEnv*, jclass, jint value) {
    WithWrapper("setPresence", [&](CJNIImClient& aWrapper) { aWrapper.SetPresence(value); });
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(sendIMChat)(JNIEnv* env, jclass, jint userId, jbyteArray message,
                                                     jint length) {
    int result = 0;
    WithWrapper("sendIMChat", [&](CJNIImClient& aWrapper) {
        // Traced inside the lambda, so the length appears only when a wrapper exists.
        RT_INFO_TRACE("<" CONFMANAGE_NAME "sendIMChat> length:" << length);
        // A length beyond the array (or below 0) sends nothing.
        CJniByteArrayCopy copy(env, message, length);
        // A refused array yields the same 1 as a nonzero result of SendIMChat, while a missing
        // wrapper leaves the 0 set above.
        result = copy.IsValid() ? aWrapper.SendIMChat(static_cast<unsigned long>(static_cast<unsigned int>(userId)),
                                                      copy.Data(), copy.Length())
                                : 1;
    });
    return result == 0 ? 0 : 1;
}

JNIEXPORT void JNICALL CONFMANAGE_NATIVE(subscribeUserStatus)(JNIEnv*, jclass) {
    WithWrapper("subscribeUserStatus", [](CJNIImClient& aWrapper) { aWrapper.SubscribeUserStatus(); });
}

JNIEXPORT void JNICALL CONFMANAGE_NATIVE(getUserOrg)(JNIEnv*, jclass) {
    WithWrapper("getUserOrg", [](CJNIImClient& aWrapper) { aWrapper.GetUserOrg(); });
}

}  // extern "C"
