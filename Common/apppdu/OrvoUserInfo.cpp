/*
 * Converts a u32 to and from a short tagged string; both directions apply the same byte-order
 * conversion, so one can't change without the other.
 */
#include "OrvoUserInfo.h"

#include <string.h>

#include "RtByteStream.h"
#include "RtDefines.h"

int COrvoUserInfo::Encode(unsigned char& aKind, void* aValue, CRtString& aOut) {
    if (aKind != KIND_VALUE || !aValue) return RT_ERROR_FAILURE;
    unsigned value;
    ::memcpy(&value, aValue, sizeof(value));
    CRtHostConvertorIntelFirst::Swap(&value, sizeof(value));
    CRtString packed(1, static_cast<char>(aKind));
    packed.append(reinterpret_cast<char const*>(&value), sizeof(value));
    // The string is built apart and swapped in last, so aOut is replaced whole.
    aOut.swap(packed);
    return RT_OK;
}

int COrvoUserInfo::Decode(CRtString const& aIn, unsigned char& aKind, void* aValue) {
    // The length is tested first, so an empty string is never indexed. Bytes after the fifth are
    // ignored.
    if (aIn.size() < ENCODED_LENGTH || static_cast<unsigned char>(aIn[0]) != KIND_VALUE || !aValue)
        return RT_ERROR_FAILURE;
    unsigned value;
    ::memcpy(&value, aIn.data() + 1, sizeof(value));
    CRtHostConvertorIntelFirst::Swap(&value, sizeof(value));
    ::memcpy(aValue, &value, sizeof(value));
    aKind = KIND_VALUE;
    return RT_OK;
}
