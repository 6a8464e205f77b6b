/*
 * Checks how a memory archive encodes integers and strings, moves its position, and switches
 * between bytes it borrows and a buffer of its own. Tests stream values in and compare the raw
 * bytes, or load bytes into a reader and check values, position and size. Expected bytes come from
 * a separate wire builder, so a mistake shared by writing and reading still shows. Position, size
 * and buffer belong to one archive, so the order of calls within a test matters.
 */
#include "EMArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PduWire.h"

namespace {

// Takes the size from the archive instead of a terminator, so zero bytes stay in the string. Call
// it only when the buffer holds that many bytes, because a seek can raise the size without adding
// any.
std::string Contents(CEMMemArchive& aArchive) {
    return std::string(reinterpret_cast<char const*>(aArchive.GetBuffer()), aArchive.GetArchiveSize());
}

// An archive over an exact-size heap copy of the bytes, so that any over-read shows under ASan.
struct CReader {
    explicit CReader(std::string const& aBytes)
        : bytes(aBytes.begin(), aBytes.end()),
          archive(bytes.data(), static_cast<unsigned>(bytes.size()), 0) {}
    // Must stay declared before the archive: members are built in this order, and the archive
    // borrows this storage without freeing it (last argument 0).
    std::vector<unsigned char> bytes;
    CEMMemArchive archive;
};

TEST(EMArchive, IntegersAreLittleEndianAndReadBack) {
    CEMMemArchive archive(4096);
    // The sizes add up to 1 + 1 + 2 + 4 + 4 = 12 bytes; 0x3456 goes out as 56 34 and -2 as FE FF
    // FF FF.
    archive << static_cast<unsigned char>(0x12) << 'z' << static_cast<unsigned short>(0x3456) << 0x789ABCDEu
            << -2;
    std::string expected = rttest::CWireBytes().U8(0x12).U8('z').U16(0x3456).U32(0x789ABCDE).I32(-2);
    EXPECT_EQ(Contents(archive), expected);

    CReader reader(expected);
    unsigned char byte = 0;
    char letter = 0;
    unsigned short word = 0;
    unsigned int dword = 0;
    int negative = 0;
    reader.archive >> byte >> letter >> word >> dword >> negative;
    EXPECT_EQ(byte, 0x12);
    EXPECT_EQ(letter, 'z');
    EXPECT_EQ(word, 0x3456);
    EXPECT_EQ(dword, 0x789ABCDEu);
    EXPECT_EQ(negative, -2);
    EXPECT_EQ(reader.archive.GetRemainSize(), 0u);
}

// A string travels as a 2-byte length and its characters, with no terminator, so 3 characters take
// 5 bytes. 32766 is the longest that is written; at 32767 nothing goes out, not even the length.
TEST(EMArchive, StringLengthRule) {
    struct Case {
        size_t length;
        size_t written;  // bytes the archive holds afterwards
    } cases[] = {{0, 2}, {3, 5}, {32766, 2 + 32766}, {32767, 0}, {70000, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        CRtString text(c.length, 'a');
        if (!text.empty()) text.back() = 'z';
        CEMMemArchive archive(4096);
        archive << text;
        ASSERT_EQ(archive.GetArchiveSize(), c.written);
        if (!c.written) continue;
        EXPECT_EQ(Contents(archive).substr(0, 2),
                  rttest::CWireBytes().U16(static_cast<unsigned>(c.length)).Get());

        CReader reader(Contents(archive));
        CRtString back("previous");
        reader.archive >> back;
        // A zero length leaves the target as it was.
        EXPECT_EQ(back, c.length ? text : CRtString("previous"));
        EXPECT_EQ(reader.archive.Tell(), static_cast<int>(c.written));
    }
}

TEST(EMArchive, UnreadableStringLengthsKeepTheTarget) {
    struct Case {
        char const* name;
        std::string bytes;
        // Counts the bytes consumed: with length 10 and three characters present it is 2 + 3 = 5,
        // and half a length field gives 1.
        int position;  // where the reader stands afterwards
    } cases[] = {
        // Over-long: the bytes stay unread.
        {"32767", rttest::CWireBytes().U16(32767).Raw("abc"), 2},
        {"65535", rttest::CWireBytes().U16(0xFFFF).Raw("abc"), 2},
        // Cut: nothing after it can be read.
        {"beyond the data", rttest::CWireBytes().U16(10).Raw("abc"), 5},
        {"one byte of length", std::string(1, '\x05'), 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CReader reader(c.bytes);
        CRtString text("keep");
        reader.archive >> text;
        EXPECT_EQ(text, "keep");
        EXPECT_EQ(reader.archive.Tell(), c.position);
    }
}

TEST(EMArchive, ReadAtTheEndKeepsWhatTheCallerSet) {
    CReader reader(std::string(1, '\x12'));
    unsigned short word = 0xABCD;
    reader.archive >> word;
    // The one byte there is replaces the low half; the high half AB stays from before the read.
    EXPECT_EQ(word, 0xAB12);
    unsigned int dword = 0xDEADBEEF;
    reader.archive >> dword;
    EXPECT_EQ(dword, 0xDEADBEEFu);

    CReader ten(std::string(10, 'x'));
    unsigned char out[8] = {};
    ten.archive.Seek(CEMArchive::ILSeekBegin, 6);
    // From position 6 of 10 only 4 bytes are left, so a read of 8 is cut to 4 and the next one
    // gives 0.
    EXPECT_EQ(ten.archive.Read(out, sizeof(out)), 4u);
    EXPECT_EQ(ten.archive.Read(out, sizeof(out)), 0u);
    EXPECT_EQ(ten.archive.Read(nullptr, 1), 0u);
}

TEST(EMArchive, OwnBufferGrowsInWholeSteps) {
    CEMMemArchive archive(4096);
    std::vector<unsigned char> block(1500, 0x5A);
    ASSERT_EQ(archive.Write(block.data(), 1500), 1500u);
    EXPECT_EQ(archive.Tell(), 1500);
    EXPECT_EQ(archive.GetArchiveSize(), 1500u);
    // The first growth reserved 4096 bytes: filling them keeps the buffer, one more moves it.
    unsigned char* grown = archive.GetBuffer();
    std::vector<unsigned char> rest(4096 - 1500, 0x33);
    ASSERT_EQ(archive.Write(rest.data(), static_cast<unsigned>(rest.size())), rest.size());
    EXPECT_EQ(archive.GetBuffer(), grown);
    unsigned char one = 1;
    ASSERT_EQ(archive.Write(&one, 1), 1u);
    EXPECT_NE(archive.GetBuffer(), grown);
    std::string contents = Contents(archive);
    EXPECT_EQ(contents, std::string(1500, 0x5A) + std::string(4096 - 1500, 0x33) + "\x01");
    EXPECT_EQ(archive.Write(nullptr, 4), 0u);
}

TEST(EMArchive, BorrowedBufferIsWrittenInPlaceUntilItMustGrow) {
    std::vector<unsigned char> caller = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    CEMMemArchive archive(caller.data(), 10, 0);
    EXPECT_EQ(archive.GetBuffer(), caller.data());
    unsigned short word = 0x4241;
    archive << word;
    EXPECT_EQ(caller[0], 'A');
    EXPECT_EQ(caller[1], 'B');

    archive.Seek(CEMArchive::ILSeekBegin, 8);
    // Positions 8 to 11 need 12 bytes and the caller's buffer has 10, so the content moves before
    // the value is written. Low byte first, the value reads abcd.
    unsigned int tail = 0x64636261;
    archive << tail;
    EXPECT_NE(archive.GetBuffer(), caller.data());
    EXPECT_EQ(archive.GetArchiveSize(), 12u);
    EXPECT_EQ(Contents(archive), "AB234567abcd");
    EXPECT_EQ(caller[8], '8');  // the caller's bytes are left alone from then on
}

TEST(EMArchive, OwnedBorrowedBufferIsFreed) {
    // LeakSanitizer reports the buffer if either path forgets it.
    CEMMemArchive kept(new unsigned char[4](), 4, 1);
    CEMMemArchive outgrown(new unsigned char[4](), 4, 1);
    unsigned char bytes[8] = {};
    EXPECT_EQ(outgrown.Write(bytes, sizeof(bytes)), 8u);
}

// Each case starts at position 20 of 100 bytes. Results below zero stop at 0 (20 - 30 gives 0), a
// target beyond the end raises the size with it, 100 + 0x7FFFFFFF stops at the largest int instead
// of wrapping, and the unknown origin 7 leaves the position alone.
TEST(EMArchive, Seek) {
    struct Case {
        int origin;
        int offset;
        int position;
        unsigned size;
    } cases[] = {
        {CEMArchive::ILSeekBegin, 40, 40, 100},
        {CEMArchive::ILSeekBegin, -5, 0, 100},
        {CEMArchive::ILSeekCurrent, 30, 50, 100},
        {CEMArchive::ILSeekCurrent, -30, 0, 100},
        {CEMArchive::ILSeekEnd, 0, 100, 100},
        {CEMArchive::ILSeekEnd, -1, 99, 100},
        {CEMArchive::ILSeekBegin, 5000, 5000, 5000},
        {CEMArchive::ILSeekEnd, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {7, 3, 20, 100},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << "," << c.offset);
        CReader reader(std::string(100, 'x'));
        reader.archive.Seek(CEMArchive::ILSeekBegin, 20);
        EXPECT_EQ(reader.archive.Seek(static_cast<CEMArchive::CILSeekType>(c.origin), c.offset), c.position);
        EXPECT_EQ(reader.archive.Tell(), c.position);
        EXPECT_EQ(reader.archive.GetArchiveSize(), c.size);
    }
}

TEST(EMArchive, ReadsBeyondTheBufferStayInside) {
    CReader borrowed(std::string(100, 'x'));
    CEMMemArchive own(4096);
    for (CEMMemArchive* archive : {&borrowed.archive, &own}) {
        // The size is now 5000 though no such bytes exist, so reads have to be limited by the
        // buffer and not by the size.
        archive->Seek(CEMArchive::ILSeekBegin, 5000);
        unsigned char out[16];
        EXPECT_EQ(archive->Read(out, sizeof(out)), 0u);
        unsigned int value = 7;
        *archive >> value;
        EXPECT_EQ(value, 7u);
        CRtString text("keep");
        *archive >> text;
        EXPECT_EQ(text, "keep");
    }
}

TEST(EMArchive, WriteAfterSeekAppendsOrFillsWithZeros) {
    CEMMemArchive archive(4096);
    archive << 0x11111111u;
    archive.Seek(CEMArchive::ILSeekBegin, 0);
    archive.Seek(CEMArchive::ILSeekEnd, 0);
    archive << static_cast<unsigned char>(0x22);
    // Moves from 5 to 7, so bytes 5 and 6 are skipped and must come out as zeros.
    archive.Seek(CEMArchive::ILSeekCurrent, 2);
    archive << static_cast<unsigned char>(0x33);
    EXPECT_EQ(Contents(archive), std::string("\x11\x11\x11\x11\x22\x00\x00\x33", 8));

    // A borrowed archive written beyond its end after a seek moves to its own buffer.
    CReader reader("ab");
    reader.archive.Seek(CEMArchive::ILSeekBegin, 4);
    reader.archive << static_cast<unsigned char>('c');
    EXPECT_EQ(Contents(reader.archive), std::string("ab\0\0c", 5));
}

TEST(EMArchive, DynamicBufferNeverShrinksAndKeepsContents) {
    CEMDynamicBuffer<unsigned char> buffer;
    ASSERT_EQ(buffer.SetSize(4), 1);
    memcpy(buffer.GetData(), "abcd", 4);
    // Growing keeps the old content and clears the added bytes; the smaller size below is accepted
    // as success but changes nothing.
    ASSERT_EQ(buffer.SetSize(8), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 8), std::string("abcd\0\0\0\0", 8));
    EXPECT_EQ(buffer.SetSize(2), 1);
    EXPECT_EQ(buffer.GetSize(), 8u);
}

}  // namespace
