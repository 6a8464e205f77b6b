/*
 * Searches text backwards without regard to case, and forwards the sleep to the thread manager's
 * helper.
 */
#include "RtStringUtil.h"

#include <strings.h>

#include <cstring>

#include "RtThreadManager.h"

char* rt_strcaserstr(char* aText, char* aNeedle) {
    if (!aText || !aNeedle || !*aText || !*aNeedle) {
        return nullptr;
    }
    size_t const textLength = ::strlen(aText);
    size_t const needleLength = ::strlen(aNeedle);
    if (needleLength > textLength) {
        return nullptr;
    }
    // Starts at the last place where the needle fits: for "abcABC" and "bc" that is offset 4,
    // which matches at once. The start of the text is tested before stepping back, so the pointer
    // never moves below it.
    for (char* at = aText + (textLength - needleLength);; --at) {
        if (::strncasecmp(at, aNeedle, needleLength) == 0) {
            return at;
        }
        if (at == aText) {
            return nullptr;
        }
    }
}

void Sleep(unsigned aMsec) {
    CRtThreadManager::SleepMs(aMsec);
}
