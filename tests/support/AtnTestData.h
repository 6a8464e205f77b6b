// Annotation tests: one fully set sample of every drawable type with its bytes written field by
// field from the byte-format table, and a field-by-field comparison of two annotations.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AtnObjects.h"
#include "PduWire.h"

namespace atntest {

using namespace qxnconf;

// Lets unique_ptr give an annotation back through ReleaseObject instead of delete, so a failed
// assertion that leaves a test early still releases it.
struct CReleaser {
    void operator()(CQXAntBase* aObject) const {
        if (aObject) aObject->ReleaseObject();
    }
};
using AtnPtr = std::unique_ptr<CQXAntBase, CReleaser>;

// ASCII as UTF-16 units, without a closing zero.
inline std::string Utf16(std::string const& aAscii) {
    std::string units;
    // The braces pick the initializer list constructor, two characters; parentheses would mean a
    // repeat count. The low byte comes first: "Ab" becomes 41 00 62 00.
    for (char c : aAscii) units += std::string{c, '\0'};
    return units;
}

inline unsigned char const* Bytes(std::string const& aText) {
    // Points into aText's own buffer, so the string has to outlive the use; the samples below keep
    // theirs in a named variable.
    return reinterpret_cast<unsigned char const*>(aText.data());
}

// A colour field: three bytes, lowest first.
inline rttest::CWireBytes& Color(rttest::CWireBytes& aBytes, unsigned aColor) {
    // The shift binds tighter than the mask. 0x123456 goes out as 56 34 12, and bits above the
    // lowest 24 are dropped. The builder itself is returned, so that further fields can be chained
    // on.
    return aBytes.U8(aColor & 0xFF).U8(aColor >> 8 & 0xFF).U8(aColor >> 16 & 0xFF);
}

// One sample: make builds a fresh object on each call, which the caller has to release (AtnPtr
// does), and bytes is the encoding expected of it. The bytes are spelled out apart from the
// object, so a changed setter value in make needs the same change in bytes.
struct AtnCase {
    char const* name;
    int type;
    std::function<CQXAntBase*()> make;
    std::string bytes;
};

// Shared by every sample: user 0x01020304, object 0x0A0B0C0D.
template <class Object>
Object* WithBase(Object* aObject) {
    // The template keeps the concrete type, so the result of new can go straight through here and
    // still offer the setters of its class.
    aObject->SetUserID(0x01020304);
    aObject->SetAtnObjectID(0x0A0B0C0D);
    return aObject;
}

// The header in front of every sample's bytes: type, user id, object id. The two ids repeat those
// in WithBase and must change together with them.
inline rttest::CWireBytes Base(int aType) {
    rttest::CWireBytes bytes;
    bytes.I32(aType).U32(0x01020304).U32(0x0A0B0C0D);
    return bytes;
}

// Line, rect, ellipse and check share one layout: two points, a style byte, the width, the colour.
// Only the setter of the style byte differs in name, so it comes in as a member pointer.
template <class Shape>
AtnCase TwoPointCase(char const* aName, int aType, void (Shape::*aSetStyle)(unsigned char),
                     unsigned char aStyle, unsigned aColor) {
    // Captures by copy, because the function object stored in the case is called after this
    // function has returned.
    auto make = [=] {
        Shape* shape = WithBase(new Shape);
        // Negative values show a lost sign, and 300000 does not fit in 16 bits, so a coordinate
        // cut short shows as well.
        __tagPoint points[2] = {{-1, 2}, {300000, -4}};
        shape->SetPoints(points, 2);
        (shape->*aSetStyle)(aStyle);
        shape->SetLineWidth(7);
        shape->SetLineColor(aColor);
        return shape;
    };
    rttest::CWireBytes bytes = Base(aType);
    bytes.I32(-1).I32(2).I32(300000).I32(-4).U8(aStyle).I32(7);
    return {aName, aType, make, Color(bytes, aColor)};
}

// One sample for each type from 161 to 170, in that order. From the polyline on, each sample sits
// in its own block so that make and bytes can be reused as names.
inline std::vector<AtnCase> AnnotationCases() {
    std::vector<AtnCase> cases;
    cases.push_back(TwoPointCase<CQXAntLine>("line", 161, &CQXAntLine::SetLineType, 2, 0x123456));
    cases.push_back(TwoPointCase<CQXAntRect>("rect", 162, &CQXAntRect::SetFillType, 0, 0xABCDEF));
    // The ellipse inherits SetFillType from CQXAntRect; a pointer to a base member converts to one
    // of the derived class, which the explicit template argument allows.
    cases.push_back(TwoPointCase<CQXAntEllipse>("ellipse", 163, &CQXAntRect::SetFillType, 5, 0x000001));
    cases.push_back(
        TwoPointCase<CQXAntCheckObject>("check", 164, &CQXAntCheckObject::SetCheckType, 4, 0xFF0000));
    {
        auto make = [] {
            CQXAntPolyline* line = WithBase(new CQXAntPolyline);
            line->AddPoint({5, 6});
            line->AddPoint({-7, 8});
            line->AddPoint({9, -10});
            line->SetLineWidth(4);
            line->SetLineColor(0x00FF00);
            return line;
        };
        rttest::CWireBytes bytes = Base(165);
        // The bound comes first, then the count, the points and the width. The sample sets no
        // bound, so it has to follow from the points: x of 5, -7, 9 gives left -7 and right 9, y
        // of 6, 8, -10 gives top -10 and bottom 8.
        bytes.I32(-7).I32(-10).I32(9).I32(8).U32(3).I32(5).I32(6).I32(-7).I32(8).I32(9).I32(-10).I32(4);
        cases.push_back({"polyline", 165, make, Color(bytes, 0x00FF00)});
    }
    {
        auto make = [] {
            CQXAntHilight* mark = WithBase(new CQXAntHilight);
            mark->AddPoint({1, 1});
            mark->AddPoint({2, 3});
            mark->SetLineWidth(12);
            mark->SetLineColor(0x0000FF);
            mark->SetHiLightColor(0xFF00FF00);
            mark->SetHiLightMode(2);
            return mark;
        };
        rttest::CWireBytes bytes = Base(166);
        // The bound 1 1 2 3 and the points (1,1) (2,3) happen to be the same four numbers; the
        // count 2 stands between them.
        bytes.I32(1).I32(1).I32(2).I32(3).U32(2).I32(1).I32(1).I32(2).I32(3).I32(12);
        // The line colour takes three bytes, but the highlight colour takes four and keeps its top
        // byte 0xFF. The mode byte closes the record.
        Color(bytes, 0x0000FF).U32(0xFF00FF00).U8(2);
        cases.push_back({"hilight", 166, make, bytes});
    }
    {
        auto make = [] {
            CQXAntPointer* pointer = WithBase(new CQXAntPointer);
            __tagPoint point = {640, 480};
            pointer->SetPoint(point);
            pointer->SetMyColor(0xFF112233);
            pointer->SetBmpid(17);
            pointer->SetNeedZoom(1);
            std::string name = Utf16("Ab");
            // The size given here is in bytes, 4 for "Ab", while the encoded length below counts
            // UTF-16 units, 2.
            pointer->SetName(Bytes(name), static_cast<int>(name.size()));
            return pointer;
        };
        rttest::CWireBytes bytes = Base(167);
        // NeedZoom takes a full 32-bit field. The zero unit after the name is not included in the
        // length 2.
        bytes.I32(640).I32(480).U32(0xFF112233).I32(17).I32(1).U16(2).Raw(Utf16("Ab")).U16(0);
        cases.push_back({"pointer", 167, make, bytes});
    }
    {
        auto make = [] {
            CQXAntText* text = WithBase(new CQXAntText);
            // Set by hand, unlike the bound of the polyline and polygon samples, which follows
            // from their points.
            text->SetBound({10, 20, 110, 40});
            text->SetPoint({10, 20});
            text->SetColor(0x804020);
            text->SetAngle(90);
            CConfLogFont font;
            font.lfHeight = -16;
            font.lfWidth = 3;
            font.lfEscapement = 4;
            font.lfOrientation = 5;
            font.lfWeight = 700;
            font.lfItalic = 1;
            font.lfUnderline = 2;
            font.lfStrikeOut = 3;
            font.lfCharSet = 134;
            font.lfOutPrecision = 5;
            font.lfClipPrecision = 6;
            font.lfQuality = 7;
            font.lfPitchAndFamily = 0x31;
            std::string face = Utf16("Arial");
            // Copies the 10 bytes of "Arial" without a terminator. Nothing here clears the rest of
            // lfFaceName, so the sample counts on a new CConfLogFont holding zeros there.
            memcpy(font.lfFaceName, face.data(), face.size());
            text->SetFont(font);
            std::string units = Utf16("Hi!");
            // The length is in UTF-16 units, 3 for the 6 bytes of "Hi!", whereas SetName above
            // takes bytes.
            text->SetText(Bytes(units), 3);
            text->SetTextlen(3);
            return text;
        };
        rttest::CWireBytes bytes = Base(168);
        bytes.I32(10).I32(20).I32(110).I32(40).I32(10).I32(20);
        // After the colour and the angle come the five 32-bit font fields, height to weight; the
        // eight single-byte ones follow in the next statement.
        Color(bytes, 0x804020).I32(90).I32(-16).I32(3).I32(4).I32(5).I32(700);
        bytes.U8(1).U8(2).U8(3).U8(134).U8(5).U8(6).U8(7).U8(0x31);
        // The face name has a fixed field of 64 bytes: 10 for "Arial" and 54 zeros.
        bytes.Raw(Utf16("Arial") + std::string(64 - 10, '\0'));
        bytes.I32(3).Raw(Utf16("Hi!")).U16(0);
        cases.push_back({"text", 168, make, bytes});
    }
    {
        auto make = [] {
            CQXAntPolygon* polygon = WithBase(new CQXAntPolygon);
            __tagPoint points[4] = {{0, 0}, {40, -3}, {20, 30}, {-2, 10}};
            polygon->SetPoints(points, 4);
            polygon->SetLineWidth(2);
            polygon->SetLineColor(0x010203);
            // Has no counterpart in the bytes below: the polygon id is not sent.
            polygon->SetPolygonID(99);
            return polygon;
        };
        rttest::CWireBytes bytes = Base(169);
        // Bound of the four points: x runs from -2 to 40 and y from -3 to 30. The count 4 follows.
        bytes.I32(-2).I32(-3).I32(40).I32(30).U32(4);
        bytes.I32(0).I32(0).I32(40).I32(-3).I32(20).I32(30).I32(-2).I32(10).I32(2);
        cases.push_back({"polygon", 169, make, Color(bytes, 0x010203)});
    }
    {
        auto make = [] {
            CQXAntCustom* custom = WithBase(new CQXAntCustom);
            custom->SetColor(0x0A0B0C);
            custom->SetAngle(-30);
            __tagPoint points[2] = {{1, 2}, {3, 4}};
            custom->SetPoints(points, 2);
            unsigned char const buffer[5] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00};
            custom->SetAntBuff(buffer, 5);
            return custom;
        };
        rttest::CWireBytes bytes = Base(170);
        // No bound here: the point count comes right after the angle. I32(5) is the buffer length;
        // the literal supplies only four of those bytes, as a zero would end it, and the fifth is
        // added by U8(0) in the next statement.
        Color(bytes, 0x0A0B0C).I32(-30).U32(2).I32(1).I32(2).I32(3).I32(4).I32(5).Raw("\xDE\xAD\xBE\xEF");
        cases.push_back({"custom", 170, make, bytes.U8(0)});
    }
    return cases;
}

