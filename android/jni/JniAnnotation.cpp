/*
 * Turns Java's int colours, widths and flat coordinate arrays into annotation objects, and takes
 * received objects apart into arguments for a Java method. Outward, a builder checks the points
 * before it creates the object and returns it owned; Send then stamps the own user id, lends the
 * object to the caller's function and frees it on return. Inward, MethodOf picks the table entry
 * for a type, and Call appends the ids and the values of that kind. The order of those values is a
 * contract with the Java signatures, because they travel as raw jvalues. Nothing is kept between
 * calls.
 */
#include "JniAnnotation.h"

#include <algorithm>

#include "JNIConfClient.h"
#include "JniByteArrayCopy.h"
#include "JniConfController.h"
#include "JniNewArray.h"
#include "JniString.h"
#include "QXAntMultiPoints.h"
#include "QXAntPointer.h"
#include "QXAntPoints.h"
#include "QXAntText.h"
#include "RtLog.h"

using namespace qxnconf;

namespace JniAnnotation {

namespace {

typedef std::vector<__tagPoint> CPoints;

// Bounds are checked before anything is read, as GetIntArrayRegion would raise a Java exception
// for a count beyond the array. A count of 0 is accepted and gives no points; callers that need
// one must check for it.
bool ReadPoints(JNIEnv* aEnv, jintArray aArray, jint aCount, CPoints& aOut) {
    if (!aArray || aCount < 0 || aCount > aEnv->GetArrayLength(aArray)) {
        RT_INFO_TRACE("JniAnnotation: the point array is refused, count=" << aCount);
        return false;
    }
    std::vector<jint> values(static_cast<size_t>(aCount));
    if (aCount > 0) aEnv->GetIntArrayRegion(aArray, 0, aCount, values.data());
    // Pairs are x then y, and the division drops an odd last value: 5 ints 1,2,3,4,5 give the
    // points (1,2) and (3,4).
    aOut.resize(values.size() / 2);
    for (size_t k = 0; k < aOut.size(); ++k) aOut[k] = {values[2 * k], values[2 * k + 1]};
    return true;
}

// Line colour, width and the point list of the shapes that have them.
template <class Shape>
std::unique_ptr<Shape> Stroke(JNIEnv* aEnv, jint aColour, jint aWidth, jintArray aArray, jint aCount,
                              CPoints& aPoints) {
    // Reading comes first, so a refused array costs no allocation and null tells every later step
    // to stop.
    if (!ReadPoints(aEnv, aArray, aCount, aPoints)) return nullptr;
    std::unique_ptr<Shape> shape(new Shape);
    // Java has only signed ints; the cast keeps the bits, so a colour of -65536 becomes
    // 0xFFFF0000.
    shape->SetLineColor(static_cast<unsigned>(aColour));
    shape->SetLineWidth(aWidth);
    return shape;
}

// Accepts a null shape and passes the null on, so builders can chain the steps without testing in
// between. Ownership moves from the concrete pointer to the base one.
template <class Shape>
CAnt WithPoints(std::unique_ptr<Shape> aShape, CPoints const& aPoints) {
    if (aShape) aShape->SetPoints(aPoints.data(), static_cast<int>(aPoints.size()));
    return CAnt(aShape.release());
}

template <class Shape>
CAnt MultiPoint(JNIEnv* aEnv, jint aColour, jint aWidth, jintArray aArray, jint aCount) {
    CPoints points;
    // Stroke fills points while the first argument is made. The second is only a reference to the
    // same vector, so WithPoints sees the filled list whichever argument is evaluated first.
    return WithPoints(Stroke<Shape>(aEnv, aColour, aWidth, aArray, aCount, points), points);
}

template <class Shape>
CAnt Filled(JNIEnv* aEnv, jint aColour, jint aWidth, jint aFillType, jintArray aArray, jint aCount) {
    CPoints points;
    std::unique_ptr<Shape> shape = Stroke<Shape>(aEnv, aColour, aWidth, aArray, aCount, points);
    // Set only on an accepted shape. The type is cut to one byte, so 256 would arrive as 0.
    if (shape) shape->SetFillType(static_cast<unsigned char>(aFillType));
    return WithPoints(std::move(shape), points);
}

// The wide parameter takes signed and unsigned fields alike; the low 32 bits go to Java, so an
// unsigned id of 4294967295 arrives as -1.
jvalue Int(long long aValue) {
    jvalue value;
    value.i = static_cast<jint>(aValue);
    return value;
}

jvalue Object(jobject aObject) {
    jvalue value;
    value.l = aObject;
    return value;
}

// A local reference as an argument, kept for deletion after the call.
jvalue Ref(std::vector<jobject>& aRefs, jobject aObject) {
    // A null from a failed allocation is recorded too: it still fills its argument slot, and Call
    // skips it when deleting.
    aRefs.push_back(aObject);
    return Object(aObject);
}

// The reverse of ReadPoints: (3,4),(5,6) becomes 3,4,5,6. Null points or a negative count give an
// empty Java array, not null; null means that the allocation failed.
jintArray PointArray(JNIEnv* aEnv, __tagPoint const* aPoints, int aCount) {
    int count = aPoints ? std::max(aCount, 0) : 0;
    std::vector<jint> values(2 * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        values[2 * k] = aPoints[k].x;
        values[2 * k + 1] = aPoints[k].y;
    }
    jintArray array = aEnv->NewIntArray(static_cast<jsize>(values.size()));
    if (array && !values.empty()) aEnv->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return array;
}

// The arguments after the ids, by kind; local references made go to aRefs.
template <class Shape>
void StrokeArgs(Shape const& aShape, JNIEnv* aEnv, std::vector<jvalue>& aArgs, std::vector<jobject>& aRefs) {
    aArgs.push_back(Int(aShape.GetLineColor()));
    aArgs.push_back(Int(aShape.GetLineWidth()));
    aArgs.push_back(Ref(aRefs, PointArray(aEnv, aShape.GetPoints(), aShape.GetPointCount())));
}

void PointerArgs(CQXAntPointer const& aPointer, JNIEnv* aEnv, std::vector<jvalue>& aArgs, std::vector<jobject>& aRefs) {
    // Never more name bytes than the object holds.
    int bytes = std::max(0, std::min(2 * aPointer.GetdataLength(), aPointer.GetNameSize()));
    // The limit above is in bytes while the data length counts UTF-16 units: 5 units in an object
    // holding 8 bytes give min(10, 8) = 8.
    jbyteArray name = JniNewByteArray(aEnv, aPointer.GetName(), bytes);
    __tagPoint point = aPointer.GetPoint();
    // The byte count passed is the limited one, ahead of the name itself. The single point goes as
    // a two-int array, the same form the other shapes use.
    aArgs.insert(aArgs.end(), {Int(aPointer.GetColor()), Int(aPointer.GetBmpid()), Int(aPointer.GetNeedZoom()),
                               Int(bytes), Ref(aRefs, name), Ref(aRefs, PointArray(aEnv, &point, 1))});
}

void TextArgs(CQXAntText const& aText, JNIEnv* aEnv, std::vector<jvalue>& aArgs, std::vector<jobject>& aRefs) {
    __tagPoint point = aText.GetPoint();
    // The stated length is held to the units the object really has, and a negative one becomes 0.
    int units = std::max(0, std::min(aText.GetTextlen(), aText.GetTextUnits()));
    CConfLogFont const& font = aText.GetFont();
    // The face name may fill its whole array without a terminator, so the scan stops at the
    // array's end as well as at a zero unit.
    size_t faceUnits = 0;
    while (faceUnits < CConfLogFont::FACE_NAME_UNITS && font.lfFaceName[faceUnits]) ++faceUnits;
    // This helper takes a length in bytes, hence the doubling; NewString below takes UTF-16 units.
    jstring text = JniNewStringFromUtf16LE(aEnv, reinterpret_cast<char const*>(aText.GetText()), 2 * static_cast<size_t>(units));
    jstring face = aEnv->NewString(reinterpret_cast<jchar const*>(font.lfFaceName), static_cast<jsize>(faceUnits));
    // Nineteen values in all: position, colour and angle, the two strings, then the font fields.
    // Moving one shifts the meaning of all that follow on the Java side.
    aArgs.insert(aArgs.end(), {Int(point.x), Int(point.y), Int(aText.GetColor()), Int(aText.GetAngle()),
                               Ref(aRefs, text), Ref(aRefs, face), Int(font.lfHeight), Int(font.lfWidth), Int(font.lfEscapement),
                               Int(font.lfOrientation), Int(font.lfWeight), Int(font.lfItalic), Int(font.lfUnderline),
                               Int(font.lfStrikeOut), Int(font.lfCharSet), Int(font.lfOutPrecision),
                               Int(font.lfClipPrecision), Int(font.lfQuality), Int(font.lfPitchAndFamily)});
}

// False when the object is not of the class its type names.
bool KindArgs(CQXAntBase const& aObject, JNIEnv* aEnv, std::vector<jvalue>& aArgs, std::vector<jobject>& aRefs) {
    // The type value picks the case, but the dynamic_cast decides: an object whose class doesn't
    // match its type adds no arguments and is not delivered.
    switch (aObject.GetAtnType()) {
        case ATN_OBJECT_LINE:
            if (auto* line = dynamic_cast<CQXAntLine const*>(&aObject)) {
                aArgs.insert(aArgs.end(), {Int(line->GetLineColor()), Int(line->GetLineWidth()), Int(line->GetLineType())});
                aArgs.push_back(Ref(aRefs, PointArray(aEnv, line->GetPoints(), line->GetPointCount())));
                return true;
            }
            return false;
        case ATN_OBJECT_RECT:
        case ATN_OBJECT_ELLIPSE:
            // One cast serves both types, so an ellipse is delivered only if its class derives
            // from CQXAntRect.
            if (auto* rect = dynamic_cast<CQXAntRect const*>(&aObject)) {
                aArgs.insert(aArgs.end(), {Int(rect->GetLineColor()), Int(rect->GetLineWidth()), Int(rect->GetFillType())});
                aArgs.push_back(Ref(aRefs, PointArray(aEnv, rect->GetPoints(), rect->GetPointCount())));
                return true;
            }
            return false;
        case ATN_OBJECT_CHECK:
            if (auto* check = dynamic_cast<CQXAntCheckObject const*>(&aObject)) {
                // The check type comes before the width.
                aArgs.insert(aArgs.end(), {Int(check->GetLineColor()), Int(check->GetCheckType()), Int(check->GetLineWidth())});
                aArgs.push_back(Ref(aRefs, PointArray(aEnv, check->GetPoints(), check->GetPointCount())));
                return true;
            }
            return false;
        case ATN_OBJECT_POLYLINE:
        case ATN_OBJECT_HILIGHT:
            // A highlighter is read through the polyline class and carries the same three
            // arguments.
            if (auto* polyline = dynamic_cast<CQXAntPolyline const*>(&aObject)) {
                StrokeArgs(*polyline, aEnv, aArgs, aRefs);
                return true;
            }
            return false;
        case ATN_OBJECT_POLYGON:
            if (auto* polygon = dynamic_cast<CQXAntPolygon const*>(&aObject)) {
                StrokeArgs(*polygon, aEnv, aArgs, aRefs);
                return true;
            }
            return false;
        case ATN_OBJECT_POINTER:
            if (auto* pointer = dynamic_cast<CQXAntPointer const*>(&aObject)) {
                PointerArgs(*pointer, aEnv, aArgs, aRefs);
                return true;
            }
            return false;
        case ATN_OBJECT_TEXT:
            if (auto* text = dynamic_cast<CQXAntText const*>(&aObject)) {
                TextArgs(*text, aEnv, aArgs, aRefs);
                return true;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace

CAnt Line(JNIEnv* aEnv, jint aColour, jint aWidth, jint aLineType, jintArray aPoints, jint aCount) {
    CPoints points;
    std::unique_ptr<CQXAntLine> line = Stroke<CQXAntLine>(aEnv, aColour, aWidth, aPoints, aCount, points);
    // Needed here because the setters below use the pointer directly, unlike the builders that end
    // in WithPoints.
    if (!line) return nullptr;
    line->SetLineType(static_cast<unsigned char>(aLineType));
    // The line takes its points one by one instead of through SetPoints.
    for (__tagPoint const& point : points) line->AddPoint(point);
    return CAnt(line.release());
}

CAnt PolyLine(JNIEnv* aEnv, jint aColour, jint aWidth, jintArray aPoints, jint aCount) {
    return MultiPoint<CQXAntPolyline>(aEnv, aColour, aWidth, aPoints, aCount);
}

CAnt Polygon(JNIEnv* aEnv, jint aColour, jint aWidth, jintArray aPoints, jint aCount) {
    return MultiPoint<CQXAntPolygon>(aEnv, aColour, aWidth, aPoints, aCount);
}

CAnt Hilight(JNIEnv* aEnv, jint aColour, jint aWidth, jintArray aPoints, jint aCount) {
    return MultiPoint<CQXAntHilight>(aEnv, aColour, aWidth, aPoints, aCount);
}

CAnt Rect(JNIEnv* aEnv, jint aColour, jint aWidth, jint aFillType, jintArray aPoints, jint aCount) {
    return Filled<CQXAntRect>(aEnv, aColour, aWidth, aFillType, aPoints, aCount);
}

CAnt Ellipse(JNIEnv* aEnv, jint aColour, jint aWidth, jint aFillType, jintArray aPoints, jint aCount) {
    return Filled<CQXAntEllipse>(aEnv, aColour, aWidth, aFillType, aPoints, aCount);
}

CAnt Check(JNIEnv* aEnv, jint aColour, jint aWidth, jint aCheckType, jintArray aPoints, jint aCount) {
    CPoints points;
    std::unique_ptr<CQXAntCheckObject> check = Stroke<CQXAntCheckObject>(aEnv, aColour, aWidth, aPoints, aCount, points);
    // Tested because a refused array leaves check null; WithPoints then returns that null.
    if (check) check->SetCheckType(static_cast<unsigned char>(aCheckType));
    return WithPoints(std::move(check), points);
}

CAnt Pointer(JNIEnv* aEnv, jint aColour, jint aBmpId, jint aNeedZoom, jbyteArray aName, jint aNameLen, jint aCount,
             jintArray aPoints) {
    CPoints points;
    // A count of 1 passes ReadPoints but makes 1 / 2 = 0 points, so the empty test is what
    // protects points[0] below.
    if (!ReadPoints(aEnv, aPoints, aCount, points) || points.empty()) return nullptr;
    CJniByteArrayCopy name(aEnv, aName, aNameLen);
    // Name and points are both accepted before the object exists, so a refusal leaves nothing half
    // built.
    if (!name.IsValid()) return nullptr;
    std::unique_ptr<CQXAntPointer> pointer(new CQXAntPointer);
    pointer->SetMyColor(static_cast<unsigned>(aColour));
    pointer->SetBmpid(aBmpId);
    pointer->SetNeedZoom(aNeedZoom);
    // The data length follows the name: its whole UTF-16 units.
    pointer->SetName(reinterpret_cast<unsigned char const*>(name.Data()), name.Length());
    // Further points in the array are ignored.
    pointer->SetPoint(points[0]);
    return CAnt(pointer.release());
}

// Owns the object for the length of the call: aSend gets a borrowed pointer that dies when this
// returns. For a null object aSend is not called.
int Send(CAnt aObject, std::function<void(CQXAntBase*)> const& aSend) {
    if (!aObject) return -1;
    // Stays 0 when there is no conference client to ask.
    unsigned selfId = 0;
    if (CJNIConfClient* confClient = JniConfController::getInstance()->GetConfClientWrapper())
        confClient->GetSelfID(&selfId);
    aObject->SetUserID(selfId);
    aSend(aObject.get());
    // Read after aSend, so an id given to the object during sending is the one returned.
    return static_cast<int>(aObject->GetAtnObjectID());
}

CMethod const* MethodOf(CMethods const& aMethods, int aType) {
    // The range test must come before the subtraction, which is used as an index: type 161 gives
    // entry 0, 169 gives entry 8.
    if (aType < ATN_OBJECT_LINE || aType > ATN_OBJECT_POLYGON) return nullptr;
    return &aMethods[aType - ATN_OBJECT_LINE];
}

// The caller must pass the method that belongs to this object's type, as JNI doesn't check the
// jvalues against the signature. The prefix is taken by value, so appending to it leaves the
// caller's vector alone.
void Call(JNIEnv* aEnv, jobject aTarget, jmethodID aMethod, std::vector<jvalue> aPrefix, CQXAntBase const& aObject) {
    std::vector<jvalue>& args = aPrefix;
    args.push_back(Int(aObject.GetUserID()));
    args.push_back(Int(aObject.GetAtnObjectID()));
    std::vector<jobject> refs;
    // When the kind is refused, Java is not called, yet the loop below still runs over whatever
    // references were made.
    if (KindArgs(aObject, aEnv, args, refs)) aEnv->CallVoidMethodA(aTarget, aMethod, args.data());
    for (jobject ref : refs)
        if (ref) aEnv->DeleteLocalRef(ref);
}

}  // namespace JniAnnotation
