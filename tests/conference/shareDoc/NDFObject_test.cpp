/*
 * Checks object headers and the annotation embed: a 16-byte header followed by the bytes of one
 * annotation, from which the embed builds the annotation object. One known line, spelled out as
 * wire bytes, is written, read back, cut short and altered. Several tests follow who owns the
 * built annotation, which passes to the caller once it is asked for. Description, data and
 * annotation are set in that order, because the data length comes from the description and new
 * data rebuilds the annotation.
 */
#include "NDFObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AtnObjects.h"
#include "PduWire.h"

namespace {

using qxnconf::CQXAntBase;
using qxnconf::CQXAntLine;

// A line from (1, 2) to (3, 4), width 2, type 1, colour 255, user 7, object 301.
std::string const kLine =
    rttest::CWireBytes().U32(161).U32(7).U32(301).U32(1).U32(2).U32(3).U32(4).U8(1).U32(2).U8(0xFF).U8(0).U8(
        0);

std::string const kLineEmbed = rttest::CWireBytes().U8(74).U32(52).U32(301).U32(7).U8(161).U16(36).Raw(kLine);

std::string Contents(CNDFMemArchive& aArchive) {
    return std::string(reinterpret_cast<char const*>(aArchive.GetBuffer()), aArchive.GetArchiveSize());
}

// An archive over an exact-size heap copy of the bytes, so that any over-read shows under ASan.
struct CReader {
    explicit CReader(std::string const& aBytes)
        : bytes(aBytes.begin(), aBytes.end()),
          archive(bytes.data(), static_cast<unsigned>(bytes.size()), 0) {}
    std::vector<unsigned char> bytes;
    CNDFMemArchive archive;
};

// Returns nothing because ASSERT_EQ can only leave a void function; a failed check ends this
// helper but not the calling test.
void FillLineEmbed(CNDFAnnotEmbed& aEmbed) {
    aEmbed.SetObjectID(301);
    tagNDFAnnotEmbed description = {7, 161, static_cast<unsigned short>(kLine.size())};
    // Goes before the data, as the data setter takes its length from this description.
    aEmbed.SetNDFAnnotEmbed(description);
    ASSERT_EQ(aEmbed.SetNDFAnnotEmbedData(reinterpret_cast<unsigned char const*>(kLine.data())), 1);
}

TEST(NDFObject, LineEmbedIsFiftyTwoBytes) {
    ASSERT_EQ(kLine.size(), 36u);
    CNDFAnnotEmbed embed;
    FillLineEmbed(embed);
    CNDFMemArchive archive;
    ASSERT_EQ(embed.SerializeToArchive(archive), 1);
    EXPECT_EQ(Contents(archive), kLineEmbed);
    EXPECT_EQ(embed.GetObjectSize(), 52u);
    EXPECT_EQ(archive.Tell(), 52);
}

TEST(NDFObject, EmbedAfterOtherBytesPatchesItsOwnHeader) {
    CNDFAnnotEmbed embed;
    FillLineEmbed(embed);
    CNDFMemArchive archive;
    // Puts the object at offset 4. Its type and size must be placed there and not at the archive's
    // start, and the position has to end up behind the object, or the 99 would land in the wrong
    // place.
    archive << 0xEEEEEEEEu;
    embed.SerializeToArchive(archive);
    archive << static_cast<unsigned char>(0x99);
    EXPECT_EQ(Contents(archive), rttest::CWireBytes().U32(0xEEEEEEEE).Raw(kLineEmbed).U8(0x99).Get());
}

TEST(NDFObject, EmbedReadsBackItsAnnotation) {
    CReader reader(kLineEmbed);
    CNDFAnnotEmbed embed;
    ASSERT_EQ(embed.SerializeFromArchive(reader.archive), 1);
    EXPECT_EQ(reader.archive.Tell(), 52);
    EXPECT_EQ(embed.GetObjectType(), 74);
    EXPECT_EQ(embed.GetObjectSize(), 52u);
    EXPECT_EQ(embed.GetObjectID(), 301u);
    tagNDFAnnotEmbed description = embed.GetNDFAnnotEmbed();
    EXPECT_EQ(description.dwUserID, 7u);
    EXPECT_EQ(description.byAtnType, 161);
    EXPECT_EQ(description.wDataLength, 36);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(embed.GetNDFAnnotEmbedData()), 36), kLine);

    CQXAntBase* annotation = embed.GetAtnObjectBase();
    ASSERT_NE(annotation, nullptr);
    // Type 161 in the bytes selects the concrete class, which the cast confirms.
    CQXAntLine* line = dynamic_cast<CQXAntLine*>(annotation);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetUserID(), 7u);
    EXPECT_EQ(line->GetAtnObjectID(), 301u);
    ASSERT_EQ(line->GetPointCount(), 2);
    EXPECT_EQ(line->GetPoints()[1].x, 3);
    EXPECT_EQ(line->GetPoints()[1].y, 4);
    EXPECT_EQ(line->GetLineWidth(), 2);
    // Taken: the embed no longer destroys it.
    EXPECT_EQ(embed.GetAtnObjectBase(), annotation);
    annotation->ReleaseObject();
}

