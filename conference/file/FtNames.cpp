/*
 * Cuts names out of paths, turns received names into plain file names and formats the local time;
 * the functions work on their arguments or the clock alone, without shared state.
 */
#include "FtNames.h"

#include <stdio.h>
#include <time.h>

#include "RtTimeValue.h"

CRtString GetFileName(CRtString const& aPath) {
    // A slash counts only when there is no backslash: C:\a/b.txt gives a/b.txt.
    CRtString::size_type cut = aPath.rfind('\\');
    if (cut == CRtString::npos) cut = aPath.rfind('/');
    return cut == CRtString::npos ? aPath : CRtString(aPath.substr(cut + 1));
}

CRtString SafeReceivedName(CRtString const& aName, unsigned aHandle) {
    CRtString::size_type cut = aName.find_last_of("\\/");
    CRtString name;
    for (CRtString::size_type i = cut == CRtString::npos ? 0 : cut + 1; i < aName.size(); ++i) {
        // As a signed char, a UTF-8 byte above 0x7F would be negative and be dropped like a
        // control character.
        unsigned char c = static_cast<unsigned char>(aName[i]);
        if (c >= 0x20 && c != 0x7F) name += static_cast<char>(c);
    }
    // For handle 7, the name docs/.. becomes file-7.
    if (name.empty() || name == "." || name == "..") name = "file-" + std::to_string(aHandle);
    return name;
}

CRtString LocalTimeText() {
    time_t now = static_cast<time_t>(CRtTimeValue::GetTimeOfDay().GetSec());
    struct tm local;
    if (!localtime_r(&now, &local)) return CRtString();
    char text[64];
    snprintf(text, sizeof(text), "%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
