#include "RtBase64.h"

#include <openssl/evp.h>
#include <string.h>

#include <algorithm>

char const six2pr[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

size_t const kGroupBytes = 3;
size_t const kGroupChars = 4;
// libcrypto takes int lengths: longer inputs go through in slices of whole groups on both sides.
size_t const kSliceGroups = 1u << 20;

typedef int (*Codec)(unsigned char* aOut, unsigned char const* aIn, int aLength);

// Runs aCodec over aLength input units, aInGroup of them giving aOutGroup output units.
void RunSliced(Codec aCodec, unsigned char const* aIn, size_t aLength, size_t aInGroup, size_t aOutGroup,
               unsigned char* aOut) {
    size_t const slice = kSliceGroups * aInGroup;
    for (size_t done = 0; done < aLength; done += slice) {
        size_t const units = std::min(slice, aLength - done);
        aCodec(aOut + done / aInGroup * aOutGroup, aIn + done, static_cast<int>(units));
    }
}

bool InAlphabet(char aChar) {
    return aChar != '\0' && ::strchr(six2pr, aChar) != nullptr;
}

}  // namespace

void RtBase64Encode(char const* aData, unsigned aLength, std::string& aResult) {
    size_t const chars = (size_t(aLength) + kGroupBytes - 1) / kGroupBytes * kGroupChars;
    aResult.assign(chars + 1, '\0');  // libcrypto ends each slice with a zero
    RunSliced(EVP_EncodeBlock, reinterpret_cast<unsigned char const*>(aData), aLength, kGroupBytes,
              kGroupChars, reinterpret_cast<unsigned char*>(&aResult[0]));
    aResult.resize(chars);
}

void RtBase64Decode(char const* aText, std::string& aResult) {
    aResult.clear();
    if (!aText) {
        return;
    }
    aText += ::strspn(aText, " \t");
    size_t length = 0;
    while (InAlphabet(aText[length])) {
        ++length;
    }
    // libcrypto wants whole groups: a final group of 2 or 3 characters is completed with "=",
    // a lone character holds less than a byte and is dropped.
    size_t const tail = length % kGroupChars;
    size_t const pad = tail > 1 ? kGroupChars - tail : 0;
    std::string text(aText, tail == 1 ? length - 1 : length);
    text.append(pad, '=');
    aResult.assign(text.size() / kGroupChars * kGroupBytes, '\0');
    RunSliced(EVP_DecodeBlock, reinterpret_cast<unsigned char const*>(text.data()), text.size(), kGroupChars,
              kGroupBytes, reinterpret_cast<unsigned char*>(&aResult[0]));
    aResult.resize(aResult.size() - pad);
}
