/*
 * Checks the wire widths, buffer handling and positioning of a memory archive that also remembers
 * when a read came up short. Values are streamed in, compared as raw bytes, and read back from the
 * same archive after a seek to the start. Other tests let the archive borrow a caller's array and
 * watch when it leaves that array for a buffer of its own.
 */
#include "NDFArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PduWire.h"

namespace {

std::string Contents(CNDFMemArchive& aArchive) {
    return std::string(reinterpret_cast<char const*>(aArchive.GetBuffer()), aArchive.GetArchiveSize());
}

TEST(NDFArchive, TypedValuesHaveTheirWireWidths) {
    CNDFMemArchive archive;
    // The widths add up to 34 bytes. Reading back has to repeat this order and these types, since
    // nothing in the bytes marks where a value starts.
    archive << static_cast<unsigned char>(0xA1) << 'b' << static_cast<unsigned short>(0x1234)
            << static_cast<short>(-2) << 0x01020304u << -3 << 0xCAFEF00DUL << -4L << 1.5f << -0.25;
    std::string expected = rttest::CWireBytes()
                               .U8(0xA1)
                               .U8('b')
                               .U16(0x1234)
                               .U16(0xFFFE)
                               .U32(0x01020304)
                               .I32(-3)
                               .U32(0xCAFEF00D)  // longs are 4 bytes on every host
                               .I32(-4)
                               .U32(0x3FC00000)              // 1.5f
                               .U64(0xBFD0000000000000ULL);  // -0.25
    ASSERT_EQ(Contents(archive), expected);

    archive.Seek(CNDFArchive::NDFSeekBegin, 0);
    unsigned char byte = 0;
    char letter = 0;
    unsigned short word = 0;
    short sword = 0;
    unsigned int dword = 0;
    int sdword = 0;
    // On hosts with 8-byte longs the 4 wire bytes must be widened by type: 0xCAFEF00D stays
    // positive although its top bit is set, and FC FF FF FF becomes -4.
    unsigned long ulong = 0;
    long slong = 0;
    float single = 0;
    double twice = 0;
    archive >> byte >> letter >> word >> sword >> dword >> sdword >> ulong >> slong >> single >> twice;
    EXPECT_EQ(byte, 0xA1);
    EXPECT_EQ(letter, 'b');
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(sword, -2);
    EXPECT_EQ(dword, 0x01020304u);
    EXPECT_EQ(sdword, -3);
    EXPECT_EQ(ulong, 0xCAFEF00DUL);
    EXPECT_EQ(slong, -4L);
    EXPECT_EQ(single, 1.5f);
    EXPECT_EQ(twice, -0.25);
    EXPECT_FALSE(archive.IsReadFailed());
}

TEST(NDFArchive, ShortReadKeepsTheCallerHighBytesAndSticks) {
    std::vector<unsigned char> bytes = {0x12, 0x34, 0x56};
    CNDFMemArchive archive(bytes.data(), 3, 0);
    unsigned short word = 0;
    archive >> word;
    EXPECT_FALSE(archive.IsReadFailed());
    // One byte, 56, is left, so it replaces the low half of this value and the read counts as
    // failed.
    word = 0xABCD;
    archive >> word;
    EXPECT_EQ(word, 0xAB56);
    EXPECT_TRUE(archive.IsReadFailed());
    // Two bytes are available again, yet the flag stays set after the next read. One check at the
    // end of a series of reads is therefore enough.
    archive.Seek(CNDFArchive::NDFSeekBegin, 0);
    archive >> word;
    EXPECT_TRUE(archive.IsReadFailed());
}

TEST(NDFArchive, ExternalBufferGrowsIntoTheOwnBuffer) {
    std::vector<unsigned char> caller = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    CNDFMemArchive archive(caller.data(), 10, 0);
    EXPECT_EQ(archive.GetBuffer(), caller.data());
    EXPECT_EQ(archive.GetBufferSize(), 10u);
    archive.Seek(CNDFArchive::NDFSeekBegin, 8);
    // 8 + 4 = 12 exceeds the 10 borrowed bytes, so the write goes as a whole to the new buffer;
    // not even bytes 8 and 9 of the caller change.
    unsigned char tail[4] = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(archive.Write(tail, 4), 4u);
    EXPECT_NE(archive.GetBuffer(), caller.data());
    EXPECT_EQ(archive.GetArchiveSize(), 12u);
    EXPECT_EQ(archive.Tell(), 12);
    EXPECT_EQ(Contents(archive), "01234567abcd");
    EXPECT_EQ(std::string(caller.begin(), caller.end()), "0123456789");
}

TEST(NDFArchive, ReserveAndSizes) {
    CNDFMemArchive archive;
    // A new archive starts with 256 bytes; asking for one more jumps to 4096, and a smaller
    // request changes nothing.
    EXPECT_EQ(archive.GetBufferSize(), 256u);
    EXPECT_EQ(archive.Reserve(257), 1);
    EXPECT_EQ(archive.GetBufferSize(), 4096u);
    EXPECT_EQ(archive.Reserve(100), 1);
    EXPECT_EQ(archive.GetBufferSize(), 4096u);

    std::vector<unsigned char> caller(10, 'x');
    CNDFMemArchive external(caller.data(), 10, 0);
    EXPECT_EQ(external.Reserve(10), 1);
    EXPECT_EQ(external.GetBuffer(), caller.data());
    // Leaving the caller's bytes: exactly the size asked for, not a whole step.
    EXPECT_EQ(external.Reserve(300), 1);
    EXPECT_EQ(external.GetBufferSize(), 300u);
    // Reserving raises the capacity only; the archive still holds the 10 bytes it had.
    EXPECT_EQ(Contents(external), std::string(10, 'x'));

    // Owned external bytes are freed once the archive leaves them (LeakSanitizer checks).
    CNDFMemArchive owned(new unsigned char[4](), 4, 1);
    EXPECT_EQ(owned.Reserve(5), 1);
}

TEST(NDFArchive, ReadAndSeek) {
    std::vector<unsigned char> bytes(10, 'x');
    CNDFMemArchive archive(bytes.data(), 10, 0);
    unsigned char out[8];
    archive.Seek(CNDFArchive::NDFSeekBegin, 6);
    EXPECT_EQ(archive.Read(out, 8), 4u);
    EXPECT_EQ(archive.Read(out, 0), 0u);
    EXPECT_EQ(archive.Seek(CNDFArchive::NDFSeekBegin, -5), 0);
    // 10 - 2 = 8, then one step on gives 9; the undefined origin 3 leaves it there.
    EXPECT_EQ(archive.Seek(CNDFArchive::NDFSeekEnd, -2), 8);
    EXPECT_EQ(archive.Seek(CNDFArchive::NDFSeekCurrent, 1), 9);
    EXPECT_EQ(archive.Seek(static_cast<CNDFArchive::CNDFSeekType>(3), 1), 9);
    // Beyond the end: the size follows, reads stay inside the bytes.
    EXPECT_EQ(archive.Seek(CNDFArchive::NDFSeekBegin, 5000), 5000);
    EXPECT_EQ(archive.GetArchiveSize(), 5000u);
    EXPECT_EQ(archive.Read(out, 8), 0u);
    EXPECT_EQ(archive.Seek(CNDFArchive::NDFSeekBegin, static_cast<long>(0x7FFFFFFF)), 0x7FFFFFFF);
}

TEST(NDFArchive, AdjustArchiveSizeFollowsThePosition) {
    CNDFMemArchive archive;
    archive << 1u;
    EXPECT_EQ(archive.GetArchiveSize(), 4u);
    archive.Seek(CNDFArchive::NDFSeekBegin, 0);
    archive.AdjustArchiveSize();
    EXPECT_EQ(archive.GetArchiveSize(), 4u);
    // Moves 3 beyond the 4 bytes, so the size becomes 7. At position 0 above, the call left 4: it
    // does not cut the archive down to the position.
    archive.Seek(CNDFArchive::NDFSeekEnd, 3);
    archive.AdjustArchiveSize();
    EXPECT_EQ(archive.GetArchiveSize(), 7u);
}

}  // namespace
