#include "JniByteArrayCopy.h"

CJniByteArrayCopy::CJniByteArrayCopy(JNIEnv* aEnv, jbyteArray aArray, jint aLength)
    : m_nLength(0), m_bValid(false) {
    if (!aArray || aLength < 0 || aLength > aEnv->GetArrayLength(aArray)) return;
    m_Buffer.assign(static_cast<size_t>(aLength) + 1, '\0');
    // The region copy leaves no array elements to release on any path.
    aEnv->GetByteArrayRegion(aArray, 0, aLength, reinterpret_cast<jbyte*>(m_Buffer.data()));
    m_nLength = aLength;
    m_bValid = true;
}
