// Strings across the Java boundary. Texts from outside (network, site, files) reach Java through
// the lossy UTF-8 decoder, never as raw bytes through NewStringUTF (modified UTF-8, which CheckJNI
// refuses); strings from Java leave as standard UTF-8.
#pragma once

#include <jni.h>
#include <stddef.h>

#include <string>

// aLength bytes of UTF-8 (ill-formed sequences as U+FFFD); a null text gives an empty string.
jstring JniNewStringFromUtf8(JNIEnv* aEnv, char const* aText, size_t aLength);
// A zero-terminated UTF-8 text.
jstring JniNewStringFromUtf8(JNIEnv* aEnv, char const* aText);
// aBytes / 2 little-endian UTF-16 units; an odd last byte is dropped.
jstring JniNewStringFromUtf16LE(JNIEnv* aEnv, char const* aText, size_t aBytes);
// False, aOut untouched, for a null string.
bool JniGetStringUtf8(JNIEnv* aEnv, jstring aString, std::string& aOut);
