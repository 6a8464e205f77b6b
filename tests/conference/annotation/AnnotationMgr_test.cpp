// The annotation factory: classes by type number, annotations rebuilt from bytes, and bytes that
// do not hold a whole annotation.
#include "AnnotationMgr.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "AtnPackager.h"
#include "AtnTestData.h"
#include "LogCapture.h"

using namespace atntest;

namespace {

// Reads from a heap copy of exactly the given bytes, so that a read beyond them is caught.
AtnPtr ReadBack(std::string const& aBytes) {
    std::vector<unsigned char> copy(aBytes.begin(), aBytes.end());
    // For an empty input data() may be null and the size is 0; the reader has to refuse that as
    // well.
    return AtnPtr(CAnnotationMgr::CreateAnnotaionFromPduBuf(copy.data(), static_cast<unsigned>(copy.size())));
}

// One type number has two classes: the one CreateAnnotation makes for it, and the one that comes
// out when bytes are read.
struct TypeClasses {
    int type;
    // A type_info cannot be copied, but it lives until the program ends, so holding a reference is
    // fine.
    std::type_info const& model;
    std::type_info const& received;
};

TypeClasses const kClasses[] = {
    {161, typeid(CQXAntLine), typeid(CAtnLineObject)},
    {162, typeid(CQXAntRect), typeid(CAtnRectObject)},
    {163, typeid(CQXAntEllipse), typeid(CAtnEllipseObject)},
    {164, typeid(CQXAntCheckObject), typeid(CAtnCheckObject)},
    {165, typeid(CQXAntPolyline), typeid(CAtnPolylineObject)},
    {166, typeid(CQXAntHilight), typeid(CAtnHilightObject)},
    {167, typeid(CQXAntPointer), typeid(CAtnPointerObject)},
    {168, typeid(CQXAntText), typeid(CAtnTextObject)},
    {169, typeid(CQXAntPolygon), typeid(CAtnPolygonObject)},
    {170, typeid(CQXAntCustom), typeid(CQXAntCustomObject)},
};

// Replaces the 4 bytes at aOffset.
std::string Patched(std::string aBytes, size_t aOffset, uint32_t aValue) {
    // Takes its string by value, so the shared case data stays intact. The length does not change,
    // and an offset beyond the end throws.
    aBytes.replace(aOffset, 4, rttest::CWireBytes().U32(aValue).Get());
    return aBytes;
}

AtnCase CaseOf(int aType) {
    for (AtnCase const& c : AnnotationCases())
        if (c.type == aType) return c;
    // Only records the failure; the test goes on with an empty case, whose bytes no reader
    // accepts.
    ADD_FAILURE() << aType;
    return {};
}

}  // namespace

