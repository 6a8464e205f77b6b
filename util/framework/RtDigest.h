// HMAC and SHA digests over libcrypto, selected by a digest type.
#pragma once

#include <stddef.h>

extern "C" {

enum {
    RT_DIGEST_SHA1 = 1,    // 20-byte digest
    RT_DIGEST_SHA256 = 2,  // 32-byte digest
    RT_DIGEST_SHA512 = 3,  // 64-byte digest
};

// HMAC of aData under aKey with the digest of aType into aDigest (room for the digest size);
// *aDigestLength gets the digest size when not null. Returns aDigest, or null for another type.
unsigned char* RtHmac(int aType, void const* aKey, int aKeyLength, unsigned char const* aData,
                      size_t aDataLength, unsigned char* aDigest, unsigned int* aDigestLength);

// The digest of aType over aData into aDigest. Returns aDigest, or null for another type.
unsigned char* RtSha(int aType, unsigned char const* aData, size_t aLength, unsigned char* aDigest);

}  // extern "C"
