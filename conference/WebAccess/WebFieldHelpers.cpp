/*
 * Supplies the text, digest, cipher, time and folder helpers that request code calls while it
 * prepares fields. The functions share no state of their own, apart from the process-wide zone
 * setting that GetTimezone refreshes. Failures show as an empty string or an error code.
 */
#include "WebFieldHelpers.h"

#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <list>
#include <new>

#include "RtBase64.h"
#include "RtCipher.h"
#include "RtLog.h"
#include "RtMd5.h"
#include "RtTimeValue.h"

namespace {

size_t const kTimeStampSize = 32;

}  // namespace

// The parameter is a non-const reference, so a temporary cannot be passed; the other conversions
// accept one.
CRtString Ascii2UTF8(CRtString& aText) { return aText; }
CRtString UTF82Ascii(CRtString const& aText) { return aText; }
CRtString Unicode2Ascii(CRtString const& aText) { return aText; }
CRtString Ascii2Unicode(CRtString const& aText) { return aText; }
CRtString UTF82Unicode(CRtString const& aText) { return aText; }
CRtString Unicode2UTF8(CRtString const& aText) { return aText; }

CRtString MD5Field(CRtString const& aText) {
    static char const kHex[] = "0123456789ABCDEF";
    unsigned char digest[16];
    MD5(reinterpret_cast<unsigned char const*>(aText.data()), aText.size(), digest);
    CRtString text;
    for (unsigned char const byte : digest) {
        // High half first: the byte 0x3F becomes "3F".
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

CRtString AES256Field(CRtString const& aText, unsigned char*& aBuffer, unsigned& aSize, CRtString const& aKey,
                      bool aEncode) {
    std::string decoded;
    if (!aEncode) RtBase64Decode(aText.c_str(), decoded);
    std::string const& input = aEncode ? static_cast<std::string const&>(aText) : decoded;
    unsigned const length = static_cast<unsigned>(input.size());
    // Empty input ends here, so an empty result can mean either nothing to do or a failure.
    if (length == 0) return CRtString();
    if (aSize < length) {
        // The old content is not needed, so it is freed before the larger block is requested. On
        // failure the pointer is null and the size 0, which leaves the pair consistent for the
        // caller.
        delete[] aBuffer;
        aBuffer = new (std::nothrow) unsigned char[length];
        aSize = aBuffer ? length : 0;
        if (!aBuffer) return CRtString();
    }
    unsigned outLength = 0;
    // The encrypting call serves both directions, because OFB combines the data with the same key
    // stream either way.
    int const rv = RtCryptoEncrypt(const_cast<char*>(input.data()), static_cast<int>(length),
                                   const_cast<char*>(aKey.data()), static_cast<int>(aKey.size()), 1, aBuffer,
                                   &outLength, 1);
    if (rv != RT_OK || outLength != length) return CRtString();
    char const* pOut = reinterpret_cast<char const*>(aBuffer);
    if (!aEncode) return CRtString(pOut, outLength);
    std::string encoded;
    RtBase64Encode(pOut, outLength, encoded);
    return encoded;
}

long GetTimezone() {
    // tzset fills the global timezone that is returned next.
    tzset();
    return timezone;
}

CRtString GetTimeStamp() {
    time_t const now = static_cast<time_t>(CRtTimeValue::GetTimeOfDay().GetSec());
    struct tm local = {};
    localtime_r(&now, &local);
    char buffer[kTimeStampSize];
    int const n = snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(buffer)) {
        RT_WARNING_TRACE("GetTimeStamp, string will be truncated.");
        if (n < 0) return CRtString();
        buffer[sizeof(buffer) - 1] = '\0';
    }
    return buffer;
}

bool DirExists(CRtString const& aPath) {
    struct stat info;
    return ::stat(aPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int MakeDir(CRtString const& aPath) {
    std::list<CRtString> missing;
    CRtString rest = aPath;
    bool reached = false;
    for (size_t slash = rest.rfind('/'); slash != CRtString::npos; slash = rest.rfind('/')) {
        rest.erase(slash);
        if (rest.empty() || DirExists(rest)) {
            reached = true;
            break;
        }
        // Parents go to the front, so they are created before their children. For "/a/b/c" with
        // "/a" present, only "/a/b" is listed; the last component is never created.
        missing.push_front(rest);
    }
    if (!reached && (rest.empty() || rest.back() != ':')) {
        RT_ERROR_TRACE("MakeDir, Error Dir String:" << aPath);
        return RT_ERROR_INVALID_ARG;
    }
    int rv = RT_OK;
    for (CRtString const& dir : missing) {
        // Reset on each pass, so the result reflects the deepest folder alone.
        rv = RT_OK;
        if (::mkdir(dir.c_str(), 0777) != 0) {
            RT_ERROR_TRACE("MakeDir, _mkdir Error." << dir);
            rv = RT_ERROR_UNEXPECTED;
        }
    }
    return rv;
}
