/*
 * Runs RtSha and RtHmac over published test vectors and compares the results as lowercase hex.
 * Each table drives one loop, and the expected digest size is not stored but taken as half the
 * length of the hex string. On success both functions return the caller's own digest buffer, and
 * for an unknown type they return null.
 */
#include "RtDigest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CryptoHex.h"

namespace {

using rttest::ToHex;

// Gives a view, not a copy: the pointer is good only while aText lives and is unchanged.
unsigned char const* Bytes(std::string const& aText) {
    return reinterpret_cast<unsigned char const*>(aText.data());
}

// The strings stand above the tables because globals of one source file are initialised from top
// to bottom, and the tables use them while being built.
std::string const kAbc = "abc";
// 56 characters. SHA-1 and SHA-256 append a marker byte and an 8-byte length, and 65 bytes no
// longer fit a 64-byte block, which forces a second one. SHA-512 has 128-byte blocks and still
// needs just one.
std::string const k448Bits = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

struct ShaVector {
    int type;
    // A reference, so each entry has to name a string that outlives the table. A literal here
    // would create a temporary that is gone once the vector is built.
    std::string const& text;
    char const* digest;
};

// FIPS 180 examples: the one-block message "abc" and the two-block 448-bit message.
std::vector<ShaVector> const kSha = {
    {RT_DIGEST_SHA1, kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {RT_DIGEST_SHA1, k448Bits, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {RT_DIGEST_SHA256, kAbc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {RT_DIGEST_SHA256, k448Bits, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {RT_DIGEST_SHA512, kAbc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {RT_DIGEST_SHA512, k448Bits,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
     "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
};

TEST(RtDigest, ShaGivesTheFips180Digests) {
    for (ShaVector const& v : kSha) {
        SCOPED_TRACE(std::to_string(v.type) + " " + v.text);
        // 64 bytes is the SHA-512 size, the largest of the three; the shorter digests fill only
        // the front.
        unsigned char digest[64];
        EXPECT_EQ(digest, RtSha(v.type, Bytes(v.text), v.text.size(), digest));
        // 40 hex digits mean 20 bytes for SHA-1, so the unwritten tail of the buffer is never
        // compared.
        EXPECT_EQ(v.digest, ToHex(digest, ::strlen(v.digest) / 2));
    }
}

struct HmacVector {
    // Not unique: "4231 #1" appears for SHA-256 and for SHA-512, which is why the trace adds the
    // type.
    char const* name;
    int type;
    // Owned strings, unlike in ShaVector, because many keys are built in place by repeating one
    // byte.
    std::string key;
    std::string data;
    char const* digest;
};

// Goes with the keys longer than a hash block, which HMAC replaces by their digest. 80 bytes
// exceed the 64-byte block of SHA-1, and 131 exceed even the 128 bytes of SHA-512.
std::string const kLongKeyData = "Test Using Larger Than Block-Size Key - Hash Key First";

// RFC 2202 (SHA-1) test cases 1, 2, 3 and 6; RFC 4231 (SHA-256, SHA-512) test cases 1, 2 and 6.
std::vector<HmacVector> const kHmac = {
    {"2202 #1", RT_DIGEST_SHA1, std::string(20, '\x0b'), "Hi There",
     "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"2202 #2", RT_DIGEST_SHA1, "Jefe", "what do ya want for nothing?",
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"2202 #3", RT_DIGEST_SHA1, std::string(20, '\xaa'), std::string(50, '\xdd'),
     "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {"2202 #6", RT_DIGEST_SHA1, std::string(80, '\xaa'), kLongKeyData,
     "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {"4231 #1", RT_DIGEST_SHA256, std::string(20, '\x0b'), "Hi There",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"4231 #2", RT_DIGEST_SHA256, "Jefe", "what do ya want for nothing?",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"4231 #6", RT_DIGEST_SHA256, std::string(131, '\xaa'), kLongKeyData,
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {"4231 #1", RT_DIGEST_SHA512, std::string(20, '\x0b'), "Hi There",
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
     "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
    {"4231 #2", RT_DIGEST_SHA512, "Jefe", "what do ya want for nothing?",
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
     "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    {"4231 #6", RT_DIGEST_SHA512, std::string(131, '\xaa'), kLongKeyData,
     "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
     "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
};

TEST(RtDigest, HmacGivesThePublishedDigests) {
    for (HmacVector const& v : kHmac) {
        SCOPED_TRACE(std::string(v.name) + " type " + std::to_string(v.type));
        unsigned char digest[64];
        // Starts at 0, so a call that never reports its length fails the comparison below.
        unsigned int length = 0;
        EXPECT_EQ(digest, RtHmac(v.type, v.key.data(), static_cast<int>(v.key.size()), Bytes(v.data),
                                 v.data.size(), digest, &length));
        EXPECT_EQ(::strlen(v.digest) / 2, length);
        EXPECT_EQ(v.digest, ToHex(digest, length));
    }
}

TEST(RtDigest, UnknownTypesGiveNull) {
    // None of these is one of the three digest types. Only the null result is checked; what
    // happens to the digest and length is left open.
    for (int type : {0, 4, -1}) {
        SCOPED_TRACE(type);
        unsigned char digest[64];
        unsigned int length = 0;
        EXPECT_EQ(nullptr, RtSha(type, Bytes(kAbc), kAbc.size(), digest));
        EXPECT_EQ(nullptr, RtHmac(type, "Jefe", 4, Bytes(kAbc), kAbc.size(), digest, &length));
    }
}

}  // namespace
