/*
 * Turns annotation objects into flat byte records and back. A record starts with the 12-byte base,
 * and the more specific writers call the more general ones first: highlight calls polyline, which
 * writes the multi-point part, which writes the base. Readers nest in the same way, so a field
 * added or moved in a writer needs the same change in its reader. Reading goes through CAtnReader,
 * whose failure sticks until Result is asked. AntBaseSerializeToData picks the writer by type
 * number for callers that want a whole record.
 */
#include "AtnPackager.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

using namespace qxnconf;

namespace {

// Bytes of one point and of the zero unit that closes a UTF-16 text.
const unsigned kPointSize = 8;
const unsigned kZeroUnitSize = 2;
const unsigned kMaxPointerNameUnits = 0xFFFF;  // the name length travels as a u16
const int kDataGrowStep = 4096;

// Reads that fail once the bytes run out, instead of leaving values half read.
class CAtnReader {
public:
    // Each nested reader function makes its own CAtnReader on the same archive. The read position
    // is therefore shared but the failure flag is not, which is why callers must check the return
    // value of the inner function.
    explicit CAtnReader(CEMArchive& aArchive) : m_archive(aArchive), m_ok(true) {}

    template <class Number>
    CAtnReader& operator>>(Number& aValue) {
        // After one failure Fits stays false, so this and later values keep what they held before.
        // Callers initialise their locals for that reason.
        if (Fits(sizeof(aValue))) m_archive >> aValue;
        return *this;
    }
    CAtnReader& operator>>(__tagPoint& aPoint) { return *this >> aPoint.x >> aPoint.y; }
    CAtnReader& operator>>(tagrect& aRect) {
        return *this >> aRect.left >> aRect.top >> aRect.right >> aRect.bottom;
    }
    // Read field by field because the class has a virtual destructor, so its memory is not just
    // the record. The fields take 5 * 4 + 8 + 32 * 2 = 92 bytes.
    CAtnReader& operator>>(CConfLogFont& aFont) {
        *this >> aFont.lfHeight >> aFont.lfWidth >> aFont.lfEscapement >> aFont.lfOrientation >>
            aFont.lfWeight >> aFont.lfItalic >> aFont.lfUnderline >> aFont.lfStrikeOut >> aFont.lfCharSet >>
            aFont.lfOutPrecision >> aFont.lfClipPrecision >> aFont.lfQuality >> aFont.lfPitchAndFamily;
        // All 32 units travel, whatever the length of the name, so the font has a fixed size.
        for (unsigned short& unit : aFont.lfFaceName) *this >> unit;
        return *this;
    }
    // Three bytes, lowest first.
    CAtnReader& ReadColor(unsigned& aColor) {
        // Zeros to start with, so a failed read yields colour 0 and not an indeterminate value.
        unsigned char b0 = 0, b1 = 0, b2 = 0;
        *this >> b0 >> b1 >> b2;
        // Bytes 0x10, 0x20, 0x30 give 0x302010; the top byte of the result is zero.
        aColor = b0 | static_cast<unsigned>(b1) << 8 | static_cast<unsigned>(b2) << 16;
        return *this;
    }
    // aCount items of aItemSize bytes each; fails before anything is allocated when they cannot
    // all be there.
    bool Fits(uint64_t aCount, uint64_t aItemSize = 1) {
        // The product is taken in 64 bits. A count of 0x20000001 points of 8 bytes is 0x100000008,
        // which would wrap to 8 in 32 bits and pass. The leading m_ok keeps an earlier failure
        // from being undone by a later check that fits.
        m_ok = m_ok && aCount * aItemSize <= m_archive.GetRemainSize();
        return m_ok;
    }
    void ReadBytes(std::vector<unsigned char>& aBytes, unsigned aSize) {
        if (!Fits(aSize)) return;
        // Reached only when the bytes are there, so a false size cannot cause a huge allocation.
        aBytes.resize(aSize);
        // Nothing is read for size 0, when data() may be null. A short read counts as a failure
        // too.
        if (aSize) m_ok = m_archive.Read(aBytes.data(), aSize) == aSize;
    }
    // aUnits UTF-16 units and the zero unit that closes them.
    void ReadUnits(std::vector<unsigned char>& aText, unsigned aUnits) {
        // The sum is 64-bit so that 0xFFFFFFFF units do not wrap to 0. For 3 units, 8 bytes are
        // read: the closing unit lands in aText as well, its value is not checked, and callers
        // pass on the length without it.
        if (Fits(aUnits + uint64_t(1), 2)) ReadBytes(aText, 2 * aUnits + kZeroUnitSize);
    }
    void ReadPoints(std::vector<__tagPoint>& aPoints, unsigned aCount) {
        // On failure aPoints stays as it was, which is empty for the callers here.
        if (!Fits(aCount, kPointSize)) return;
        aPoints.resize(aCount);
        for (__tagPoint& point : aPoints) *this >> point;
    }
    int Result() const { return m_ok ? 1 : 0; }

private:
    // Held by reference, so the archive must outlive the reader.
    CEMArchive& m_archive;
    bool m_ok;
};

void WritePoint(CEMArchive& aArchive, __tagPoint const& aPoint) {
    aArchive << aPoint.x << aPoint.y;
}

void WriteRect(CEMArchive& aArchive, tagrect const& aRect) {
    aArchive << aRect.left << aRect.top << aRect.right << aRect.bottom;
}

void WriteColor(CEMArchive& aArchive, unsigned aColor) {
    // The casts make each part go out as one byte; the masked value alone is unsigned and would be
    // written as such. The top byte is dropped: 0x01302010 goes out as 0x10, 0x20, 0x30 and comes
    // back as 0x302010.
    aArchive << static_cast<unsigned char>(aColor & 0xFF) << static_cast<unsigned char>(aColor >> 8 & 0xFF)
             << static_cast<unsigned char>(aColor >> 16 & 0xFF);
}

void WriteFont(CEMArchive& aArchive, CConfLogFont const& aFont) {
    // The order must match the font operator of CAtnReader, as no field carries a tag.
    aArchive << aFont.lfHeight << aFont.lfWidth << aFont.lfEscapement << aFont.lfOrientation << aFont.lfWeight
             << aFont.lfItalic << aFont.lfUnderline << aFont.lfStrikeOut << aFont.lfCharSet
             << aFont.lfOutPrecision << aFont.lfClipPrecision << aFont.lfQuality << aFont.lfPitchAndFamily;
    for (unsigned short unit : aFont.lfFaceName) aArchive << unit;
}

// aUnits UTF-16 units of aText, then one zero unit.
void WriteUnits(CEMArchive& aArchive, unsigned char const* aText, unsigned aUnits) {
    // aText must hold at least aUnits units. The closing zero is written separately, so it need
    // not be present in aText.
    aArchive.Write(aText, 2 * aUnits);
    aArchive << static_cast<unsigned short>(0);
}

// A declared length never makes the writer read beyond what the object holds.
unsigned UnitsToWrite(int aDeclared, int aHeld) {
    // Declared 10 with 4 held gives 4, and a declared -1 gives 0, so the cast never sees a
    // negative number.
    return static_cast<unsigned>(std::max(0, std::min(aDeclared, aHeld)));
}

// The style byte, width and colour that follow the two points of every two-point shape.
template <class Shape>
int WriteTwoPointShape(CEMArchive& aArchive, Shape* aObject, unsigned char (Shape::*aGetStyle)() const) {
    // Shape is deduced from the object and from the getter, so the getter must be declared in that
    // very class; an inherited one would name its base class and the deduction would fail.
    if (!aObject) return 0;
    // Base and points take 28 bytes; style, width and colour add 1, 4 and 3, which makes
    // TWO_POINT_SIZE.
    CAtnPackager::AntPointsSerializeToArchive(aArchive, aObject);
    aArchive << (aObject->*aGetStyle)() << aObject->GetLineWidth();
    WriteColor(aArchive, aObject->GetLineColor());
    return 1;
}

template <class Shape>
int ReadTwoPointShape(CEMArchive& aArchive, Shape* aObject, void (Shape::*aSetStyle)(unsigned char)) {
    // The null check is done at the bottom of this chain, in AntBaseSerializeFromArchive, so
    // aObject may be used after this line.
    if (!CAtnPackager::AntPointsSerializeFromArchive(aArchive, aObject)) return 0;
    unsigned char style = 0;
    int width = 0;
    unsigned color = 0;
    CAtnReader reader(aArchive);
    (reader >> style >> width).ReadColor(color);
    (aObject->*aSetStyle)(style);
    // The setters run even when the bytes ended early, so after a result of 0 the object can hold
    // zeros or partial values and should be discarded, as the factory does.
    aObject->SetLineWidth(width);
    aObject->SetLineColor(color);
    return reader.Result();
}

// Polylines and polygons add the same width and colour to their points.
template <class Shape>
int WriteWidthAndColor(CEMArchive& aArchive, Shape* aObject) {
    if (!aObject) return 0;
    // Must come first, since the reader expects base, bound and points ahead of width and colour.
    CAtnPackager::AntMultiSerializeToArchive(aArchive, aObject);
    aArchive << aObject->GetLineWidth();
    WriteColor(aArchive, aObject->GetLineColor());
    return 1;
}

template <class Shape>
int ReadWidthAndColor(CEMArchive& aArchive, Shape* aObject) {
    // Stopping here matters because the new CAtnReader below would not know of the earlier
    // failure.
    if (!CAtnPackager::AntMultiSerializeFromArchive(aArchive, aObject)) return 0;
    int width = 0;
    unsigned color = 0;
    CAtnReader reader(aArchive);
    (reader >> width).ReadColor(color);
    aObject->SetLineWidth(width);
    aObject->SetLineColor(color);
    return reader.Result();
}

// Writes the annotation with the writer of its type; false for a type without one.
bool WriteByType(CEMArchive& aArchive, CQXAntBase* aObject) {
    // If the type number does not fit the real class, the dynamic_cast gives null. The writer then
    // returns 0 before writing a byte, and the caller gets false.
    switch (aObject->GetAtnType()) {
        case ATN_OBJECT_LINE:
            return CAtnPackager::AntLineSerializeToArchive(aArchive, dynamic_cast<CQXAntLine*>(aObject));
        case ATN_OBJECT_RECT:
        // Both share one writer; the type number in the base is what tells them apart when read
        // back.
        case ATN_OBJECT_ELLIPSE:
            return CAtnPackager::AtnRectSerializeToArchive(aArchive, dynamic_cast<CQXAntRect*>(aObject));
        case ATN_OBJECT_CHECK:
            return CAtnPackager::AtnCheckSerializeToArchive(aArchive,
                                                            dynamic_cast<CQXAntCheckObject*>(aObject));
        case ATN_OBJECT_POLYLINE:
            return CAtnPackager::AntPolySerializeToArchive(aArchive, dynamic_cast<CQXAntPolyline*>(aObject));
        case ATN_OBJECT_HILIGHT:
            return CAtnPackager::AntHilightSerializeToArchive(aArchive,
                                                              dynamic_cast<CQXAntHilight*>(aObject));
        case ATN_OBJECT_POINTER:
            return CAtnPackager::AntPointerSerializeToArchive(aArchive,
                                                              dynamic_cast<CQXAntPointer*>(aObject));
        case ATN_OBJECT_TEXT:
            return CAtnPackager::AntTextSerializeToArchive(aArchive, dynamic_cast<CQXAntText*>(aObject));
        case ATN_OBJECT_POLYGON:
            return CAtnPackager::AntPolygonSerializeToArchive(aArchive,
                                                              dynamic_cast<CQXAntPolygon*>(aObject));
        case ATN_OBJECT_COUSTOM:
            return CAtnPackager::AntCustomSerializeToArchive(aArchive, dynamic_cast<CQXAntCustom*>(aObject));
        default:
            return false;
    }
}

}  // namespace

