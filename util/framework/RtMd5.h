// MD5 digests (RFC 1321) in two context interfaces and one-shot forms, computed by libcrypto.
#pragma once

#include <stddef.h>

struct evp_md_ctx_st;

extern "C" {

// Context of MD5Init/MD5Update/MD5Final. Callers never read its fields: it holds the libcrypto
// digest state, allocated by MD5Init and released by MD5Final, so every Init needs its Final.
struct MD5_CTX {
    struct evp_md_ctx_st* evp;
};

void MD5Init(MD5_CTX* aContext);
void MD5Update(MD5_CTX* aContext, unsigned char const* aData, unsigned int aLength);
// Writes the 16-byte digest, then wipes the whole context.
void MD5Final(unsigned char aDigest[16], MD5_CTX* aContext);
// One call; returns aDigest. Same prototype as libcrypto's MD5, whose MD5_CTX however is another
// type: <openssl/md5.h> does not go together with this header.
unsigned char* MD5(unsigned char const* aData, size_t aLength, unsigned char* aDigest);

// Context of RtMD5Init/RtMD5Update/RtMD5Final: the digest state as above, and the digest that
// RtMD5Final stores.
struct RtMD5_CTX {
    struct evp_md_ctx_st* evp;
    unsigned char digest[16];
};

void RtMD5Init(RtMD5_CTX* aContext);
void RtMD5Update(RtMD5_CTX* aContext, unsigned char const* aData, unsigned int aLength);
// Stores the digest in aContext->digest and releases the digest state.
void RtMD5Final(RtMD5_CTX* aContext);
// Copies the digest to aOutput, or to a static 16-byte buffer shared by every caller when aOutput
// is null (not reentrant then); returns the buffer used.
unsigned char* RtMD5(unsigned char const* aData, size_t aLength, unsigned char* aOutput);

}  // extern "C"