TEST(NDFObject, EmbedFreesOnlyTheAnnotationNobodyTook) {
    // Built and never taken: the embed destroys it (LeakSanitizer checks).
    {
        CReader reader(kLineEmbed);
        CNDFAnnotEmbed embed;
        ASSERT_EQ(embed.SerializeFromArchive(reader.archive), 1);
    }
    // Rebuilt while untaken: the first one goes.
    {
        CNDFAnnotEmbed embed;
        FillLineEmbed(embed);
        embed.SetNDFAnnotEmbedData(reinterpret_cast<unsigned char const*>(kLine.data()));
        // From here on the annotation belongs to the test, which has to release it.
        CQXAntBase* taken = embed.CreateAtnObjectBase();
        ASSERT_NE(taken, nullptr);
        // A later rebuild must leave the taken one alone (ASan reports a use after free otherwise).
        FillLineEmbed(embed);
        EXPECT_EQ(taken->GetAtnObjectID(), 301u);
        taken->ReleaseObject();
    }
    // The sender's annotation, set after the bytes, stays the sender's.
    CQXAntLine* own = new CQXAntLine;
    {
        CNDFAnnotEmbed embed;
        FillLineEmbed(embed);
        embed.SetAtnObjectBase(own);
        EXPECT_EQ(embed.GetAtnObjectBase(), own);
    }
    // The embed is already destroyed here, so this call would touch freed memory if the embed had
    // released the annotation.
    own->ReleaseObject();
}

TEST(NDFObject, EmbedRefusesBadOrCutBytes) {
    struct Case {
        std::string name;
        std::string bytes;
    };
    // The size must equal 16 plus the data length, so 51 and 53 both fail for 36 data bytes. In
    // the last case the size fits the length 0xFFFF and only the bytes are absent.
    std::vector<Case> cases = {
        {"another object type", rttest::CWireBytes().U8(75).Raw(kLineEmbed.substr(1))},
        {"size one too big", rttest::CWireBytes().U8(74).U32(53).Raw(kLineEmbed.substr(5))},
        {"size one too small", rttest::CWireBytes().U8(74).U32(51).Raw(kLineEmbed.substr(5))},
        {"data length beyond the bytes",
         rttest::CWireBytes().U8(74).U32(16 + 0xFFFF).U32(301).U32(7).U8(161).U16(0xFFFF)},
    };
    // Each cut from 0 to 51 bytes has to fail, whether it falls in the header or in the data.
    for (size_t length = 0; length < kLineEmbed.size(); ++length)
        cases.push_back({"prefix " + std::to_string(length), kLineEmbed.substr(0, length)});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CReader reader(c.bytes);
        CNDFAnnotEmbed embed;
        EXPECT_EQ(embed.SerializeFromArchive(reader.archive), 0);
        // A refused object must not leave data or a half-built annotation behind.
        EXPECT_EQ(embed.GetNDFAnnotEmbedData(), nullptr);
        EXPECT_EQ(embed.GetAtnObjectBase(), nullptr);
    }
}