inline void ExpectSamePoints(__tagPoint const* aExpected, int aExpectedCount, __tagPoint const* aActual,
                             int aActualCount) {
    // A fatal assertion returns from this helper only: it keeps the loop from reading past a
    // shorter array, while the caller goes on to compare the remaining fields.
    ASSERT_EQ(aActualCount, aExpectedCount);
    for (int i = 0; i < aExpectedCount; ++i) {
        EXPECT_EQ(aActual[i].x, aExpected[i].x) << "point " << i;
        EXPECT_EQ(aActual[i].y, aExpected[i].y) << "point " << i;
    }
}

inline void ExpectSameRect(tagrect const& aExpected, tagrect const& aActual) {
    EXPECT_EQ(aActual.left, aExpected.left);
    EXPECT_EQ(aActual.top, aExpected.top);
    EXPECT_EQ(aActual.right, aExpected.right);
    EXPECT_EQ(aActual.bottom, aExpected.bottom);
}

inline void ExpectSameBytes(unsigned char const* aExpected, int aExpectedSize, unsigned char const* aActual,
                            int aActualSize) {
    ASSERT_EQ(aActualSize, aExpectedSize);
    // memcmp must not be given a null pointer even for zero bytes, and an empty buffer may have
    // one.
    if (aExpectedSize > 0) {
        EXPECT_EQ(memcmp(aActual, aExpected, aExpectedSize), 0);
    }
}

