/*
 * Checks RtCryptoEncrypt against the openssl command line tool and against its own inverse, in an
 * OFB form and a CBC form chosen by the last argument. Data and Key make the input, Crypt wraps
 * the call, and OpensslEncrypt gives the expected bytes. For CBC the expected plaintext first goes
 * through CbcPlaintext, because that form carries a length prefix and zero fill inside the
 * encrypted blocks. The later tests feed the decryption damaged lengths and prefixes, and the last
 * one calls the function directly with bad arguments. An openssl binary has to be on the path.
 */
#include "RtCipher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CryptoHex.h"
#include "RtDefines.h"
#include "TestSupport.h"

namespace {

// RtCryptoEncrypt takes no IV, so this has to equal the one it uses by itself; otherwise the
// comparison with openssl fails.
char const kIvHex[] = "c7e10a953fd268b4e5a07c19d24f86b3";
std::string const kKeyMaterial =
    "K3y-material/for.the-cipher#test";  // 32 bytes; shorter keys are its prefixes

// Lengths beyond 32 are cut by substr, so Key(33) would still be 32 bytes long.
std::string Key(size_t aLength) {
    return kKeyMaterial.substr(0, aLength);
}

// The plaintext of the CBC form: little-endian length, the data, zeros up to whole blocks.
std::string CbcPlaintext(std::string const& aData, unsigned aPrefix) {
    std::string plain;
    // A prefix of 1000 (0x3e8) becomes the bytes e8 03 00 00, whatever the byte order of the host.
    for (int i = 0; i < 4; ++i) {
        plain += static_cast<char>(aPrefix >> (8 * i));
    }
    plain += aData;
    // With 10 data bytes, 14 becomes 16; with 12 the 16 bytes are already whole and no fill is
    // added; with 13, 17 becomes 32.
    plain.resize((plain.size() + 15) / 16 * 16, '\0');
    return plain;
}

std::string CbcPlaintext(std::string const& aData) {
    return CbcPlaintext(aData, static_cast<unsigned>(aData.size()));
}

// The bytes run 11, 48, 85 and so on, modulo 256. Because 37 is odd, the pattern repeats only
// after 256 bytes, and index 145 gives a zero byte, so the 1000-byte cases would expose code that
// stops at a terminator.
std::string Data(size_t aLength) {
    std::string data;
    for (size_t i = 0; i < aLength; ++i) {
        data += static_cast<char>(i * 37 + 11);
    }
    return data;
}

// Encrypts aPlain with the openssl command line tool, without padding, under the fixed IV.
std::string OpensslEncrypt(char const* aCipher, std::string const& aKey, std::string const& aPlain) {
    rttest::CTempDir dir;
    std::string const in = dir.Path() + "/in";
    std::string const out = dir.Path() + "/out";
    rttest::WriteFile(in, aPlain);
    // Under -nopad openssl refuses a CBC plaintext that is not whole blocks, so callers must fill
    // it first; OFB takes any length.
    std::string const command = std::string("openssl enc -e -") + aCipher + " -K " + rttest::ToHex(aKey) +
                                " -iv " + kIvHex + " -nopad -in " + in + " -out " + out;
    EXPECT_EQ(0, ::system(command.c_str())) << command;
    return rttest::ReadFile(out);
}

// Runs RtCryptoEncrypt on aData with an output buffer of exactly aRoom bytes.
int Crypt(std::string const& aData, std::string const& aKey, int aEncrypt, unsigned char aOfb, size_t aRoom,
          std::string& aOut) {
    std::vector<char> data(aData.begin(), aData.end());
    data.push_back('\0');  // a valid pointer for empty input
    // The key is passed through a non-const pointer, hence the copy.
    std::string key = aKey;
    // The extra byte keeps data() a valid pointer when aRoom is 0, as in the empty case of
    // CbcDecryptRejectsPartialBlocks.
    std::vector<char> out(aRoom + 1);
    // Larger than any room used here, so a success that leaves the length unset trips the
    // EXPECT_LE below.
    unsigned length = 0xdeadbeef;
    int const rv = RtCryptoEncrypt(data.data(), static_cast<int>(aData.size()), &key[0],
                                   static_cast<int>(key.size()), aEncrypt, out.data(), &length, aOfb);
    // After a failure aOut stays empty, and no test can mistake old contents for a result.
    aOut.clear();
    if (rv == RT_OK) {
        EXPECT_LE(length, aRoom);
        aOut.assign(out.data(), length);
    }
    return rv;
}

// Size of the CBC ciphertext: four prefix bytes plus the data, rounded up to blocks. For 1000
// bytes, 1019 / 16 is 63, which gives 1008.
size_t CbcRoom(size_t aLength) {
    return (aLength + 4 + 15) / 16 * 16;
}

TEST(RtCipher, MatchesOpensslAndComesBack) {
    struct Case {
        char const* cipher;
        size_t keyLength;
        unsigned char ofb;
        size_t dataLength;
    };
    std::vector<Case> const cases = {
        {"aes-128-ofb", 16, 1, 37}, {"aes-192-ofb", 24, 1, 16},   {"aes-256-ofb", 32, 1, 1000},
        {"aes-256-ofb", 32, 1, 1},  {"aes-128-cbc", 16, 0, 13},   {"aes-192-cbc", 24, 0, 28},
        {"aes-256-cbc", 32, 0, 10}, {"aes-256-cbc", 32, 0, 1000},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.cipher) + " " + std::to_string(c.dataLength));
        std::string const key = Key(c.keyLength);
        std::string const data = Data(c.dataLength);
        std::string const expected = OpensslEncrypt(c.cipher, key, c.ofb ? data : CbcPlaintext(data));
        size_t const room = c.ofb ? data.size() : CbcRoom(data.size());

