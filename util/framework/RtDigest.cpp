/*
 * Maps a digest type to a libcrypto algorithm in DigestOf and runs a one-shot HMAC or hash with
 * it, so no state is kept between calls.
 */
#include "RtDigest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

EVP_MD const* DigestOf(int aType) {
    switch (aType) {
        case RT_DIGEST_SHA1:
            return EVP_sha1();
        case RT_DIGEST_SHA256:
            return EVP_sha256();
        case RT_DIGEST_SHA512:
            return EVP_sha512();
        default:
            return nullptr;
    }
}

}  // namespace

unsigned char* RtHmac(int aType, void const* aKey, int aKeyLength, unsigned char const* aData,
                      size_t aDataLength, unsigned char* aDigest, unsigned int* aDigestLength) {
    EVP_MD const* md = DigestOf(aType);
    if (!md) {
        return nullptr;
    }
    return HMAC(md, aKey, aKeyLength, aData, aDataLength, aDigest, aDigestLength);
}

// EVP_Digest returns 0 on failure, so null can also mean that libcrypto failed for a known type;
// aDigest must have room for the full digest.
unsigned char* RtSha(int aType, unsigned char const* aData, size_t aLength, unsigned char* aDigest) {
    EVP_MD const* md = DigestOf(aType);
    if (!md || !EVP_Digest(aData, aLength, aDigest, nullptr, md, nullptr)) {
        return nullptr;
    }
    return aDigest;
}