int CAtnPackager::AntBaseSerializeToArchive(CEMArchive& aArchive, CQXAntBase* aObject) {
    if (!aObject) return 0;
    // The type has to stay first, because CreateAnnotaionFromPduBuf reads this base to choose the
    // class.
    aArchive << aObject->GetAtnType() << aObject->GetUserID() << aObject->GetAtnObjectID();
    return 1;
}

int CAtnPackager::AntPointsSerializeToArchive(CEMArchive& aArchive, CQXAntPoints* aObject) {
    if (!aObject) return 0;
    AntBaseSerializeToArchive(aArchive, aObject);
    // Exactly two points travel, without a count: missing ones go as (0, 0), extra ones stay.
    __tagPoint points[2] = {{0, 0}, {0, 0}};
    // An object without points copies nothing here, and the zeros above are what is sent.
    std::copy_n(aObject->GetPoints(), std::min(aObject->GetPointCount(), 2), points);
    for (__tagPoint const& point : points) WritePoint(aArchive, point);
    return 1;
}

int CAtnPackager::AntLineSerializeToArchive(CEMArchive& aArchive, CQXAntLine* aObject) {
    return WriteTwoPointShape(aArchive, aObject, &CQXAntLine::GetLineType);
}

int CAtnPackager::AtnRectSerializeToArchive(CEMArchive& aArchive, CQXAntRect* aObject) {
    return WriteTwoPointShape(aArchive, aObject, &CQXAntRect::GetFillType);
}

