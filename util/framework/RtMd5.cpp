/*
 * Computes MD5 through libcrypto's EVP interface. Both context families run on the same three
 * helpers, in the order Init, zero or more Updates, Final. A failed Init leaves a null state,
 * which the later steps skip, and Final then delivers zeros instead of reporting an error.
 */
#include "RtMd5.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

unsigned int const kMd5Size = 16;

// A running MD5 state; null when libcrypto could not provide one, which every step tolerates.
EVP_MD_CTX* NewState() {
    EVP_MD_CTX* state = EVP_MD_CTX_new();
    if (state && !EVP_DigestInit_ex(state, EVP_md5(), nullptr)) {
        EVP_MD_CTX_free(state);
        state = nullptr;
    }
    return state;
}

void UpdateState(EVP_MD_CTX* aState, unsigned char const* aData, unsigned int aLength) {
    // Skipping empty input also lets aData be null when aLength is 0.
    if (aState && aLength) {
        EVP_DigestUpdate(aState, aData, aLength);
    }
}

// Writes the digest (zeros without a state) and releases the state.
void FinishState(EVP_MD_CTX*& aState, unsigned char* aDigest) {
    unsigned int size = 0;
    if (!aState || !EVP_DigestFinal_ex(aState, aDigest, &size)) {
        OPENSSL_cleanse(aDigest, kMd5Size);
    }
    // Reached on success and failure alike; freeing null is allowed. Clearing the caller's pointer
    // makes a second Final yield zeros instead of using freed memory.
    EVP_MD_CTX_free(aState);
    aState = nullptr;
}

}  // namespace

void MD5Init(MD5_CTX* aContext) {
    aContext->evp = NewState();
}

void MD5Update(MD5_CTX* aContext, unsigned char const* aData, unsigned int aLength) {
    UpdateState(aContext->evp, aData, aLength);
}

void MD5Final(unsigned char aDigest[16], MD5_CTX* aContext) {
    FinishState(aContext->evp, aDigest);
    OPENSSL_cleanse(aContext, sizeof(*aContext));
}

unsigned char* MD5(unsigned char const* aData, size_t aLength, unsigned char* aDigest) {
    if (!EVP_Digest(aData, aLength, aDigest, nullptr, EVP_md5(), nullptr)) {
        OPENSSL_cleanse(aDigest, kMd5Size);
    }
    return aDigest;
}

void RtMD5Init(RtMD5_CTX* aContext) {
    aContext->evp = NewState();
}

void RtMD5Update(RtMD5_CTX* aContext, unsigned char const* aData, unsigned int aLength) {
    UpdateState(aContext->evp, aData, aLength);
}

void RtMD5Final(RtMD5_CTX* aContext) {
    // The context is not wiped here, unlike in MD5Final, because the digest is stored in it for
    // the caller.
    FinishState(aContext->evp, aContext->digest);
}

unsigned char* RtMD5(unsigned char const* aData, size_t aLength, unsigned char* aOutput) {
    static unsigned char s_digest[kMd5Size];
    return MD5(aData, aLength, aOutput ? aOutput : s_digest);
}
