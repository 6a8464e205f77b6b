/*
 * Converts text between native encodings and Java strings, with UTF-16 code units as the meeting
 * point. Inbound text is decoded into a std::u16string and handed to one helper that calls
 * NewString; outbound text is copied out of the VM's characters as UTF-8.
 */
#include "JniString.h"

#include <string.h>

#include "ConvertUTF.h"

namespace {

jstring NewString(JNIEnv* aEnv, std::u16string const& aUnits) {
    return aEnv->NewString(reinterpret_cast<jchar const*>(aUnits.data()), static_cast<jsize>(aUnits.size()));
}

}  // namespace

jstring JniNewStringFromUtf8(JNIEnv* aEnv, char const* aText, size_t aLength) {
    return NewString(aEnv, ConvertUTF::UTF8toUTF16(aText, aText ? aLength : 0));
}

jstring JniNewStringFromUtf8(JNIEnv* aEnv, char const* aText) {
    return JniNewStringFromUtf8(aEnv, aText, aText ? strlen(aText) : 0);
}

jstring JniNewStringFromUtf16LE(JNIEnv* aEnv, char const* aText, size_t aBytes) {
    std::u16string units;
    if (aText) {
        auto const* bytes = reinterpret_cast<unsigned char const*>(aText);
        units.resize(aBytes / 2);
        // Units are joined byte by byte, so aText needs no alignment and host byte order plays no
        // part: 41 00 gives 0x0041.
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return NewString(aEnv, units);
}

bool JniGetStringUtf8(JNIEnv* aEnv, jstring aString, std::string& aOut) {
    if (!aString) return false;
    jsize length = aEnv->GetStringLength(aString);
    jchar const* chars = aEnv->GetStringChars(aString, nullptr);
    // Here too aOut stays untouched.
    if (!chars) return false;
    aOut = ConvertUTF::UTF16toUTF8(reinterpret_cast<char16_t const*>(chars), static_cast<size_t>(length));
    aEnv->ReleaseStringChars(aString, chars);
    return true;
}