int CAtnPackager::AtnCheckSerializeToArchive(CEMArchive& aArchive, CQXAntCheckObject* aObject) {
    return WriteTwoPointShape(aArchive, aObject, &CQXAntCheckObject::GetCheckType);
}

// The part is 12 bytes of base, 16 of bound, 4 of count and 8 for each point, so three points make
// 56 bytes. The count precedes the points because the reader checks it against the remaining bytes
// before it allocates.
int CAtnPackager::AntMultiSerializeToArchive(CEMArchive& aArchive, CQXAntMultiPoints* aObject) {
    if (!aObject) return 0;
    AntBaseSerializeToArchive(aArchive, aObject);
    tagrect bound;
    aObject->GetBound(bound);
    WriteRect(aArchive, bound);
    int count = aObject->GetPointCount();
    aArchive << static_cast<unsigned>(count);
    for (int i = 0; i < count; ++i) WritePoint(aArchive, aObject->GetPoints()[i]);
    return 1;
}

int CAtnPackager::AntPolySerializeToArchive(CEMArchive& aArchive, CQXAntPolyline* aObject) {
    return WriteWidthAndColor(aArchive, aObject);
}

int CAtnPackager::AntPolygonSerializeToArchive(CEMArchive& aArchive, CQXAntPolygon* aObject) {
    return WriteWidthAndColor(aArchive, aObject);
}

