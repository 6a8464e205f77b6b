/*
 * Encrypts and decrypts buffers with AES through libcrypto's EVP interface. The one entry point
 * checks its arguments, picks the cipher from the key length and mode, and hands OFB input
 * straight to a single cipher pass. CBC input goes through a pair of helpers that put a length
 * prefix and zero fill around the data and take them off again. No state is kept between calls,
 * and the output length is stored only on success.
 */
#include "RtCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "RtDefines.h"

namespace {

// Peers decrypt with this value: it is part of the wire format and must not change.
unsigned char const kIv[16] = {0xc7, 0xe1, 0x0a, 0x95, 0x3f, 0xd2, 0x68, 0xb4,
                               0xe5, 0xa0, 0x7c, 0x19, 0xd2, 0x4f, 0x86, 0xb3};
unsigned const kBlock = 16;
unsigned const kPrefix = 4;  // little-endian data length ahead of the CBC plaintext
// Largest data length whose prefixed, block-rounded CBC text still fits an int.
int const kMaxCbcData = INT_MAX - kPrefix - kBlock;

// The null result for an unsupported key length is what the entry point turns into
// RT_ERROR_INVALID_ARG.
EVP_CIPHER const* CipherOf(int aKeyLength, bool aOfb) {
    switch (aKeyLength) {
        case 16:
            return aOfb ? EVP_aes_128_ofb() : EVP_aes_128_cbc();
        case 24:
            return aOfb ? EVP_aes_192_ofb() : EVP_aes_192_cbc();
        case 32:
            return aOfb ? EVP_aes_256_ofb() : EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

// One pass of aCipher over aLength bytes (whole blocks for CBC, which runs without padding).
bool RunCipher(EVP_CIPHER const* aCipher, unsigned char const* aKey, bool aEncrypt, unsigned char const* aIn,
               int aLength, unsigned char* aOut) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) {
        return false;
    }
    int done = 0;
    int last = 0;
    // With padding off the output is exactly as long as the input, so a different total counts as
    // failure. A CBC input that ends in a partial block is refused by the final step.
    bool ok = EVP_CipherInit_ex(ctx, aCipher, nullptr, aKey, kIv, aEncrypt ? 1 : 0) &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) && EVP_CipherUpdate(ctx, aOut, &done, aIn, aLength) &&
              EVP_CipherFinal_ex(ctx, aOut + done, &last) && done + last == aLength;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

int CbcEncrypt(EVP_CIPHER const* aCipher, unsigned char const* aKey, unsigned char const* aData, int aLength,
               unsigned char* aOut, unsigned* aOutLength) {
    if (aLength > kMaxCbcData) {
        return RT_ERROR_INVALID_ARG;
    }
    size_t const length = static_cast<size_t>(aLength);
    // Rounds prefix plus data up to whole blocks: 12 data bytes give 31 / 16 * 16 = 16, while 13
    // give 32 / 16 * 16 = 32.
    size_t const padded = (length + kPrefix + kBlock - 1) / kBlock * kBlock;
    std::vector<unsigned char> plain(padded, 0);
    // Shifting makes the prefix independent of the host's byte order: a length of 300 (0x12C) is
    // stored as 2C 01 00 00.
    for (unsigned i = 0; i < kPrefix; ++i) {
        plain[i] = static_cast<unsigned char>(length >> (8 * i));
    }
    if (length) {
        ::memcpy(plain.data() + kPrefix, aData, length);
    }
    bool const ok = RunCipher(aCipher, aKey, true, plain.data(), static_cast<int>(padded), aOut);
    // Wiped before the result is examined, so the plaintext copy is cleared on the failure path
    // too.
    OPENSSL_cleanse(plain.data(), padded);
    if (!ok) {
        return RT_ERROR_FAILURE;
    }
    *aOutLength = static_cast<unsigned>(padded);
    return RT_OK;
}

int CbcDecrypt(EVP_CIPHER const* aCipher, unsigned char const* aKey, unsigned char const* aData, int aLength,
               unsigned char* aOut, unsigned* aOutLength) {
    if (aLength < static_cast<int>(kBlock) || aLength % kBlock != 0) {
        return RT_ERROR_FAILURE;
    }
    // The whole padded text is decrypted into aOut, prefix included; a pass that fails late may
    // already have written blocks there, hence the wipe.
    if (!RunCipher(aCipher, aKey, false, aData, aLength, aOut)) {
        OPENSSL_cleanse(aOut, static_cast<size_t>(aLength));
        return RT_ERROR_FAILURE;
    }
    uint32_t prefix = 0;
    for (unsigned i = 0; i < kPrefix; ++i) {
        prefix |= static_cast<uint32_t>(aOut[i]) << (8 * i);
    }
    // Taken as signed, so a prefix with its top bit set turns negative and fails the range check.
    // For a 32-byte text the largest length accepted is 28.
    int32_t const n = static_cast<int32_t>(prefix);
    if (n <= 0 || n > aLength - static_cast<int>(kPrefix)) {
        // A wrong key or a damaged text: leave no stray plaintext behind.
        OPENSSL_cleanse(aOut, static_cast<size_t>(aLength));
        return RT_ERROR_FAILURE;
    }
    ::memmove(aOut, aOut + kPrefix, static_cast<size_t>(n));
    *aOutLength = static_cast<unsigned>(n);
    return RT_OK;
}

}  // namespace

int RtCryptoEncrypt(char* aData, int aLength, char* aKey, int aKeyLength, int aEncrypt, void* aOut,
                    unsigned* aOutLength, unsigned char aOfb) {
    if (!aData || !aKey || !aOut || !aOutLength) {
        return RT_ERROR_NULL_POINTER;
    }
    EVP_CIPHER const* cipher = CipherOf(aKeyLength, aOfb != 0);
    if (!cipher || aLength < 0) {
        return RT_ERROR_INVALID_ARG;
    }
    unsigned char const* data = reinterpret_cast<unsigned char const*>(aData);
    unsigned char const* key = reinterpret_cast<unsigned char const*>(aKey);
    unsigned char* out = static_cast<unsigned char*>(aOut);
    // OFB combines the data with a key stream by XOR, so the encrypting pass also restores the
    // plaintext and no block rounding is needed.
    if (aOfb) {
        if (!RunCipher(cipher, key, true, data, aLength, out)) {
            return RT_ERROR_FAILURE;
        }
        *aOutLength = static_cast<unsigned>(aLength);
        return RT_OK;
    }
    return aEncrypt ? CbcEncrypt(cipher, key, data, aLength, out, aOutLength)
                    : CbcDecrypt(cipher, key, data, aLength, out, aOutLength);
}
