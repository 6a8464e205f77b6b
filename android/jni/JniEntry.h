// The library's load hook and the Java VM it stores for every thread guard of the sinks.
#pragma once

#include <jni.h>

extern JavaVM* g_jvm;

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* aVm, void* aReserved);