int CAtnPackager::AntHilightSerializeToArchive(CEMArchive& aArchive, CQXAntHilight* aObject) {
    if (!aObject) return 0;
    AntPolySerializeToArchive(aArchive, aObject);
    // This colour is read back as a full unsigned, unlike the three-byte line colour written
    // before it, so WriteColor would not match the reader.
    aArchive << aObject->GetHiLightColor() << aObject->GetHiLightMode();
    return 1;
}

int CAtnPackager::AntPointerSerializeToArchive(CEMArchive& aArchive, CQXAntPointer* aObject) {
    if (!aObject) return 0;
    AntBaseSerializeToArchive(aArchive, aObject);
    __tagPoint point = aObject->GetPoint();
    aArchive << point.x << point.y << aObject->GetColor() << aObject->GetBmpid() << aObject->GetNeedZoom();
    // GetNameSize counts bytes, so half of it is the units held, and an odd last byte is left out.
    // The cap keeps count and text in step: 65537 units would otherwise be announced as 1 by the
    // cast below.
    int heldUnits = std::min(aObject->GetNameSize() / 2, static_cast<int>(kMaxPointerNameUnits));
    unsigned units = UnitsToWrite(aObject->GetdataLength(), heldUnits);
    aArchive << static_cast<unsigned short>(units);
    // An empty name is just its count of 0, without a closing zero unit; the reader skips the text
    // for 0 in the same way.
    if (units) WriteUnits(aArchive, aObject->GetName(), units);
    return 1;
}

int CAtnPackager::AntTextSerializeToArchive(CEMArchive& aArchive, CQXAntText* aObject) {
    if (!aObject) return 0;
    AntBaseSerializeToArchive(aArchive, aObject);
    // For a text the bound is real data that the reader restores, whereas the multi-point reader
    // throws its bound away.
    WriteRect(aArchive, aObject->GetBound());
    WritePoint(aArchive, aObject->GetPoint());
    WriteColor(aArchive, aObject->GetColor());
    aArchive << aObject->GetAngle();
    WriteFont(aArchive, aObject->GetFont());
    unsigned units = UnitsToWrite(aObject->GetTextlen(), aObject->GetTextUnits());
    // The length travels as an int here, not as the u16 used for pointer names, so it needs no cap
    // at 65535.
    aArchive << static_cast<int>(units);
    if (units) WriteUnits(aArchive, aObject->GetText(), units);
    return 1;
}

int CAtnPackager::AntCustomSerializeToArchive(CEMArchive& aArchive, CQXAntCustom* aObject) {
    if (!aObject) return 0;
    AntBaseSerializeToArchive(aArchive, aObject);
    WriteColor(aArchive, aObject->GetColor());
    int count = aObject->GetPointCount();
    // Colour, angle and point count come before the points, and the buffer size comes after them,
    // so the reader can find the size only once it has passed the points.
    aArchive << aObject->GetAngle() << static_cast<unsigned>(count);
    for (int i = 0; i < count; ++i) WritePoint(aArchive, aObject->GetPoints()[i]);
    int size = aObject->GetAntBuffLen();
    aArchive << size;
    // With size 0 the record ends after the size field.
    if (size > 0) aArchive.Write(aObject->GetAntBuff(), static_cast<unsigned>(size));
    return 1;
}

