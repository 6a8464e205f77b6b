// What the natives of the Java class ConfManageJni share: their export names, the reading of a
// Java string, and the start and end lines around the call of a wrapper.
#pragma once

#include <jni.h>

#include <string>

#include "JniString.h"
#include "RtLog.h"

#define CONFMANAGE_NATIVE(name) Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_##name
#define CONFMANAGE_NAME "Java_com_vedezadodu_conference_confmanage_jni_ConfManageJni_"

// A Java string as UTF-8, read before the wrapper is looked up; a null string is empty.
inline std::string ConfManageRead(JNIEnv* aEnv, jstring aText) {
    std::string text;
    JniGetStringUtf8(aEnv, aText, text);
    return text;
}

// aCall(wrapper) when there is a wrapper, between the native's start and end lines.
template <class Wrapper, class Call>
void ConfManageCall(char const* aName, Wrapper* aWrapper, Call aCall) {
    RT_INFO_TRACE("<" CONFMANAGE_NAME << aName << "> jni start");
    if (aWrapper) aCall(*aWrapper);
    RT_INFO_TRACE("<" CONFMANAGE_NAME << aName << "> jni end");
}
