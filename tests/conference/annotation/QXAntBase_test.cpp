// The annotation object model: ids, defaults, points and bounds, owned texts and copies.
#include <gtest/gtest.h>

#include "AnnotationMgr.h"
#include "AtnTestData.h"
#include "LogCapture.h"

using namespace atntest;

TEST(QXAntBaseTest, ObjectIdsComeFromOneCounterStartingAt300) {
    CQXAntLine first;
    CQXAntText second;
    CQXAntPolyline third;
    // The counter is shared by the classes and lives as long as the process, so this test needs to
    // be the first in its process to draw an id. The argument is added to the counter: 0x10000 +
    // 302 = 65838. Each call also stores the new id in its object.
    EXPECT_EQ(first.NewAtnObjectID(0), 300u);
    EXPECT_EQ(second.NewAtnObjectID(0), 301u);
    EXPECT_EQ(third.NewAtnObjectID(0x10000), 65838u);
    EXPECT_EQ(first.GetAtnObjectID(), 300u);
    EXPECT_EQ(third.GetAtnObjectID(), 65838u);
}

TEST(QXAntBaseTest, NewObjectsCarryTheirTypeAndDefaults) {
    CQXAntBase base;
    EXPECT_EQ(base.GetAtnType(), 160);
    EXPECT_EQ(base.GetAtnObjectID(), 0u);
    EXPECT_EQ(base.GetUserID(), 0u);
    EXPECT_FALSE(base.GetIsNdfAtn());
    EXPECT_EQ(base.GetID(), 0u);

    CQXAntLine line;
    EXPECT_EQ(line.GetAtnType(), 161);
    EXPECT_EQ(line.GetPointCount(), 0);
    // An object without points has no array at all, so a caller must look at the count before it
    // uses the pointer.
    EXPECT_EQ(line.GetPoints(), nullptr);
    EXPECT_EQ(line.GetLineType(), 1);
    EXPECT_EQ(line.GetLineWidth(), 1);
    EXPECT_EQ(line.GetLineColor(), 255u);
    CQXAntEllipse ellipse;
    EXPECT_EQ(ellipse.GetAtnType(), 163);
    EXPECT_EQ(ellipse.GetFillType(), 1);
    EXPECT_EQ(CQXAntRect().GetAtnType(), 162);
    EXPECT_EQ(CQXAntCheckObject().GetCheckType(), 1);

    CQXAntPolyline polyline;
    EXPECT_EQ(polyline.GetAtnType(), 165);
    EXPECT_EQ(polyline.GetLineWidth(), 1);
    EXPECT_EQ(polyline.GetLineColor(), 255u);
    CQXAntHilight mark;
    EXPECT_EQ(mark.GetAtnType(), 166);
    // The highlighter starts ten units wide, unlike the other strokes, which start at 1.
    EXPECT_EQ(mark.GetLineWidth(), 10);
    EXPECT_EQ(mark.GetLineColor(), 255u);
    EXPECT_EQ(mark.GetHiLightColor(), 255u);
    EXPECT_EQ(mark.GetHiLightMode(), 0);
    EXPECT_EQ(CQXAntPolygon().GetAtnType(), 169);

    CQXAntPointer pointer;
    EXPECT_EQ(pointer.GetAtnType(), 167);
    EXPECT_EQ(pointer.GetName(), nullptr);
    EXPECT_EQ(pointer.GetColor(), 255u);
    EXPECT_EQ(pointer.GetdataLength(), 0);
    CQXAntText text;
    EXPECT_EQ(text.GetAtnType(), 168);
    EXPECT_EQ(text.GetText(), nullptr);
    EXPECT_EQ(text.GetFont().lfHeight, 0);
    EXPECT_EQ(text.GetFont().lfFaceName[0], 0);
    EXPECT_EQ(text.GetColor(), 255u);
    CQXAntCustom custom;
    EXPECT_EQ(custom.GetAtnType(), 170);
    EXPECT_EQ(custom.GetAntBuff(), nullptr);
    EXPECT_EQ(custom.GetColor(), 255u);
}

TEST(QXAntBaseTest, BoundFollowsThePointsOnceThereAreAny) {
    CQXAntPolyline line;
    // Filled with ones so that a GetBound that wrote nothing would be noticed.
    tagrect bound = {1, 1, 1, 1};
    // With no points there is nothing to compute from, so the stored rectangle comes back
    // unchanged.
    line.SetBound({-5, -6, 7, 8});
    line.GetBound(bound);
    ExpectSameRect({-5, -6, 7, 8}, bound);

    line.AddPoint({10, 20});
    EXPECT_EQ(line.GetPointCount(), 1);
    // The points (10, 20) and (30, 5) span left 10, top 5, right 30 and bottom 20. Top and bottom
    // come from different points than left and right, so each axis has to be compared by itself.
    line.AddPoint({30, 5});
    line.GetBound(bound);
    ExpectSameRect({10, 5, 30, 20}, bound);
    // A stored bound lasts only until the next recomputation.
    line.SetBound({0, 0, 1000, 1000});
    line.GetBound(bound);
    ExpectSameRect({10, 5, 30, 20}, bound);
}

TEST(QXAntBaseTest, LongStrokesKeepEveryPointInOrder) {
    CQXAntHilight stroke;
    const int count = 20000;
    // Each point has its own value, so a point lost or swapped while the array grows would shift
    // the samples that follow.
    for (int i = 0; i < count; ++i) stroke.AddPoint({i, -i});
    ASSERT_EQ(stroke.GetPointCount(), count);
    for (int i = 0; i < count; i += 997) {
        EXPECT_EQ(stroke.GetPoints()[i].x, i);
        EXPECT_EQ(stroke.GetPoints()[i].y, -i);
    }
}