// Innermost step of the readers and the place where a null object is turned away for all of them.
// It sets the three values even when the bytes ran out, in which case those not read are 0.
int CAtnPackager::AntBaseSerializeFromArchive(CEMArchive& aArchive, CQXAntBase* aObject) {
    if (!aObject) return 0;
    int type = 0;
    unsigned userID = 0, objectID = 0;
    CAtnReader reader(aArchive);
    reader >> type >> userID >> objectID;
    aObject->SetAtnObjectID(objectID);
    // The type from the bytes is put on the object, whatever class it has.
    aObject->SetAtnType(type);
    aObject->SetUserID(userID);
    return reader.Result();
}

int CAtnPackager::AntPointsSerializeFromArchive(CEMArchive& aArchive, CQXAntPoints* aObject) {
    if (!AntBaseSerializeFromArchive(aArchive, aObject)) return 0;
    __tagPoint points[2] = {{0, 0}, {0, 0}};
    CAtnReader reader(aArchive);
    reader >> points[0] >> points[1];
    // The object gets two points whatever was sent, matching the writer, which fills up missing
    // ones.
    aObject->SetPoints(points, 2);
    return reader.Result();
}

int CAtnPackager::AntLineSerializeFromArchive(CEMArchive& aArchive, CQXAntLine* aObject) {
    return ReadTwoPointShape(aArchive, aObject, &CQXAntLine::SetLineType);
}

int CAtnPackager::AtnRectSerializeFromArchive(CEMArchive& aArchive, CQXAntRect* aObject) {
    return ReadTwoPointShape(aArchive, aObject, &CQXAntRect::SetFillType);
}

int CAtnPackager::AtnCheckSerializeFromArchive(CEMArchive& aArchive, CQXAntCheckObject* aObject) {
    return ReadTwoPointShape(aArchive, aObject, &CQXAntCheckObject::SetCheckType);
}

int CAtnPackager::AntMultiSerializeFromArchive(CEMArchive& aArchive, CQXAntMultiPoints* aObject) {
    if (!AntBaseSerializeFromArchive(aArchive, aObject)) return 0;
    // The bound is not kept: it follows from the points.
    tagrect bound = {0, 0, 0, 0};
    unsigned count = 0;
    std::vector<__tagPoint> points;
    CAtnReader reader(aArchive);
    reader >> bound >> count;
    reader.ReadPoints(points, count);
    // Checked before SetPoints, so a record with too large a count does not touch the object's
    // points, although its base values have been set already.
    if (!reader.Result()) return 0;
    aObject->SetPoints(points.data(), static_cast<int>(points.size()));
    return 1;
}

int CAtnPackager::AntPolySerializeFromArchive(CEMArchive& aArchive, CQXAntPolyline* aObject) {
    return ReadWidthAndColor(aArchive, aObject);
}

int CAtnPackager::AntPolygonSerializeFromArchive(CEMArchive& aArchive, CQXAntPolygon* aObject) {
    return ReadWidthAndColor(aArchive, aObject);
}

int CAtnPackager::AntHilightSerializeFromArchive(CEMArchive& aArchive, CQXAntHilight* aObject) {
    // The polyline part, including its width and colour, must have been read before the 5 bytes of
    // highlight colour and mode.
    if (!AntPolySerializeFromArchive(aArchive, aObject)) return 0;
    unsigned color = 0;
    unsigned char mode = 0;
    CAtnReader reader(aArchive);
    reader >> color >> mode;
    aObject->SetHiLightColor(color);
    aObject->SetHiLightMode(mode);
    return reader.Result();
}

