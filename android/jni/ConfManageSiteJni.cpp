// Natives of the Java class ConfManageJni for the conference manager: site, login and logout, the
// meeting list and details, scheduling and the join through the site.
#include <jni.h>
#include <stdint.h>

#include <string>

#include "ConfManageNatives.h"
#include "JniConfController.h"

namespace {

// Fetched anew for each native and possibly null; WithWrapper leaves that check to ConfManageCall,
// while the natives that call this directly test it themselves.
CJNIConfClient* Wrapper() {
    return JniConfController::getInstance()->GetConfClientWrapper();
}

// Each native of this file with its start and end lines.
template <class Call>
void WithWrapper(char const* aName, Call aCall) {
    // Runs aCall before returning, so lambdas may refer to the caller's local strings.
    ConfManageCall(aName, Wrapper(), aCall);
}

// A Java long as the 32-bit value the manager takes: its low 32 bits.
long Low32(jlong aValue) {
    // Unsigned steps drop the upper half, then int32_t restores the sign before widening to long.
    // So 4294967297 gives 1 and 4294967295 gives -1, the same whether long has 32 or 64 bits.
    return static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(aValue))));
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(logout)(JNIEnv*, jclass) {
    WithWrapper("logout", [](CJNIConfClient& aWrapper) { aWrapper.Logout(); });
    // Here, as in setSite, login, joinConf and getConfInfo, the 0 is fixed and does not report how
    // the request went.
    return 0;
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(setSite)(JNIEnv* env, jclass, jstring site) {
    std::string const text = ConfManageRead(env, site);
    // The log shows this native as SetSite with a capital S, unlike its export name; search for
    // that spelling.
    WithWrapper("SetSite", [&](CJNIConfClient& aWrapper) { aWrapper.SetSite(text.c_str()); });
    return 0;
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(login)(JNIEnv* env, jclass, jstring name, jstring password) {
    std::string const user = ConfManageRead(env, name), secret = ConfManageRead(env, password);
    // The start and end lines carry only the native's name, so neither text is written to the log
    // here.
    WithWrapper("login", [&](CJNIConfClient& aWrapper) { aWrapper.Login(user.c_str(), secret.c_str()); });
    return 0;
}

JNIEXPORT void JNICALL CONFMANAGE_NATIVE(getConfList)(JNIEnv*, jclass) {
    WithWrapper("getConfList", [](CJNIConfClient& aWrapper) { aWrapper.GetConfList(); });
}

JNIEXPORT void JNICALL CONFMANAGE_NATIVE(scheduleImmediatelyConf)(JNIEnv* env, jclass, jstring first, jstring second,
                                                                  jint a, jint b, jint c) {
    std::string const subject = ConfManageRead(env, first), password = ConfManageRead(env, second);
    WithWrapper("scheduleImmediatelyConf", [&](CJNIConfClient& aWrapper) {
        // The three numbers pass unchanged and in Java's order; being of one type, they could be
        // swapped without a compiler error.
        aWrapper.ScheduleImmediatelyConf(subject.c_str(), password.c_str(), a, b, c);
    });
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(joinConf)(JNIEnv* env, jclass, jstring first, jstring second,
                                                   jstring third) {
    std::string const confId = ConfManageRead(env, first), password = ConfManageRead(env, second), name = ConfManageRead(env, third);
    WithWrapper("joinConf", [&](CJNIConfClient& aWrapper) {
        // Three texts select this form of JoinConference; the joinConf of ConfCtrlJni calls the
        // form that takes a buffer and its length.
        aWrapper.JoinConference(confId.c_str(), password.c_str(), name.c_str());
    });
    return 0;
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(getConfInfo)(JNIEnv* env, jclass, jstring conference) {
    std::string const confId = ConfManageRead(env, conference);
    WithWrapper("getConfInfo", [&](CJNIConfClient& aWrapper) { aWrapper.GetConfInfo(confId.c_str()); });
    return 0;
}

JNIEXPORT void JNICALL CONFMANAGE_NATIVE(scheduleReservedConf)(JNIEnv* env, jclass, jstring first, jstring second,
                                                               jint a, jstring startTime, jstring endTime, jint b,
                                                               jint c, jint d) {
    // All four texts are read before the wrapper is looked up, so the line below shows the times
    // even when nothing is then scheduled.
    std::string const subject = ConfManageRead(env, first), password = ConfManageRead(env, second), start = ConfManageRead(env, startTime),
                      end = ConfManageRead(env, endTime);
    RT_INFO_TRACE("2222222 startTime = " << start << ",endtime = " << end);
    // Java supplies the first eight arguments. The rest, from the bandwidth to the H323 audio
    // encoding, are fixed here, so changing one for a reserved meeting means changing this call.
    if (CJNIConfClient* wrapper = Wrapper())
        wrapper->ScheduleReservedConf(subject.c_str(), password.c_str(), a, start.c_str(), end.c_str(), b, c, d,
                                      QX_BandWidth(0), QX_Resolution(2), QX_AudioMode(0), "TCP", false,
                                      QX_H323_Resolution(1), QX_H323_BandWidth(0), QX_H323_VideoEncode(34),
                                      QX_H323_AudioEncode(1));
}

JNIEXPORT jint JNICALL CONFMANAGE_NATIVE(scheduleImmediatelyConfEx)(JNIEnv* env, jclass, jstring first,
                                                                    jstring second, jint a, jboolean flag, jlong b,
                                                                    jint c, jint d, jlong e, jstring third,
                                                                    jstring fourth, jstring fifth, jint f) {
    // Five texts in the order of Java's parameters; they must stay alive until the call below has
    // returned, as it takes their c_str() pointers.
    std::string const subject = ConfManageRead(env, first), password = ConfManageRead(env, second), attendees = ConfManageRead(env, third),
                      emails = ConfManageRead(env, fourth), userIds = ConfManageRead(env, fifth);
    // Written by hand instead of through WithWrapper: the name starts with a capital S and the
    // text lacks the word jni, so a search for "jni start" misses it.
    RT_INFO_TRACE("<" CONFMANAGE_NAME "ScheduleImmediatelyConfEx> start");
    // The mask keeps the eight bits of the jboolean, and any of them set means true. The two Java
    // longs go through Low32, so their upper halves are lost.
    if (CJNIConfClient* wrapper = Wrapper())
        wrapper->ScheduleImmediatelyConfEx(subject.c_str(), password.c_str(), a, (flag & 0xFF) != 0, Low32(b), c, d,
                                           Low32(e), attendees.c_str(), emails.c_str(), userIds.c_str(), f);
    // Appears without a wrapper too, so the pair of lines does not prove that a request was sent.
    RT_INFO_TRACE("<" CONFMANAGE_NAME "ScheduleImmediatelyConfEx> end");
    return 0;
}

}  // extern "C"