inline void ExpectSameFont(CConfLogFont const& aExpected, CConfLogFont const& aActual) {
    EXPECT_EQ(aActual.lfHeight, aExpected.lfHeight);
    EXPECT_EQ(aActual.lfWidth, aExpected.lfWidth);
    EXPECT_EQ(aActual.lfEscapement, aExpected.lfEscapement);
    EXPECT_EQ(aActual.lfOrientation, aExpected.lfOrientation);
    EXPECT_EQ(aActual.lfWeight, aExpected.lfWeight);
    EXPECT_EQ(aActual.lfItalic, aExpected.lfItalic);
    EXPECT_EQ(aActual.lfUnderline, aExpected.lfUnderline);
    EXPECT_EQ(aActual.lfStrikeOut, aExpected.lfStrikeOut);
    EXPECT_EQ(aActual.lfCharSet, aExpected.lfCharSet);
    EXPECT_EQ(aActual.lfOutPrecision, aExpected.lfOutPrecision);
    EXPECT_EQ(aActual.lfClipPrecision, aExpected.lfClipPrecision);
    EXPECT_EQ(aActual.lfQuality, aExpected.lfQuality);
    EXPECT_EQ(aActual.lfPitchAndFamily, aExpected.lfPitchAndFamily);
    // Compares the whole array, so differing units behind the end of the name count as a
    // difference too.
    EXPECT_EQ(memcmp(aActual.lfFaceName, aExpected.lfFaceName, sizeof(aExpected.lfFaceName)), 0);
}

