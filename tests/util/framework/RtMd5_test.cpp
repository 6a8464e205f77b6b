/*
 * Checks the MD5 functions against known digests, both in one call and through contexts fed piece
 * by piece. Incremental runs the MD5 and RtMD5 context families side by side on the same pieces,
 * in the order init, update, final, so that each test can compare both results. The remaining
 * tests cover what callers may rely on afterwards: a wiped MD5_CTX, and the shared buffer used
 * when no output is given.
 */
#include "RtMd5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CryptoHex.h"

namespace {

using rttest::ToHex;

struct Vector {
    std::string text;
    char const* md5;
};

// The test suite of RFC 1321, appendix A.5.
std::vector<Vector> const kRfc1321 = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

unsigned char const* Bytes(std::string const& aText) {
    return reinterpret_cast<unsigned char const*>(aText.data());
}

// Feeds aText to both context interfaces in pieces of aPiece bytes; returns their two digests.
std::pair<std::string, std::string> Incremental(std::string const& aText, size_t aPiece) {
    MD5_CTX plain;
    RtMD5_CTX rt;
    MD5Init(&plain);
    RtMD5Init(&rt);
    // For an empty text the loop does not run, so final follows init directly and must still give
    // the digest of no bytes.
    for (size_t at = 0; at < aText.size(); at += aPiece) {
        // The last piece may be shorter: 80 bytes in pieces of 63 are fed as 63 and then 17.
        unsigned const length = static_cast<unsigned>(std::min(aPiece, aText.size() - at));
        MD5Update(&plain, Bytes(aText) + at, length);
        RtMD5Update(&rt, Bytes(aText) + at, length);
    }
    unsigned char digest[16];
    MD5Final(digest, &plain);
    // This form leaves its digest in the context, so rt has to outlive the call.
    RtMD5Final(&rt);
    return {ToHex(digest, sizeof(digest)), ToHex(rt.digest, sizeof(rt.digest))};
}

TEST(RtMd5, OneShotFormsGiveTheRfc1321Digests) {
    for (Vector const& v : kRfc1321) {
        SCOPED_TRACE(v.text);
        unsigned char digest[16];
        EXPECT_EQ(digest, MD5(Bytes(v.text), v.text.size(), digest));
        EXPECT_EQ(v.md5, ToHex(digest, sizeof(digest)));

        unsigned char output[16];
        EXPECT_EQ(output, RtMD5(Bytes(v.text), v.text.size(), output));
        EXPECT_EQ(v.md5, ToHex(output, sizeof(output)));
    }
}

TEST(RtMd5, ContextFormsGiveTheRfc1321DigestsInAnyPieces) {
    for (Vector const& v : kRfc1321) {
        // The sizes lie around MD5's 64-byte block: 63 and 65 make pieces straddle block borders,
        // 64 fills a block exactly, and 100 takes in each of the texts whole.
        for (size_t piece : {size_t(1), size_t(7), size_t(63), size_t(64), size_t(65), size_t(100)}) {
            SCOPED_TRACE(v.text + " in pieces of " + std::to_string(piece));
            std::pair<std::string, std::string> const digests = Incremental(v.text, piece);
            EXPECT_EQ(v.md5, digests.first);
            EXPECT_EQ(v.md5, digests.second);
        }
    }
}

TEST(RtMd5, MillionBytesAcrossManyBlocks) {
    // A million bytes are exactly 15625 blocks, so the padding needs a block of its own.
    std::string const text(1000000, 'a');
    char const* const md5 = "7707d6ae4e027c70eea2a935c2296f21";
    for (size_t piece : {size_t(63), size_t(65), size_t(4096), text.size()}) {
        SCOPED_TRACE(piece);
        std::pair<std::string, std::string> const digests = Incremental(text, piece);
        EXPECT_EQ(md5, digests.first);
        EXPECT_EQ(md5, digests.second);
    }
}

TEST(RtMd5, FinalWipesTheContext) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, Bytes("abc"), 3);
    unsigned char digest[16];
    MD5Final(digest, &context);
    // Compares the whole struct, so the counters and buffered input must be zero as well as the
    // hash state.
    EXPECT_EQ(std::string(sizeof(context), '\0'),
              std::string(reinterpret_cast<char*>(&context), sizeof(context)));
}

TEST(RtMd5, NullOutputUsesOneSharedBuffer) {
    unsigned char* const first = RtMD5(Bytes("abc"), 3, nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", ToHex(first, 16));
    // Overwrites the digest that first points to. A caller passing null must copy the result
    // before the next such call, which is why first is checked above.
    unsigned char* const second = RtMD5(Bytes(""), 0, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", ToHex(second, 16));
}

}  // namespace