int CAtnPackager::AntPointerSerializeFromArchive(CEMArchive& aArchive, CQXAntPointer* aObject) {
    if (!AntBaseSerializeFromArchive(aArchive, aObject)) return 0;
    __tagPoint point = {0, 0};
    unsigned color = 0;
    int bmpid = 0, zoom = 0;
    unsigned short units = 0;
    std::vector<unsigned char> name;
    CAtnReader reader(aArchive);
    reader >> point >> color >> bmpid >> zoom >> units;
    // A failed read above leaves units at 0, so nothing more is attempted and the check below
    // returns 0.
    if (units) reader.ReadUnits(name, units);
    // Past this point the bytes are complete, so the pointer's own fields are set together or not
    // at all; only the base is set earlier.
    if (!reader.Result()) return 0;
    aObject->SetPoint(point);
    aObject->SetMyColor(color);
    aObject->SetBmpid(bmpid);
    aObject->SetNeedZoom(zoom);
    // SetName takes bytes and is given the text without its closing unit: 3 units were read as 8
    // bytes and 6 are passed. The product is an int, so 65535 units give 131070 without overflow.
    aObject->SetName(name.data(), 2 * units);
    return 1;
}

int CAtnPackager::AntTextSerializeFromArchive(CEMArchive& aArchive, CQXAntText* aObject) {
    if (!AntBaseSerializeFromArchive(aArchive, aObject)) return 0;
    tagrect bound = {0, 0, 0, 0};
    __tagPoint point = {0, 0};
    unsigned color = 0;
    int angle = 0, units = 0;
    CConfLogFont font;
    std::vector<unsigned char> text;
    CAtnReader reader(aArchive);
    (reader >> bound >> point).ReadColor(color) >> angle >> font >> units;
    // Refused before the cast below, which would turn -1 into 4294967295.
    if (units < 0) return 0;
    if (units > 0) reader.ReadUnits(text, static_cast<unsigned>(units));
    if (!reader.Result()) return 0;
    aObject->SetBound(bound);
    aObject->SetPoint(point);
    aObject->SetColor(color);
    aObject->SetAngle(angle);
    aObject->SetFont(font);
    aObject->SetTextlen(units);
    // The length is in units here, unlike the byte size that SetName receives, and it again leaves
    // out the closing unit.
    aObject->SetText(text.data(), units);
    return 1;
}

int CAtnPackager::AtnCustomSerializeFromArchive(CEMArchive& aArchive, CQXAntCustom* aObject) {
    if (!AntBaseSerializeFromArchive(aArchive, aObject)) return 0;
    unsigned color = 0, count = 0;
    int angle = 0, size = 0;
    std::vector<__tagPoint> points;
    std::vector<unsigned char> buffer;
    CAtnReader reader(aArchive);
    reader.ReadColor(color) >> angle >> count;
    reader.ReadPoints(points, count);
    // If the points could not be read, size keeps its 0, passes the sign check, and the failure is
    // reported by Result.
    reader >> size;
    if (size < 0) return 0;
    // Size 0 is valid and leaves the buffer empty.
    reader.ReadBytes(buffer, static_cast<unsigned>(size));
    // As with texts and pointers, colour, angle, points and buffer are set only after the whole
    // record has been read.
    if (!reader.Result()) return 0;
    aObject->SetColor(color);
    aObject->SetAngle(angle);
    aObject->SetPoints(points.data(), static_cast<int>(points.size()));
    aObject->SetAntBuff(buffer.data(), size);
    return 1;
}

bool CAtnPackager::AntBaseSerializeToData(CRtString& aOut, CQXAntBase* aObject) {
    if (!aObject) return false;
    // Writing goes to a separate archive first, so aOut is unchanged when the type is unknown or
    // does not fit the object.
    CEMMemArchive archive(kDataGrowStep);
    if (!WriteByType(archive, aObject) || archive.GetArchiveSize() == 0) return false;
    // The length is given explicitly because the record is binary and usually contains zero bytes,
    // at which a plain C string would end. Existing content of aOut stays in front.
    aOut.append(reinterpret_cast<char const*>(archive.GetBuffer()), archive.GetArchiveSize());
    return true;
}

int CAtnPackager::AntBaseSerializeToData(unsigned char* aBuffer, unsigned& aLength, CQXAntBase* aObject) {
    if (!aObject) return 0;
    if (!aBuffer) {
        // Size query: a caller can pass no buffer, allocate aLength bytes and call again.
        aLength = BASE_SIZE;
        return 1;
    }
    // The result is 1 here too, and aLength keeps its value below 12, so a caller that needs the
    // bytes has to look at aLength and not only at the result.
    if (aLength < BASE_SIZE) return 1;
    CEMMemArchive archive(kDataGrowStep);
    AntBaseSerializeToArchive(archive, aObject);
    // The base writer has just produced exactly 12 bytes, so the copy stays within the archive's
    // content and within aBuffer.
    std::copy_n(archive.GetBuffer(), BASE_SIZE, aBuffer);
    aLength = BASE_SIZE;
    return 1;
}