TEST(QXAntBaseTest, SetPointsCopiesEvenFromTheObjectsOwnArray) {
    __tagPoint points[3] = {{1, 2}, {3, 4}, {5, 6}};
    CQXAntPolygon polygon;
    polygon.SetPoints(points, 3);
    // A later change to the caller's array must not show in the object.
    points[0].x = 99;
    EXPECT_EQ(polygon.GetPoints()[0].x, 1);
    // The source lies inside the array that is being replaced. The new copy has to be complete
    // before the old storage goes, or (3, 4) and (5, 6) would be read from freed memory.
    polygon.SetPoints(polygon.GetPoints() + 1, 2);
    ExpectSamePoints(points + 1, 2, polygon.GetPoints(), polygon.GetPointCount());

    CQXAntCustom custom;
    custom.SetPoints(points, 3);
    custom.SetPoints(custom.GetPoints(), custom.GetPointCount());
    EXPECT_EQ(custom.GetPointCount(), 3);
    // A null array clears the points whatever count is passed, so the count never promises points
    // that are not there.
    custom.SetPoints(nullptr, 3);
    EXPECT_EQ(custom.GetPointCount(), 0);
    EXPECT_EQ(custom.GetPoints(), nullptr);
}

TEST(QXAntBaseTest, PointerNameKeepsAZeroUnitAndCountsUnits) {
    CQXAntPointer pointer;
    std::string name = Utf16("abc");
    // The size is in bytes, but the data length derived from it is in UTF-16 units: 6 bytes give
    // 3.
    pointer.SetName(Bytes(name), 6);
    ASSERT_NE(pointer.GetName(), nullptr);
    EXPECT_EQ(pointer.GetNameSize(), 6);
    // Reads 8 bytes although 6 were set: the last two are the zero unit that the object adds to
    // its copy.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(pointer.GetName()), 8), name + std::string(2, '\0'));
    // The data length is what travels: UTF-16 units.
    EXPECT_EQ(pointer.GetdataLength(), 3);
    // A null name wins over the size 4 given with it and resets the data length too.
    pointer.SetName(nullptr, 4);
    EXPECT_EQ(pointer.GetName(), nullptr);
    EXPECT_EQ(pointer.GetdataLength(), 0);
}

TEST(QXAntBaseTest, TextCopiesTwoBytesPerUnit) {
    CQXAntText text;
    std::string units = Utf16("four");
    // Here the count is in units, unlike the pointer's SetName: 3 units are 6 bytes, so "four" is
    // cut to "fou" and closed with a zero unit.
    text.SetText(Bytes(units), 3);
    EXPECT_EQ(text.GetTextUnits(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(text.GetText()), 8),
              Utf16("fou") + std::string(2, '\0'));
    // SetText leaves the declared length alone. Code that wants the text written out must also
    // call SetTextlen.
    EXPECT_EQ(text.GetTextlen(), 0);
}

TEST(QXAntBaseTest, CloneCopiesEveryFieldOfEachType) {
    for (AtnCase const& c : AnnotationCases()) {
        SCOPED_TRACE(c.name);
        AtnPtr source(c.make());
        source->SetID(0x5150);
        AtnPtr target(CAnnotationMgr::CreateAnnotation(c.type));
        ASSERT_TRUE(target);
        source->CloneObject(target.get());
        ExpectSameAnnotation(*source, *target, true);
    }
}

TEST(QXAntBaseTest, CloneIntoAnotherKindCopiesTheBaseOnly) {
    CQXAntText text;
    text.SetUserID(5);
    text.SetAtnObjectID(6);
    text.SetColor(0x123);
    text.SetID(7);
    CQXAntLine line;
    text.CloneObject(&line);
    // The base copy includes the type number, so the line object now says 168 while its class is
    // still a line. The packager refuses such a pair. The text's colour 0x123 is not part of the
    // base, so the line keeps its default 255.
    EXPECT_EQ(line.GetAtnType(), 168);
    EXPECT_EQ(line.GetUserID(), 5u);
    EXPECT_EQ(line.GetAtnObjectID(), 6u);
    EXPECT_EQ(line.GetID(), 7u);
    EXPECT_EQ(line.GetLineColor(), 255u);
    // The casts choose between the two overloads, and both must accept a null target.
    text.CloneObject(static_cast<CQXAntBase*>(nullptr));
    text.CloneObject(static_cast<CDSObjBase*>(nullptr));

    CDSObjBase model;
    // The qualified call bypasses the overrides and runs the root class's own copy, which can fill
    // a plain root object.
    text.CDSObjBase::CloneObject(&model);
    EXPECT_EQ(model.GetID(), 7u);
}

TEST(QXAntBaseTest, PolylineCloneLogsBothColours) {
    rttest::CLogCapture log;
    CQXAntPolyline source, target;
    source.SetLineColor(0xABC);
    target.SetLineColor(7);
    source.CloneObject(&target);
    // 2748 is 0xABC, the source's colour, and 7 is the target's. The old value has to be read
    // before the copy overwrites it.
    EXPECT_NE(log.Text().find("CIWAntPolyline::CloneObject , oldColor = 7 newColor = 2748"),
              std::string::npos);
}
