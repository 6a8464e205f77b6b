/*
 * Pins down how the file identifier behaves: its braced text form in both directions, its sort
 * order, its 16-byte stream form and the creation of new values. The Id helper builds the sample
 * values, and the text and stream cases convert one way and then back, so an error in either
 * direction shows. Refused input gets a target that already holds a non-zero value, because a
 * failed parse or read must leave that target as it was.
 */
#include "SDFileID.h"

#include <gtest/gtest.h>

#include <set>

#include "LogCapture.h"
#include "PduWire.h"

using rttest::COwnedBlock;
using rttest::CWireBytes;

namespace {

// Begins from the all-zero FMFileID_None, so bytes left out of d stay zero: {7} gives Data4 = 7,
// 0, 0, 0, 0, 0, 0, 0. The loop has no bound of its own, so d must hold at most eight bytes.
GUID Id(uint32_t a, uint16_t b, uint16_t c, std::initializer_list<uint8_t> d) {
    GUID id = FMFileID_None;
    id.Data1 = a;
    id.Data2 = b;
    id.Data3 = c;
    int i = 0;
    for (uint8_t byte : d) id.Data4[i++] = byte;
    return id;
}

TEST(SDFileID, TextForm) {
    struct Case {
        GUID id;
        char const* text;
    } const cases[] = {
        {Id(0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}), "{12345678-9ABC-DEF0-0102-030405060708}"},
        {FMFileID_None, "{00000000-0000-0000-0000-000000000000}"},
        {Id(0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
        {Id(0xA, 0xB, 0xC, {0x0D, 0, 0, 0, 0, 0, 0, 0xE0}), "{0000000A-000B-000C-0D00-0000000000E0}"},
    };
    for (Case const& c : cases) {
        CRtString text = FMFileIDToString(c.id);
        EXPECT_EQ(c.text, text);
        // Two braces, four hyphens and 32 digits make 38. Zero padding keeps that length for small
        // fields too: 0xA is written as 0000000A.
        EXPECT_EQ(38u, text.size());
        GUID back = FMFileID_None;
        ASSERT_TRUE(FMFileIDFromString(text, back)) << c.text;
        EXPECT_EQ(c.id, back) << c.text;
    }
}

TEST(SDFileID, FromStringRefusesOtherShapes) {
    char const* const bad[] = {
        "",
        "{12345678-9ABC-DEF0-0102-03040506070}",    // one digit short
        "{12345678-9ABC-DEF0-0102-0304050607080}",  // one digit long
        "12345678-9ABC-DEF0-0102-030405060708XX",   // no braces
        "{12345678+9ABC-DEF0-0102-030405060708}",   // wrong separator
        "{ 2345678-9ABC-DEF0-0102-030405060708}",   // blank where a digit goes
        "{-2345678-9ABC-DEF0-0102-030405060708}",   // sign where a digit goes
        "{12345678-9ABC-DEF0-0102-03040506070G}",   // not hexadecimal
    };
    GUID id = Id(7, 7, 7, {7});
    for (char const* text : bad) {
        EXPECT_FALSE(FMFileIDFromString(text, id)) << text;
        EXPECT_EQ(Id(7, 7, 7, {7}), id) << text;
    }
    // Lower-case digits are accepted on input, yet the text written back is upper case.
    EXPECT_TRUE(FMFileIDFromString("{abcdef01-2345-6789-abcd-ef0123456789}", id));
    EXPECT_EQ("{ABCDEF01-2345-6789-ABCD-EF0123456789}", FMFileIDToString(id));
}

TEST(SDFileID, OrderIsData1ThenData2ThenData3ThenData4Bytewise) {
    // Each pair: left sorts before right, decided by the named field alone.
    struct Case {
        GUID left, right;
    } const cases[] = {
        {Id(1, 0xFFFF, 0xFFFF, {0xFF}), Id(2, 0, 0, {0})},
        {Id(0x7FFFFFFF, 0, 0, {}), Id(0x80000000, 0, 0, {})},  // unsigned
        {Id(5, 1, 0xFFFF, {0xFF}), Id(5, 2, 0, {0})},
        {Id(5, 1, 1, {0xFF}), Id(5, 1, 2, {0})},
        {Id(5, 1, 1, {0x7F, 0xFF}), Id(5, 1, 1, {0x80, 0})},  // bytes unsigned, first byte first
        {Id(5, 1, 1, {0, 0, 0, 0, 0, 0, 0, 1}), Id(5, 1, 1, {0, 0, 0, 0, 0, 0, 0, 2})},
    };
    // In the first pair the left value has the larger Data2, Data3 and Data4, so an order that
    // looked at them before Data1 would fail here.
    for (Case const& c : cases) {
        EXPECT_TRUE(c.left < c.right) << FMFileIDToString(c.left);
        EXPECT_FALSE(c.right < c.left) << FMFileIDToString(c.left);
        EXPECT_NE(c.left, c.right);
    }
    EXPECT_FALSE(FMFileID_None < FMFileID_None);
}

TEST(SDFileID, WireFormIsU32U16U16AndEightRawBytes) {
    GUID id = Id(0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8});
    std::string golden = CWireBytes().U32(0x12345678).U16(0x9ABC).U16(0xDEF0).Raw("\x01\x02\x03\x04\x05\x06\x07\x08");
    CRtMessageBlock out(16);
    CRtByteStreamIntel writer(out);
    writer << id;
    ASSERT_TRUE(writer.IsGood());
    EXPECT_EQ(golden, out.FlattenChained());

    COwnedBlock in(golden);
    CRtByteStreamIntel reader(in.Get());
    GUID back = FMFileID_None;
    reader >> back;
    EXPECT_TRUE(reader.IsGood());
    EXPECT_EQ(id, back);

    // Only the last raw byte is missing, so the three integers could still be read; none of them
    // may show in the target.
    COwnedBlock shortBlock(golden.substr(0, 15));
    CRtByteStreamIntel shortReader(shortBlock.Get());
    GUID untouched = Id(9, 9, 9, {9});
    shortReader >> untouched;
    EXPECT_FALSE(shortReader.IsGood());
    EXPECT_EQ(Id(9, 9, 9, {9}), untouched);
}

TEST(SDFileID, CreatedIdentifiersAreFreshAndLogged) {
    rttest::CLogCapture log;
    // The set compares with the operator< checked above, so 32 entries at the end mean that no two
    // created values were equal.
    std::set<GUID> seen;
    for (int i = 0; i < 32; ++i) {
        GUID id = FMFileID_None;
        CoCreateFMFileID(id);
        EXPECT_NE(FMFileID_None, id);
        seen.insert(id);
    }
    EXPECT_EQ(32u, seen.size());
    std::string text = log.Text();
    size_t lines = 0;
    for (size_t at = text.find("CoCreateFMFileID, no implement out of win32!"); at != std::string::npos;
         at = text.find("CoCreateFMFileID, no implement out of win32!", at + 1))
        ++lines;
    // Level 0: every call also reaches the error file, so each line is there twice.
    EXPECT_EQ(64u, lines);
}

}  // namespace
