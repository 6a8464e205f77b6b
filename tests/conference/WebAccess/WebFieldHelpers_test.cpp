/*
 * Checks the helpers that prepare single fields, folders and times for the site requests, each
 * against something independent of them: published digests, the openssl command line, the real
 * file system, or a fixed zone and clock. The cipher tests share a key and IV, and they own the
 * work buffer that AES256Field allocates and reuses between calls.
 */
#include "WebFieldHelpers.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "LogCapture.h"
#include "TestSupport.h"
#include "TimeZone.h"

namespace {

// 32 characters give the 256 bits that AES-256 takes as its key.
char const kKey[] = "0123456789abcdef0123456789ABCDEF";
// AES256Field has no IV parameter, so this must equal the one it uses itself, or the comparison
// with openssl fails.
char const kIvHex[] = "c7e10a953fd268b4e5a07c19d24f86b3";

std::string Hex(std::string const& aBytes) {
    static char const kDigits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so that a byte of 0x80 or more does not become a negative index. The high half
    // comes first: "0" (0x30) gives "30".
    for (unsigned char const c : aBytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0xF];
    }
    return hex;
}

// The reference cipher: Debian's openssl command line, Base64 on one line.
std::string OpensslOfbBase64(std::string const& aInput) {
    rttest::CTempDir dir;
    std::string const in = dir.Path() + "/in";
    rttest::WriteFile(in, aInput);
    std::string const command = "openssl enc -aes-256-ofb -K " + Hex(kKey) + " -iv " + kIvHex + " -in " + in + " -a -A";
    FILE* pipe = popen(command.c_str(), "r");
    // An empty result cannot equal the cipher text of a non-empty input, so a failed start shows
    // up as a mismatch.
    if (!pipe) return std::string();
    std::string out;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST(WebFieldHelpers, Md5FieldIsUpperCaseHexOfTheDigest) {
    struct {
        char const* in;
        char const* out;
    } const cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (auto const& c : cases) EXPECT_EQ(c.out, MD5Field(c.in)) << c.in;
}

TEST(WebFieldHelpers, Aes256FieldMatchesOpensslAndRoundTrips) {
    unsigned char* buffer = nullptr;
    unsigned size = 0;
    // OFB needs no padding, so lengths that are not multiples of 16 must work too. All rounds
    // share one buffer.
    for (std::string const plain : {"secret password", "x", "a longer text of forty-four characters, or so"}) {
        CRtString const cipher = AES256Field(plain, buffer, size, kKey, true);
        EXPECT_EQ(OpensslOfbBase64(plain), cipher) << plain;
        EXPECT_EQ(plain, AES256Field(cipher, buffer, size, kKey, false));
    }
    EXPECT_EQ("", AES256Field("", buffer, size, kKey, true));
    // The helper allocates the buffer and the caller frees it, with delete[].
    delete[] buffer;
}

TEST(WebFieldHelpers, CipherBufferGrowsOnlyForALongerInput) {
    unsigned char* buffer = nullptr;
    unsigned size = 0;
    AES256Field("sixteen bytes!!!", buffer, size, kKey, true);
    EXPECT_EQ(16u, size);
    // Sizes asked for are 16, 5 and 24. The 5 must keep both the size and this address; only the
    // 24 allocates anew.
    unsigned char* const first = buffer;
    AES256Field("short", buffer, size, kKey, true);
    EXPECT_EQ(16u, size);
    EXPECT_EQ(first, buffer);
    AES256Field("a text of twenty-four ch", buffer, size, kKey, true);
    EXPECT_EQ(24u, size);
    delete[] buffer;
}

TEST(WebFieldHelpers, MakeDirCreatesTheFoldersAboveTheLastPart) {
    rttest::CLogCapture log;
    rttest::CTempDir dir;
    std::string const root = dir.Path();
    ::mkdir((root + "/a").c_str(), 0777);
    // What follows the last slash is taken as a file name and not created, so "/x/y/z/" makes z
    // but "/a/b/file" stops at b. The repeated row shows that existing folders still give 0, and a
    // path without a slash gives 10008.
    struct {
        std::string path;
        int result;
        std::string made;  // a folder that exists afterwards
        std::string absent;
    } const cases[] = {
        {root + "/a/b/file", 0, root + "/a/b", root + "/a/b/file"},
        {root + "/a/b/file", 0, root + "/a/b", ""},
        {root + "/x/y/z/", 0, root + "/x/y/z", ""},
        {"name.txt", 10008, "", "name.txt"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.result, MakeDir(c.path)) << c.path;
        if (!c.made.empty()) EXPECT_TRUE(DirExists(c.made)) << c.made;
        if (!c.absent.empty()) EXPECT_FALSE(DirExists(c.absent)) << c.absent;
    }
    EXPECT_NE(std::string::npos, log.Text().find("MakeDir, Error Dir String:name.txt"));
}

TEST(WebFieldHelpers, MakeDirReportsAFolderThatCannotBeMade) {
    rttest::CLogCapture log;
    rttest::CTempDir dir;
    // A regular file stands where a folder is needed, so no folder can be made below it.
    std::string const file = dir.Path() + "/plain";
    rttest::WriteFile(file, "x");
    EXPECT_EQ(10006, MakeDir(file + "/sub/name"));
    EXPECT_NE(std::string::npos, log.Text().find("MakeDir, _mkdir Error."));
}

TEST(WebFieldHelpers, TimezoneAndTimeStampFollowTheLocalZone) {
    rttest::CTimeZone tz("Asia/Shanghai");
    // Counted in seconds west of UTC, so eight hours east is negative: -8 * 3600.
    EXPECT_EQ(-28800, GetTimezone());
    // 2020-01-02 09:05:07 in Shanghai.
    rttest::CFakeClock clock(CRtTimeValue(1577927107, 0));
    EXPECT_EQ("2020-01-02 09:05:07", GetTimeStamp());
}

}  // namespace
