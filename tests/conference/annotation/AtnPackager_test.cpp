// The annotation byte format: golden bytes of every type, and writers that never read beyond
// what an object holds.
#include "AtnPackager.h"

#include <gtest/gtest.h>

#include "AnnotationMgr.h"
#include "AtnTestData.h"

using namespace atntest;

namespace {

// Uses EXPECT_TRUE because the fatal ASSERT_TRUE does not compile in a function that returns a
// value. A refused object therefore marks the test as failed and the caller still gets whatever is
// in the string.
std::string Encode(CQXAntBase* aObject) {
    CRtString out;
    EXPECT_TRUE(CAtnPackager::AntBaseSerializeToData(out, aObject));
    return out;
}

std::string Hex(std::string const& aBytes) {
    static char const digits[] = "0123456789ABCDEF";
    std::string hex;
    // The loop variable must be unsigned: a plain char that holds 0xA1 may be negative, and its
    // shift would then index before the table. Byte 0x2D becomes "2D ", so a mismatch is readable
    // in the failure text.
    for (unsigned char b : aBytes) hex += std::string{digits[b >> 4], digits[b & 15], ' '};
    return hex;
}

}  // namespace

TEST(AtnPackagerTest, LineOfTheFormatExampleIs36KnownBytes) {
    CQXAntLine line;
    __tagPoint points[2] = {{1, 2}, {3, 4}};
    line.SetPoints(points, 2);
    line.SetLineWidth(2);
    line.SetLineType(1);
    line.SetLineColor(255);
    line.SetUserID(7);
    line.SetAtnObjectID(301);
    // Little-endian throughout. Type 161 is A1 at bytes 0 to 3, user 7 at 4 to 7 and object id 301
    // = 0x12D as 2D 01 at 8 to 11. Four coordinates fill bytes 12 to 27. Then come the line type
    // in one byte, the width 2 in four and the colour 255 in three: 12 + 16 + 1 + 4 + 3 = 36.
    unsigned char const golden[36] = {0xA1, 0, 0, 0, 7, 0, 0, 0, 0x2D, 1, 0, 0, 1, 0, 0, 0,    2, 0,
                                      0,    0, 3, 0, 0, 0, 4, 0, 0,    0, 1, 2, 0, 0, 0, 0xFF, 0, 0};
    EXPECT_EQ(Hex(Encode(&line)), Hex(std::string(reinterpret_cast<char const*>(golden), 36)));
}

TEST(AtnPackagerTest, EveryTypeWritesItsFieldsInTableOrder) {
    for (AtnCase const& c : AnnotationCases()) {
        SCOPED_TRACE(c.name);
        AtnPtr object(c.make());
        EXPECT_EQ(Hex(Encode(object.get())), Hex(c.bytes));
    }
}