// Casts both annotations to Shape and sets both pointers, to null where the cast fails. An
// expected Shape with an actual object of another class is a test failure; when the expected one
// is no Shape, the answer is just false and the caller skips that block.
template <class Shape>
bool BothAre(CQXAntBase& aExpected, CQXAntBase& aActual, Shape*& aE, Shape*& aA) {
    aE = dynamic_cast<Shape*>(&aExpected);
    aA = dynamic_cast<Shape*>(&aActual);
    if (aE) {
        // Not an ASSERT, which needs a function returning void.
        EXPECT_NE(aA, nullptr);
    }
    return aE && aA;
}

// Every field that travels; aLocalToo adds those that only a copy keeps (the model id, the
// polygon id).
inline void ExpectSameAnnotation(CQXAntBase& aExpected, CQXAntBase& aActual, bool aLocalToo) {
    EXPECT_EQ(aActual.GetAtnType(), aExpected.GetAtnType());
    EXPECT_EQ(aActual.GetUserID(), aExpected.GetUserID());
    EXPECT_EQ(aActual.GetAtnObjectID(), aExpected.GetAtnObjectID());
    if (aLocalToo) {
        EXPECT_EQ(aActual.GetID(), aExpected.GetID());
    }
    // The blocks from here on are not alternatives: an annotation passes through each one whose
    // class it has or derives from, so fields of a base class are compared once, in the block of
    // that base. The pointers need no initial value, as BothAre assigns both.
    CQXAntPoints *ePoints, *aPoints;
    if (BothAre(aExpected, aActual, ePoints, aPoints))
        ExpectSamePoints(ePoints->GetPoints(), ePoints->GetPointCount(), aPoints->GetPoints(),
                         aPoints->GetPointCount());
    CQXAntLine *eLine, *aLine;
    if (BothAre(aExpected, aActual, eLine, aLine)) {
        EXPECT_EQ(aLine->GetLineType(), eLine->GetLineType());
        EXPECT_EQ(aLine->GetLineWidth(), eLine->GetLineWidth());
        EXPECT_EQ(aLine->GetLineColor(), eLine->GetLineColor());
    }
    // Ellipses are compared here as well, being derived from CQXAntRect, and so have no block of
    // their own.
    CQXAntRect *eRect, *aRect;
    if (BothAre(aExpected, aActual, eRect, aRect)) {
        EXPECT_EQ(aRect->GetFillType(), eRect->GetFillType());
        EXPECT_EQ(aRect->GetLineWidth(), eRect->GetLineWidth());
        EXPECT_EQ(aRect->GetLineColor(), eRect->GetLineColor());
    }
    CQXAntCheckObject *eCheck, *aCheck;
    if (BothAre(aExpected, aActual, eCheck, aCheck)) {
        EXPECT_EQ(aCheck->GetCheckType(), eCheck->GetCheckType());
        EXPECT_EQ(aCheck->GetLineWidth(), eCheck->GetLineWidth());
        EXPECT_EQ(aCheck->GetLineColor(), eCheck->GetLineColor());
    }
    CQXAntMultiPoints *eMulti, *aMulti;
    if (BothAre(aExpected, aActual, eMulti, aMulti)) {
        ExpectSamePoints(eMulti->GetPoints(), eMulti->GetPointCount(), aMulti->GetPoints(),
                         aMulti->GetPointCount());
        // The bound is compared apart from the points, so a copy with the right points but a stale
        // bound still fails.
        tagrect eBound, aBound;
        eMulti->GetBound(eBound);
        aMulti->GetBound(aBound);
        ExpectSameRect(eBound, aBound);
    }
    CQXAntPolyline *ePoly, *aPoly;
    if (BothAre(aExpected, aActual, ePoly, aPoly)) {
        EXPECT_EQ(aPoly->GetLineWidth(), ePoly->GetLineWidth());
        EXPECT_EQ(aPoly->GetLineColor(), ePoly->GetLineColor());
    }
    CQXAntHilight *eMark, *aMark;
    if (BothAre(aExpected, aActual, eMark, aMark)) {
        EXPECT_EQ(aMark->GetHiLightColor(), eMark->GetHiLightColor());
        EXPECT_EQ(aMark->GetHiLightMode(), eMark->GetHiLightMode());
    }
    CQXAntPolygon *ePolygon, *aPolygon;
    if (BothAre(aExpected, aActual, ePolygon, aPolygon)) {
        EXPECT_EQ(aPolygon->GetLineWidth(), ePolygon->GetLineWidth());
        EXPECT_EQ(aPolygon->GetLineColor(), ePolygon->GetLineColor());
        if (aLocalToo) {
            EXPECT_EQ(aPolygon->GetPolygonID(), ePolygon->GetPolygonID());
        }
    }
    CQXAntPointer *ePointer, *aPointer;
    if (BothAre(aExpected, aActual, ePointer, aPointer)) {
        EXPECT_EQ(aPointer->GetColor(), ePointer->GetColor());
        EXPECT_EQ(aPointer->GetNeedZoom(), ePointer->GetNeedZoom());
        EXPECT_EQ(aPointer->GetBmpid(), ePointer->GetBmpid());
        EXPECT_EQ(aPointer->GetPoint().x, ePointer->GetPoint().x);
        EXPECT_EQ(aPointer->GetPoint().y, ePointer->GetPoint().y);
        EXPECT_EQ(aPointer->GetdataLength(), ePointer->GetdataLength());
        ExpectSameBytes(ePointer->GetName(), ePointer->GetNameSize(), aPointer->GetName(),
                        aPointer->GetNameSize());
    }
    CQXAntText *eText, *aText;
    if (BothAre(aExpected, aActual, eText, aText)) {
        ExpectSameFont(eText->GetFont(), aText->GetFont());
        EXPECT_EQ(aText->GetColor(), eText->GetColor());
        EXPECT_EQ(aText->GetAngle(), eText->GetAngle());
        EXPECT_EQ(aText->GetTextlen(), eText->GetTextlen());
        // Text size is counted in 16-bit units, so it is doubled to bytes: 3 units of "Hi!" are 6
        // bytes.
        ExpectSameBytes(eText->GetText(), 2 * eText->GetTextUnits(), aText->GetText(),
                        2 * aText->GetTextUnits());
        EXPECT_EQ(aText->GetPoint().x, eText->GetPoint().x);
        EXPECT_EQ(aText->GetPoint().y, eText->GetPoint().y);
        ExpectSameRect(eText->GetBound(), aText->GetBound());
    }
    CQXAntCustom *eCustom, *aCustom;
    if (BothAre(aExpected, aActual, eCustom, aCustom)) {
        EXPECT_EQ(aCustom->GetColor(), eCustom->GetColor());
        EXPECT_EQ(aCustom->GetAngle(), eCustom->GetAngle());
        ExpectSamePoints(eCustom->GetPoints(), eCustom->GetPointCount(), aCustom->GetPoints(),
                         aCustom->GetPointCount());
        // Compared by length and not as text, since the buffer may hold zeros, as the sample's
        // last byte does.
        ExpectSameBytes(eCustom->GetAntBuff(), eCustom->GetAntBuffLen(), aCustom->GetAntBuff(),
                        aCustom->GetAntBuffLen());
    }
}

}  // namespace atntest
