// CJniByteArrayCopy: the first `length` bytes of a Java byte array in a zero-filled buffer of
// length + 1 bytes, so a text always ends in a terminator. A null array, or a length below 0 or
// above the array's, is refused before anything is read.
#pragma once

#include <jni.h>

#include <vector>

class CJniByteArrayCopy {
public:
    CJniByteArrayCopy(JNIEnv* aEnv, jbyteArray aArray, jint aLength);

    bool IsValid() const { return m_bValid; }
    char* Data() { return m_Buffer.data(); }
    int Length() const { return m_nLength; }

private:
    std::vector<char> m_Buffer;
    int m_nLength;
    bool m_bValid;
};
