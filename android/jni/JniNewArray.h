// Java byte arrays made from native bytes for a callback.
#pragma once

#include <jni.h>

// A new array of aLength bytes of aData (empty for null data or a length below 1); null when the
// VM could not make it, with nothing left pending.
jbyteArray JniNewByteArray(JNIEnv* aEnv, void const* aData, int aLength);