TEST(AtnPackagerTest, EmptyPartsWriteACountOrLengthAndNothingElse) {
    // The tails start after the 12-byte base. The polyline's is a 16-byte bound, the count 0, the
    // default width 1 and the colour 255 as FF 00 00. The pointer spends 20 bytes on its fixed
    // fields before the 16-bit length.
    struct {
        char const* name;
        CQXAntBase* object;
        std::string tail;
    } const cases[] = {
        {"polyline", new CQXAntPolyline,
         rttest::CWireBytes().I32(0).I32(0).I32(0).I32(0).U32(0).I32(1).Raw("\xFF").U8(0).U8(0)},
        {"pointer", new CQXAntPointer, rttest::CWireBytes().I32(0).I32(0).U32(255).I32(0).I32(0).U16(0)},
        {"custom", new CQXAntCustom, rttest::CWireBytes().Raw("\xFF").U8(0).U8(0).I32(0).U32(0).I32(0)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        AtnPtr object(c.object);
        std::string bytes = Encode(object.get());
        // Must stop the test here: substr(12) throws on a string shorter than 12 bytes.
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(Hex(bytes.substr(12)), Hex(c.tail));
    }
}

TEST(AtnPackagerTest, DeclaredLengthsBeyondTheHeldTextAreCut) {
    std::string units = Utf16("Hi!");
    CQXAntText text;
    text.SetText(Bytes(units), 3);
    // Three units are held and 1000 are declared, so 3 is written, followed by 6 bytes of text and
    // a two-byte zero that the count leaves out. That makes the 4 + 8 in the size below.
    text.SetTextlen(1000);
    std::string bytes = Encode(&text);
    // Base 12, bound 16, point 8, colour 3, angle 4, font 92, then the length.
    ASSERT_EQ(bytes.size(), 135u + 4 + 8);
    EXPECT_EQ(Hex(bytes.substr(135)), Hex(rttest::CWireBytes().I32(3).Raw(units).U16(0)));
    // A negative length is written as 0, and then even the closing zero unit is absent.
    text.SetTextlen(-4);
    EXPECT_EQ(Hex(Encode(&text).substr(135)), Hex(rttest::CWireBytes().I32(0)));

    CQXAntPointer pointer;
    pointer.SetName(Bytes(units), 6);
    // Has to come after SetName, which sets the data length itself. 70000 does not fit the 16-bit
    // field either, but the 6 bytes held bring the written count down to 3 units. The length sits
    // at offset 32: the base's 12 bytes plus 20 of fixed fields.
    pointer.Setdatalength(70000);
    EXPECT_EQ(Hex(Encode(&pointer).substr(32)), Hex(rttest::CWireBytes().U16(3).Raw(units).U16(0)));
    pointer.SetName(nullptr, 0);
    pointer.Setdatalength(5);
    EXPECT_EQ(Hex(Encode(&pointer).substr(32)), Hex(rttest::CWireBytes().U16(0)));
}

TEST(AtnPackagerTest, TwoPointShapesAlwaysWriteExactlyTwoPoints) {
    CQXAntRect rect;
    // A missing point is written as zeros, so the shape keeps its fixed size and the fields behind
    // the points keep their offsets.
    EXPECT_EQ(Hex(Encode(&rect).substr(12, 16)), Hex(std::string(16, '\0')));
    rect.AddPoint({8, 9});
    EXPECT_EQ(Hex(Encode(&rect).substr(12, 16)), Hex(rttest::CWireBytes().I32(8).I32(9).I32(0).I32(0)));
    rect.AddPoint({1, 2});
    // The object may hold a third point, but (3, 4) does not reach the bytes: the first two points
    // added are the ones written.
    rect.AddPoint({3, 4});
    std::string bytes = Encode(&rect);
    ASSERT_EQ(bytes.size(), size_t(CAtnPackager::TWO_POINT_SIZE));
    EXPECT_EQ(Hex(bytes.substr(12, 16)), Hex(rttest::CWireBytes().I32(8).I32(9).I32(1).I32(2)));
}

TEST(AtnPackagerTest, OtherTypesWriteNothing) {
    // 160 is the number of the plain base object and 171 comes right after the custom type's 170.
    // -161 is the line's number with its sign turned, which must not pass for a line.
    for (int type : {0, 160, 171, -161}) {
        SCOPED_TRACE(type);
        CQXAntLine line;
        line.SetAtnType(type);
        // Starting with text shows that a refusal neither clears the output nor leaves a
        // half-written base in it.
        CRtString out("kept");
        EXPECT_FALSE(CAtnPackager::AntBaseSerializeToData(out, &line));
        EXPECT_EQ(out, "kept");
    }
    CRtString out;
    EXPECT_FALSE(CAtnPackager::AntBaseSerializeToData(out, nullptr));
    // An object whose class does not match its type number is not written either.
    CQXAntText text;
    text.SetAtnType(161);
    EXPECT_FALSE(CAtnPackager::AntBaseSerializeToData(out, &text));
    EXPECT_TRUE(out.empty());
}

TEST(AtnPackagerTest, WholeAnnotationIsAppended) {
    AtnCase const c = AnnotationCases()[0];
    AtnPtr object(c.make());
    CRtString out("head");
    ASSERT_TRUE(CAtnPackager::AntBaseSerializeToData(out, object.get()));
    EXPECT_EQ(Hex(out), Hex("head" + c.bytes));
}

TEST(AtnPackagerTest, BaseOnlyFormWritesTwelveBytesWhenTheyFit) {
    AtnCase const c = AnnotationCases()[0];
    AtnPtr object(c.make());
    unsigned length = 0;
    // With a null buffer the call only reports the size it needs, here the 12 bytes of the base.
    EXPECT_EQ(CAtnPackager::AntBaseSerializeToData(nullptr, length, object.get()), 1);
    EXPECT_EQ(length, 12u);

    unsigned char buffer[16];
    memset(buffer, 0xEE, sizeof(buffer));
    // One byte too few. The result is still 1, and buffer and length stay as they were, so the
    // result alone does not tell a caller that bytes were written.
    length = 11;
    EXPECT_EQ(CAtnPackager::AntBaseSerializeToData(buffer, length, object.get()), 1);
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(buffer), 16)), Hex(std::string(16, '\xEE')));

    // With room for 16 bytes, 12 are written and the length drops to 12. The last four keep their
    // 0xEE fill, which shows that nothing went past the base.
    length = sizeof(buffer);
    EXPECT_EQ(CAtnPackager::AntBaseSerializeToData(buffer, length, object.get()), 1);
    EXPECT_EQ(length, 12u);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(buffer), 16)),
              Hex(c.bytes.substr(0, 12) + "\xEE\xEE\xEE\xEE"));
    EXPECT_EQ(CAtnPackager::AntBaseSerializeToData(buffer, length, nullptr), 0);
}

TEST(AtnPackagerTest, WritersAndReadersRefuseAMissingObject) {
    CEMMemArchive archive(4096);
    EXPECT_EQ(CAtnPackager::AntLineSerializeToArchive(archive, nullptr), 0);
    EXPECT_EQ(CAtnPackager::AntHilightSerializeToArchive(archive, nullptr), 0);
    EXPECT_EQ(CAtnPackager::AntTextSerializeToArchive(archive, nullptr), 0);
    // A size of 0 shows that the refusal comes before the first byte is written. Tell() does the
    // same for the readers below.
    EXPECT_EQ(archive.GetArchiveSize(), 0u);
    std::string bytes = AnnotationCases()[0].bytes;
    CEMMemArchive in(reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<unsigned>(bytes.size()), 0);
    EXPECT_EQ(CAtnPackager::AntLineSerializeFromArchive(in, nullptr), 0);
    EXPECT_EQ(CAtnPackager::AtnCustomSerializeFromArchive(in, nullptr), 0);
    EXPECT_EQ(in.Tell(), 0);
}

TEST(AtnPackagerTest, ReadersLeaveTheArchiveAfterTheAnnotation) {
    // Annotations written one after another read back one after another.
    std::string stream;
    for (AtnCase const& c : AnnotationCases()) stream += c.bytes;
    CEMMemArchive in(reinterpret_cast<unsigned char*>(&stream[0]), static_cast<unsigned>(stream.size()), 0);
    for (AtnCase const& c : AnnotationCases()) {
        SCOPED_TRACE(c.name);
        int start = in.Tell();
        AtnPtr object(CAnnotationMgr::CreateAnnotationByType(c.type, in));
        ASSERT_TRUE(object);
        // Measured from this annotation's own start, since the archive is shared. A reader that
        // took one byte too many or too few would also shift the ones after it.
        EXPECT_EQ(in.Tell() - start, static_cast<int>(c.bytes.size()));
    }
}
