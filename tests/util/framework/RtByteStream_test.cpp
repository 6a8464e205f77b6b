/*
 * Checks the byte layout and the failure rules of the stream operators over message blocks.
 * Integers are little-endian, and a string is a 16-bit length followed by its bytes. Reads consume
 * the block and may cross from one chained segment to the next. The first failure stays in the
 * stream and turns later operations into no-ops, so callers can chain operators and look at IsGood
 * once at the end.
 */
#include "RtByteStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AllocationHook.h"

namespace {

typedef CRtByteStreamT<CRtMessageBlock, CRtHostConvertorIntelFirst> Stream;

std::string Bytes(CRtMessageBlock const& aMb) {
    return aMb.FlattenChained();
}

struct GoldenCase {
    char const* name;
    // Held as a function so that values of different types can share one table and the matching
    // operator is still chosen at compile time.
    std::function<void(Stream&)> write;
    std::string bytes;
};

std::vector<GoldenCase> const& GoldenCases() {
    // Expected bytes that contain zeros are built with an explicit length, since a plain literal
    // would end at the first zero.
    static std::vector<GoldenCase> const cases = {
        {"u8", [](Stream& s) { s << static_cast<unsigned char>(0xAB); }, "\xAB"},
        {"u16", [](Stream& s) { s << static_cast<unsigned short>(0x1234); }, "\x34\x12"},
        {"int -2", [](Stream& s) { s << -2; }, "\xFE\xFF\xFF\xFF"},
        {"u32", [](Stream& s) { s << 0x01020304u; }, "\x04\x03\x02\x01"},
        {"string", [](Stream& s) { s << CRtString("abc"); },
         std::string("\x03\x00"
                     "abc",
                     5)},
        {"empty string", [](Stream& s) { s << CRtString(); }, std::string("\x00\x00", 2)},
        {"string with a zero byte", [](Stream& s) { s.WriteString("a\0b", 3); },
         std::string("\x03\x00"
                     "a\0b",
                     5)},
    };
    return cases;
}

TEST(RtByteStream, WritesLittleEndianGoldenBytes) {
    for (GoldenCase const& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        CRtMessageBlock block(16);
        Stream stream(block);
        c.write(stream);
        EXPECT_TRUE(stream.IsGood());
        EXPECT_EQ(c.bytes, Bytes(block));
    }
}

TEST(RtByteStream, ReadsGoldenBytesSplitAcrossSegments) {
    // 1 + 2 + 4 + 4 bytes of integers, 5 for "abc" with its length and 2 for the empty string make
    // 18. The int takes the bytes 3 to 6, so the cut after byte 4 splits it in half.
    std::string const wire = std::string(
        "\xAB\x34\x12\xFE\xFF\xFF\xFF\x04\x03\x02\x01\x03\x00"
        "abc\x00\x00",
        18);
    // Cut inside the int and inside the string to make reads cross segments.
    CRtMessageBlock head(5, wire.data(), 0, 5);
    CRtMessageBlock tail(11, wire.data() + 5, 0, 11);
    CRtMessageBlock last(2, wire.data() + 16, 0, 2);
    head.Append(&tail);
    tail.Append(&last);
    Stream stream(head);
    unsigned char u8 = 0;
    unsigned short u16 = 0;
    int i32 = 0;
    unsigned u32 = 0;
    // Starts with text because a length of 0 must empty the string, not leave it alone.
    CRtString text, empty("old");
    stream >> u8 >> u16 >> i32 >> u32 >> text >> empty;
    EXPECT_TRUE(stream.IsGood());
    EXPECT_EQ(0xAB, u8);
    EXPECT_EQ(0x1234, u16);
    EXPECT_EQ(-2, i32);
    EXPECT_EQ(0x01020304u, u32);
    EXPECT_EQ("abc", text);
    EXPECT_EQ("", empty);
    EXPECT_EQ(0u, head.GetChainedLength());
}

TEST(RtByteStream, StringLengthLimitIsEnforcedWhenWriting) {
    // 32766 is 0x7FFE, the longest string that can be written, and 0x7FFF is already refused.
    // 65541 is 0x10005: cut to 16 bits it would look like a length of 5, so the check has to come
    // before the narrowing.
    struct {
        unsigned length;
        bool written;
    } const cases[] = {{32766, true}, {32767, false}, {65541, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.length);
        for (bool asString : {false, true}) {
            // Larger than the longest case, so a refusal cannot come from lack of room.
            CRtMessageBlock block(70000);
            Stream stream(block);
            CRtString text(c.length, 'z');
            if (asString) {
                stream << text;
            } else {
                stream.WriteString(text.data(), c.length);
            }
            EXPECT_EQ(c.written, stream.IsGood());
            EXPECT_EQ(c.written ? RT_OK : RT_ERROR_UNEXPECTED, stream.GetResultWrite());
            // A refused string leaves no trace, not even its two length bytes.
            EXPECT_EQ(c.written ? c.length + 2 : 0u, block.GetTopLevelLength());
            if (c.written) {
                EXPECT_EQ(std::string("\xFE\x7F", 2), Bytes(block).substr(0, 2));
            }
        }
    }
}

TEST(RtByteStream, BadStringLengthsOnTheWireLeaveTheStringUnchanged) {
    // The two error codes tell the cases apart: a length above the limit is RT_ERROR_UNEXPECTED
    // whatever follows, while an acceptable length with too few bytes behind it is
    // RT_ERROR_PARTIAL_DATA.
    struct {
        char const* name;
        std::string wire;
        int rv;
    } const cases[] = {
        {"length 0x7FFF",
         std::string("\xFF\x7F"
                     "abc",
                     5),
         RT_ERROR_UNEXPECTED},
        {"length 0xFFFF",
         std::string("\xFF\xFF"
                     "abc",
                     5),
         RT_ERROR_UNEXPECTED},
        {"bytes run past the data",
         std::string("\x05\x00"
                     "ab",
                     4),
         RT_ERROR_PARTIAL_DATA},
        {"length cut short", std::string("\x05", 1), RT_ERROR_PARTIAL_DATA},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        CRtMessageBlock block(static_cast<unsigned>(c.wire.size()), c.wire.data(), 0,
                              static_cast<unsigned>(c.wire.size()));
        Stream stream(block);
        CRtString text("keep");
        stream >> text;
        EXPECT_EQ(c.rv, stream.GetResultRead());
        EXPECT_FALSE(stream.IsGood());
        EXPECT_EQ("keep", text);
    }
}

TEST(RtByteStream, AStringLongerThanTheDataIsRefusedBeforeItIsSized) {
    std::string wire(
        "\xFE\x7F"
        "ab",
        4);  // 32766 announced, 2 there
    CRtMessageBlock block(static_cast<unsigned>(wire.size()), wire.data(), 0,
                          static_cast<unsigned>(wire.size()));
    Stream stream(block);
    CRtString text("keep");
    rttest::g_largestAllocation = 0;
    stream >> text;
    // Sizing the string first would ask for more than 32766 bytes and break this limit.
    EXPECT_LT(rttest::g_largestAllocation.load(), 16000u);  // the log may allocate a little
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, stream.GetResultRead());
    EXPECT_EQ("keep", text);
    // The bytes are used up although the read failed, so the block cannot be read again from the
    // same place.
    EXPECT_EQ(0u, block.GetChainedLength());
}