TEST(NDFObject, EmbedWithoutAnnotationBytes) {
    // No data at all: a 16-byte object that reads back empty.
    CNDFAnnotEmbed empty;
    tagNDFAnnotEmbed description = {9, 167, 0};
    empty.SetNDFAnnotEmbed(description);
    // The described length is 0, so there is nothing to take and the setter reports 0.
    EXPECT_EQ(empty.SetNDFAnnotEmbedData(reinterpret_cast<unsigned char const*>("x")), 0);
    CNDFMemArchive archive;
    empty.SerializeToArchive(archive);
    std::string expected = rttest::CWireBytes().U8(74).U32(16).U32(0).U32(9).U8(167).U16(0);
    EXPECT_EQ(Contents(archive), expected);
    CReader reader(expected);
    CNDFAnnotEmbed back;
    EXPECT_EQ(back.SerializeFromArchive(reader.archive), 1);
    EXPECT_EQ(back.GetAtnObjectBase(), nullptr);

    // A length set without bytes goes out as 0, so the object stays readable.
    CNDFAnnotEmbed lengthOnly;
    description.wDataLength = 36;
    lengthOnly.SetNDFAnnotEmbed(description);
    CNDFMemArchive second;
    lengthOnly.SerializeToArchive(second);
    EXPECT_EQ(Contents(second), expected);

    // Bytes of something that is no annotation: the object reads, the annotation cannot be built.
    std::string base = rttest::CWireBytes().U32(160).U32(7).U32(301);
    // 16 + 12 = 28, so size and data length agree and the object itself is valid; only the type
    // 160 has no annotation to build.
    CReader notAnnotation(rttest::CWireBytes().U8(74).U32(28).U32(301).U32(7).U8(160).U16(12).Raw(base));
    CNDFAnnotEmbed unknown;
    EXPECT_EQ(unknown.SerializeFromArchive(notAnnotation.archive), 1);
    EXPECT_EQ(unknown.GetAtnObjectBase(), nullptr);
}

TEST(NDFObject, IDObjectHeader) {
    CNDFIDObject object;
    object.SetObjectType(3);
    object.SetObjectSize(0x1234);
    object.SetObjectID(0x80040005);
    CNDFMemArchive archive;
    EXPECT_EQ(object.SerializeToArchive(archive), 1);
    std::string expected = rttest::CWireBytes().U8(3).U32(0x1234).U32(0x80040005);
    EXPECT_EQ(Contents(archive), expected);

    CReader reader(expected);
    CNDFIDObject back;
    EXPECT_EQ(back.SerializeFromArchive(reader.archive), 1);
    EXPECT_EQ(back.GetObjectType(), 3);
    EXPECT_EQ(back.GetObjectSize(), 0x1234u);
    EXPECT_EQ(back.GetObjectID(), 0x80040005u);
    // The header needs 1 + 4 + 4 = 9 bytes, so 8 are one too few.
    CReader cut(expected.substr(0, 8));
    EXPECT_EQ(back.SerializeFromArchive(cut.archive), 0);

    CNDFIDObject other;
    other.SetObjectType(3);
    CNDFAnnotEmbed embed;
    CNDFObject plain;
    // The shared type 3 is enough for a match, although size and ID were set on one side only.
    EXPECT_EQ(object.Compare(&other), 1);
    EXPECT_EQ(object.Compare(&embed), 0);
    EXPECT_EQ(object.Compare(&plain), 0);
}

// An ID packs a global flag in the top bit, then 13 bits of table and 18 bits of index. 0x80040005
// gives flag 1, table 0x40005 >> 18 = 1 and index 5. 0x3FFFF is the last index of table 0, and
// 0x40000 the first of table 1.
TEST(NDFObject, ObjectIDBits) {
    struct Case {
        unsigned id;
        int global;
        unsigned table;
        unsigned index;
    } cases[] = {
        {0x80040005, 1, 1, 5},       {0x7FFFFFFF, 0, 0x1FFF, 0x3FFFF},
        {0x0003FFFF, 0, 0, 0x3FFFF}, {0x00040000, 0, 1, 0},
        {0x80000000, 1, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsGlobalObject(c.id), c.global);
        EXPECT_EQ(GetObjectTableIndex(c.id), c.table);
        EXPECT_EQ(GetObjectIndex(c.id), c.index);
    }
}

}  // namespace