        std::string cipher;
        ASSERT_EQ(RT_OK, Crypt(data, key, 1, c.ofb, room, cipher));
        EXPECT_EQ(rttest::ToHex(expected), rttest::ToHex(cipher));

        std::string back;
        // The room is the ciphertext size, but the result has the original length: 13 bytes come
        // back out of 32.
        ASSERT_EQ(RT_OK, Crypt(cipher, key, 0, c.ofb, cipher.size(), back));
        EXPECT_EQ(data, back);
        if (c.ofb) {  // the direction flag means nothing to OFB
            // OFB xors the text with a keystream made from key and IV, so encrypting the
            // ciphertext once more yields the data.
            ASSERT_EQ(RT_OK, Crypt(cipher, key, 1, c.ofb, cipher.size(), back));
            EXPECT_EQ(data, back);
        }
    }
}

TEST(RtCipher, CbcRoundsThePrefixedLengthUpToBlocks) {
    struct Case {
        size_t data;
        size_t cipher;
    };
    // The pairs sit on both sides of a block edge: 12 + 4 fills one block and 13 + 4 needs a
    // second. No extra padding block follows a full one, and the output buffer has exactly the
    // expected size.
    for (Case const& c : std::vector<Case>{{1, 16}, {10, 16}, {12, 16}, {13, 32}, {28, 32}, {29, 48}}) {
        SCOPED_TRACE(c.data);
        std::string cipher;
        ASSERT_EQ(RT_OK, Crypt(Data(c.data), Key(32), 1, 0, c.cipher, cipher));
        EXPECT_EQ(c.cipher, cipher.size());
        std::string back;
        ASSERT_EQ(RT_OK, Crypt(cipher, Key(32), 0, 0, cipher.size(), back));
        EXPECT_EQ(Data(c.data), back);
    }
}

TEST(RtCipher, CbcDecryptRejectsPartialBlocks) {
    // Zero counts as partial too, since even an empty text would need one block for its prefix.
    for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(17), size_t(31)}) {
        SCOPED_TRACE(length);
        std::string out;
        EXPECT_EQ(RT_ERROR_FAILURE, Crypt(Data(length), Key(32), 0, 0, length, out));
    }
}

TEST(RtCipher, CbcDecryptChecksTheLengthPrefixAgainstTheText) {
    struct Case {
        size_t dataLength;
        unsigned prefix;
        int result;
    };
    // The largest prefix that fits is the decrypted size minus 4: 28 for two blocks. A smaller one
    // is accepted and the rest of the text ignored, so {28, 1} returns a single byte. For
    // 0x7fffffff, adding the 4 prefix bytes in an int would overflow, so the check must not depend
    // on that sum.
    std::vector<Case> const cases = {
        {12, 12, RT_OK},             // fills the block exactly
        {12, 13, RT_ERROR_FAILURE},  // one byte beyond the text
        {28, 1, RT_OK},
        {28, 29, RT_ERROR_FAILURE},
        {28, 0, RT_ERROR_FAILURE},
        {12, 0xffffffffu, RT_ERROR_FAILURE},  // negative
        {12, 0x80000000u, RT_ERROR_FAILURE},
        {12, 0x7fffffffu, RT_ERROR_FAILURE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.dataLength) + " claims " + std::to_string(c.prefix));
        std::string const data = Data(c.dataLength);
        // RtCryptoEncrypt writes the true length itself, so a false prefix can only be made with
        // openssl.
        std::string const cipher = OpensslEncrypt("aes-256-cbc", Key(32), CbcPlaintext(data, c.prefix));
        std::string back;
        ASSERT_EQ(c.result, Crypt(cipher, Key(32), 0, 0, cipher.size(), back));
        if (c.result == RT_OK) {
            EXPECT_EQ(data.substr(0, c.prefix), back);
        }
    }
}

TEST(RtCipher, RejectsMissingPointersAndBadArguments) {
    char data[16] = {};
    char key[32] = {};
    // Holds the CBC form of 16 bytes: 16 + 4 rounds up to 32.
    char out[32];
    unsigned length = 0;
    for (unsigned char ofb : {0, 1}) {
        SCOPED_TRACE(int(ofb));
        EXPECT_EQ(RT_ERROR_NULL_POINTER, RtCryptoEncrypt(nullptr, 16, key, 32, 1, out, &length, ofb));
        EXPECT_EQ(RT_ERROR_NULL_POINTER, RtCryptoEncrypt(data, 16, nullptr, 32, 1, out, &length, ofb));
        EXPECT_EQ(RT_ERROR_NULL_POINTER, RtCryptoEncrypt(data, 16, key, 32, 1, nullptr, &length, ofb));
        EXPECT_EQ(RT_ERROR_NULL_POINTER, RtCryptoEncrypt(data, 16, key, 32, 1, out, nullptr, ofb));
        // The key array has 32 bytes, so length 33 has to be refused before the key is read.
        for (int keyLength : {0, 8, 15, 17, 31, 33}) {
            EXPECT_EQ(RT_ERROR_INVALID_ARG, RtCryptoEncrypt(data, 16, key, keyLength, 1, out, &length, ofb))
                << "key of " << keyLength;
        }
        EXPECT_EQ(RT_ERROR_INVALID_ARG, RtCryptoEncrypt(data, -1, key, 32, 1, out, &length, ofb));
    }
}

}  // namespace
