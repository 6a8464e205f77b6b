// COrvoUserInfo: packs one user-info value into the 5-byte string a kind byte and a u32 make.
#pragma once

#include "RtString.h"

class COrvoUserInfo {
public:
    enum { KIND_VALUE = 0, ENCODED_LENGTH = 5 };

    COrvoUserInfo() = delete;

    // Kind 0 only: aOut becomes the kind byte and the u32 at aValue; any other kind gives 10001
    // and leaves aOut alone.
    static int Encode(unsigned char& aKind, void* aValue, CRtString& aOut);
    // Reads kind 0 and its u32 into aValue; 10001, changing nothing, for another kind or fewer than
    // 5 bytes.
    static int Decode(CRtString const& aIn, unsigned char& aKind, void* aValue);
};
