/*
 * Copies native bytes into a new Java array, clearing the pending OutOfMemoryError on failure so
 * that the caller may go on making JNI calls.
 */
#include "JniNewArray.h"

jbyteArray JniNewByteArray(JNIEnv* aEnv, void const* aData, int aLength) {
    jsize length = aData && aLength > 0 ? aLength : 0;
    jbyteArray array = aEnv->NewByteArray(length);
    if (!array) {
        aEnv->ExceptionClear();
        return nullptr;
    }
    if (length > 0) aEnv->SetByteArrayRegion(array, 0, length, static_cast<jbyte const*>(aData));
    return array;
}
