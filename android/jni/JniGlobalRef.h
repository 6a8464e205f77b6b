// The bridge's Java global references, made and deleted in one place so that a test can see how
// many are alive.
#pragma once

#include <jni.h>

jobject JniNewGlobalRef(JNIEnv* aEnv, jobject aObject);
// Nothing for a null reference.
void JniDeleteGlobalRef(JNIEnv* aEnv, jobject aRef);
int JniLiveGlobalRefs();