TEST(AnnotationMgrTest, EachTypeNumberHasItsClass) {
    for (TypeClasses const& c : kClasses) {
        SCOPED_TRACE(c.type);
        AtnPtr model(CAnnotationMgr::CreateAnnotation(c.type));
        ASSERT_TRUE(model);
        // typeid of a dereferenced polymorphic object names its real class, not the base class of
        // the pointer.
        EXPECT_TRUE(typeid(*model) == c.model);
        EXPECT_EQ(model->GetAtnType(), c.type);

        AtnPtr received(ReadBack(CaseOf(c.type).bytes));
        ASSERT_TRUE(received);
        EXPECT_TRUE(typeid(*received) == c.received) << typeid(*received).name();
    }
    // The numbers next to the valid range 161 to 170, and the extremes of 32 bits.
    for (unsigned type : {0u, 159u, 160u, 171u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(CAnnotationMgr::CreateAnnotation(type), nullptr);
        // The type number is the first field. The rest remains a whole line annotation, so only
        // the number can cause the refusal.
        std::string bytes = Patched(CaseOf(161).bytes, 0, type);
        EXPECT_EQ(ReadBack(bytes), nullptr);
        // The archive gets a pointer to the string's own memory, so bytes has to outlive it.
        CEMMemArchive archive(reinterpret_cast<unsigned char*>(&bytes[0]),
                              static_cast<unsigned>(bytes.size()), 0);
        EXPECT_EQ(CAnnotationMgr::CreateAnnotationByType(type, archive), nullptr);
    }
}

TEST(AnnotationMgrTest, EveryTypeComesBackWithEveryField) {
    for (AtnCase const& c : AnnotationCases()) {
        SCOPED_TRACE(c.name);
        AtnPtr sent(c.make());
        CRtString bytes;
        // Here the bytes come from the packager and not from the test data, so writer and reader
        // are checked against each other.
        ASSERT_TRUE(CAtnPackager::AntBaseSerializeToData(bytes, sent.get()));
        AtnPtr received(ReadBack(bytes));
        ASSERT_TRUE(received);
        ExpectSameAnnotation(*sent, *received, false);
        EXPECT_FALSE(received->GetIsNdfAtn());
    }
}

TEST(AnnotationMgrTest, EmptyPartsComeBackEmpty) {
    // Default objects have no points, name, text or buffer, so each count or length is written as
    // zero and must not be taken for a failure.
    CQXAntPolyline polyline;
    CQXAntPointer pointer;
    CQXAntText text;
    CQXAntCustom custom;
    // The element type is spelled out because pointers to four different classes do not deduce a
    // common one.
    for (CQXAntBase* sent : std::initializer_list<CQXAntBase*>{&polyline, &pointer, &text, &custom}) {
        SCOPED_TRACE(sent->GetAtnType());
        CRtString bytes;
        ASSERT_TRUE(CAtnPackager::AntBaseSerializeToData(bytes, sent));
        AtnPtr received(ReadBack(bytes));
        ASSERT_TRUE(received);
        ExpectSameAnnotation(*sent, *received, false);
    }
}

TEST(AnnotationMgrTest, EllipseIsReadWithTheRectangleReader) {
    AtnPtr ellipse(ReadBack(CaseOf(163).bytes));
    ASSERT_TRUE(ellipse);
    // The class made for an ellipse can be used as a rectangle, yet it keeps its own number 163
    // instead of 162.
    CQXAntRect* rect = dynamic_cast<CQXAntRect*>(ellipse.get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetAtnType(), 163);
    EXPECT_EQ(rect->GetFillType(), 5);
    EXPECT_EQ(rect->GetLineColor(), 1u);
}

TEST(AnnotationMgrTest, EveryShorterPrefixIsRefused) {
    for (AtnCase const& c : AnnotationCases()) {
        SCOPED_TRACE(c.name);
        // Cuts the bytes at each possible place, including inside a number and before the first
        // byte.
        for (size_t length = 0; length < c.bytes.size(); ++length)
            EXPECT_EQ(ReadBack(c.bytes.substr(0, length)), nullptr) << length << " of " << c.bytes.size();
        // The full length is accepted, so the refusals above come from the missing bytes alone.
        EXPECT_TRUE(ReadBack(c.bytes));
    }
    // A null buffer is refused even when the length claims 36 bytes.
    EXPECT_EQ(CAnnotationMgr::CreateAnnotaionFromPduBuf(nullptr, 36), nullptr);
}

TEST(AnnotationMgrTest, CountsAndLengthsBeyondTheBytesAreRefused) {
    // Offsets: polyline count 28; text length 135; custom count 19, buffer length 39; pointer name
    // length 32 (u16).
    struct {
        char const* name;
        int type;
        size_t offset;
        // Values that defeat a careless size check. At 8 bytes a point, 0x20000000 points come to
        // 2 to the power of 32, which is 0 in 32 bits, and 0x20000001 come to 8, so a product that
        // wraps would seem to fit. Values with the top bit set are negative when read as signed.
        uint32_t value;
    } const cases[] = {
        {"one point more", 165, 28, 4},
        {"all points", 165, 28, 0xFFFFFFFF},
        {"points wrapping 32 bits", 165, 28, 0x20000000},
        {"one unit more", 168, 135, 4},
        {"text wrapping 32 bits", 168, 135, 0x7FFFFFFF},
        {"negative text", 168, 135, 0xFFFFFFFF},
        {"custom points", 170, 19, 0x20000001},
        {"one byte more", 170, 39, 6},
        {"negative buffer", 170, 39, 0x80000000},
        {"long name", 167, 32, 0x0000FFFF},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = Patched(CaseOf(c.type).bytes, c.offset, c.value);
        if (c.type == 167)
            bytes.replace(c.offset, 4, rttest::CWireBytes().U16(c.value).Get() + bytes.substr(34, 2));
        EXPECT_EQ(ReadBack(bytes), nullptr);
    }
}

TEST(AnnotationMgrTest, BytesAfterTheAnnotationAreLeftAlone) {
    for (AtnCase const& c : AnnotationCases()) {
        SCOPED_TRACE(c.name);
        AtnPtr expected(c.make());
        // The reader must stop where the annotation's own counts and lengths end, and must not
        // demand that the input is used up.
        AtnPtr received(ReadBack(c.bytes + std::string(7, '\x5A')));
        ASSERT_TRUE(received);
        ExpectSameAnnotation(*expected, *received, false);
    }
}

TEST(AnnotationMgrTest, LogsTheTypeItRebuilds) {
    // Has to exist before the read, or the line would not be captured.
    rttest::CLogCapture log;
    AtnPtr received(ReadBack(CaseOf(168).bytes));
    EXPECT_NE(log.Text().find("IAtnObjectBase* CreateAnnotaionFromPduBuf() objtype:168"), std::string::npos);
}

TEST(AnnotationMgrTest, KeepsOneWordOfUserData) {
    CAnnotationMgr mgr;
    EXPECT_EQ(mgr.GetUserData(), 0u);
    // The top bit is set, so a value cut short on its way through the manager would differ.
    mgr.SetUserData(0xCAFEF00D);
    EXPECT_EQ(mgr.GetUserData(), 0xCAFEF00Du);
}
