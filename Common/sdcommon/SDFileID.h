// The 16-byte identifier of a share-data file (a group ID is made from one): its order, its wire
// form (u32, u16, u16, then 8 raw bytes), its 38-character text form and the making of a new one.
#pragma once

#include <stdint.h>

#include "RtByteStream.h"
#include "RtString.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// The all-zero identifier: no file.
inline constexpr GUID FMFileID_None = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

bool operator==(GUID const& aLeft, GUID const& aRight);
inline bool operator!=(GUID const& aLeft, GUID const& aRight) {
    return !(aLeft == aRight);
}
// Data1 (unsigned), then Data2, Data3, then Data4 bytewise.
bool operator<(GUID const& aLeft, GUID const& aRight);

CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, GUID const& aId);
// A failed read leaves the identifier as it was.
CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, GUID& aId);

// "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}": 38 characters, upper-case hexadecimal.
CRtString FMFileIDToString(GUID const& aId);
// Reads the text form back; false (and aId untouched) for anything that is not exactly that form.
bool FMFileIDFromString(CRtString const& aText, GUID& aId);
// A fresh identifier from libuuid.
void CoCreateFMFileID(GUID& aId);