TEST(RtByteStream, AFailedReadStopsEveryLaterRead) {
    // A refused string length, followed by bytes that would decode fine on their own.
    std::string const wire("\xFF\x7F\x01\x02\x00\x03\x00\x00\x00\x01\x00x", 12);
    CRtMessageBlock block(12, wire.data(), 0, 12);
    Stream stream(block);
    CRtString first("a"), second("b");
    unsigned char u8 = 7;
    unsigned short u16 = 7;
    int i32 = 7;
    stream >> first >> u8 >> u16 >> i32 >> second;
    EXPECT_FALSE(stream.IsGood());
    EXPECT_EQ(RT_ERROR_UNEXPECTED, stream.GetResultRead());
    EXPECT_EQ("a", first);
    EXPECT_EQ(7, u8);
    EXPECT_EQ(7, u16);
    EXPECT_EQ(7, i32);
    EXPECT_EQ("b", second);
    // Of the 12 bytes only the 2 of the length were taken. The other 10 would have decoded as 1,
    // 2, 3 and "x", which makes a read after the failure easy to notice.
    EXPECT_EQ(10u, block.GetTopLevelLength());  // nothing read after the failure
}

TEST(RtByteStream, AShortIntegerReadLeavesTheVariable) {
    CRtMessageBlock block(3, "\x01\x02\x03", 0, 3);
    Stream stream(block);
    // A recognisable value, because the three bytes present must not be stored as part of a
    // result.
    unsigned value = 0xDEADBEEF;
    stream >> value;
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, stream.GetResultRead());
    EXPECT_EQ(0xDEADBEEFu, value);
}

TEST(RtByteStream, WritesArePartialThenSticky) {
    // One byte too small for the integer: the three low bytes 44 33 22 are still written, so after
    // a partial write the block holds an incomplete value.
    CRtMessageBlock small(3);
    Stream partial(small);
    partial << 0x11223344u;
    EXPECT_FALSE(partial.IsGood());
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, partial.GetResultWrite());
    EXPECT_EQ(std::string("\x44\x33\x22", 3), Bytes(small));

    // After a refused string, nothing more is written although there is room.
    CRtMessageBlock roomy(64);
    Stream sticky(roomy);
    // The length is refused before the pointer is read, which is why a one-character literal can
    // stand in for 32767 bytes.
    sticky.WriteString("x", 0x7FFF);
    sticky << static_cast<unsigned char>(1) << CRtString("ok");
    EXPECT_FALSE(sticky.IsGood());
    EXPECT_EQ(0u, roomy.GetTopLevelLength());
}

}  // namespace
