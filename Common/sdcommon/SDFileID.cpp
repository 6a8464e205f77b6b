/*
 * Compares, streams, prints, parses and creates the 16-byte file identifier. Both readers, from
 * the stream and from text, work in local variables and assign the caller's identifier only once
 * everything has been read. The text parser first checks the exact shape and then lets sscanf
 * convert the digits.
 */
#include "SDFileID.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <uuid/uuid.h>

#include "RtLog.h"

namespace {

// 32 hex digits, 4 dashes and 2 braces, without the terminating null.
enum { TEXT_LENGTH = 38 };

// The positions of the dashes and braces in the text form; every other character is a hex digit.
bool HasTextShape(CRtString const& aText) {
    // The length is compared first, so the indexing that follows stays inside the string.
    if (aText.size() != TEXT_LENGTH || aText[0] != '{' || aText[TEXT_LENGTH - 1] != '}') return false;
    for (size_t i = 1; i + 1 < TEXT_LENGTH; ++i) {
        // The digits start at index 1 in groups of 8, 4, 4, 4 and 12, which puts the dashes at 9,
        // 14, 19 and 24.
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        // The cast matters because isxdigit is undefined for negative char values.
        if (dash ? aText[i] != '-' : !isxdigit(static_cast<unsigned char>(aText[i]))) return false;
    }
    return true;
}

}  // namespace

bool operator==(GUID const& aLeft, GUID const& aRight) {
    return aLeft.Data1 == aRight.Data1 && aLeft.Data2 == aRight.Data2 && aLeft.Data3 == aRight.Data3 &&
           ::memcmp(aLeft.Data4, aRight.Data4, sizeof(aLeft.Data4)) == 0;
}

// Looks at the same fields as operator==, so two identifiers are equal exactly when neither sorts
// before the other.
bool operator<(GUID const& aLeft, GUID const& aRight) {
    if (aLeft.Data1 != aRight.Data1) return aLeft.Data1 < aRight.Data1;
    if (aLeft.Data2 != aRight.Data2) return aLeft.Data2 < aRight.Data2;
    if (aLeft.Data3 != aRight.Data3) return aLeft.Data3 < aRight.Data3;
    return ::memcmp(aLeft.Data4, aRight.Data4, sizeof(aLeft.Data4)) < 0;
}

CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, GUID const& aId) {
    // The casts fix the wire widths at 4, 2 and 2 bytes.
    aStream << static_cast<unsigned>(aId.Data1) << static_cast<unsigned short>(aId.Data2)
            << static_cast<unsigned short>(aId.Data3);
    return aStream.Write(aId.Data4, sizeof(aId.Data4));
}

CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, GUID& aId) {
    unsigned data1 = 0;
    unsigned short data2 = 0;
    unsigned short data3 = 0;
    GUID read = FMFileID_None;
    aStream >> data1 >> data2 >> data3;
    aStream.Read(read.Data4, sizeof(read.Data4));
    // Checked once, after all four reads, and before aId is touched.
    if (RT_FAILED(aStream.GetResultRead())) return aStream;
    read.Data1 = data1;
    read.Data2 = data2;
    read.Data3 = data3;
    aId = read;
    return aStream;
}

CRtString FMFileIDToString(GUID const& aId) {
    char text[TEXT_LENGTH + 1];
    snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
             static_cast<unsigned>(aId.Data1), static_cast<unsigned>(aId.Data2), static_cast<unsigned>(aId.Data3),
             aId.Data4[0], aId.Data4[1], aId.Data4[2], aId.Data4[3], aId.Data4[4], aId.Data4[5], aId.Data4[6],
             aId.Data4[7]);
    return CRtString(text);
}

bool FMFileIDFromString(CRtString const& aText, GUID& aId) {
    // Needed because sscanf alone would accept shorter groups, leading blanks or signs, and
    // trailing text.
    if (!HasTextShape(aText)) return false;
    unsigned data1 = 0, data2 = 0, data3 = 0;
    unsigned bytes[8] = {};
    int fields = sscanf(aText.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &data1, &data2, &data3, &bytes[0],
                        &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6], &bytes[7]);
    // Three leading fields and eight single bytes.
    if (fields != 11) return false;
    aId.Data1 = data1;
    aId.Data2 = static_cast<uint16_t>(data2);
    aId.Data3 = static_cast<uint16_t>(data3);
    for (int i = 0; i < 8; ++i) aId.Data4[i] = static_cast<uint8_t>(bytes[i]);
    return true;
}

void CoCreateFMFileID(GUID& aId) {
    RT_ERROR_TRACE("CoCreateFMFileID, no implement out of win32!");
    uuid_t raw;
    uuid_generate(raw);
    // The 16 bytes read as the fields in their usual big-endian text order.
    aId.Data1 = (static_cast<uint32_t>(raw[0]) << 24) | (static_cast<uint32_t>(raw[1]) << 16) |
                (static_cast<uint32_t>(raw[2]) << 8) | raw[3];
    // Shifting makes the result independent of the host's byte order: raw bytes 12 and 34 (hex)
    // become 0x1234 and print as 1234.
    aId.Data2 = static_cast<uint16_t>((raw[4] << 8) | raw[5]);
    aId.Data3 = static_cast<uint16_t>((raw[6] << 8) | raw[7]);
    ::memcpy(aId.Data4, raw + 8, sizeof(aId.Data4));
}
