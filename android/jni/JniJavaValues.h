// Native values as the Java arguments of a callback.
#pragma once

#include <jni.h>

inline jboolean JniFlag(bool aValue) {
    return aValue ? JNI_TRUE : JNI_FALSE;
}

// Java ints carry the 32-bit ids and words as they are.
inline jint JniWord(unsigned long aValue) {
    return static_cast<jint>(static_cast<unsigned int>(aValue));
}
