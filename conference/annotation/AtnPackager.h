// CAtnPackager: writes annotation objects into their byte form and reads them back.
#pragma once

#include "AtnObjects.h"
#include "EMArchive.h"
#include "RtString.h"

// Writers return 1, or 0 when given no object. Readers return 1, or 0 when given no object or
// when the bytes end early or hold a count or length they cannot contain; nothing is allocated
// beyond what the remaining bytes can fill.
class CAtnPackager {
public:
    // Type, user id, object id: 12 bytes.
    enum { BASE_SIZE = 12 };
    // Every line, rectangle, ellipse and check mark.
    enum { TWO_POINT_SIZE = 36 };

    static int AntBaseSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntBase* aObject);
    static int AntPointsSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntPoints* aObject);
    static int AntLineSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntLine* aObject);
    static int AtnRectSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntRect* aObject);
    static int AtnCheckSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntCheckObject* aObject);
    static int AntMultiSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntMultiPoints* aObject);
    static int AntPolySerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntPolyline* aObject);
    static int AntPolygonSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntPolygon* aObject);
    static int AntHilightSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntHilight* aObject);
    static int AntPointerSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntPointer* aObject);
    static int AntTextSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntText* aObject);
    static int AntCustomSerializeToArchive(CEMArchive& aArchive, qxnconf::CQXAntCustom* aObject);

    static int AntBaseSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntBase* aObject);
    static int AntPointsSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntPoints* aObject);
    static int AntLineSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntLine* aObject);
    static int AtnRectSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntRect* aObject);
    static int AtnCheckSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntCheckObject* aObject);
    static int AntMultiSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntMultiPoints* aObject);
    static int AntPolySerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntPolyline* aObject);
    static int AntPolygonSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntPolygon* aObject);
    static int AntHilightSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntHilight* aObject);
    static int AntPointerSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntPointer* aObject);
    static int AntTextSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntText* aObject);
    static int AtnCustomSerializeFromArchive(CEMArchive& aArchive, qxnconf::CQXAntCustom* aObject);

    // Appends the whole annotation to aOut, written as its type number says; true when bytes were
    // produced (an unknown type writes nothing).
    static bool AntBaseSerializeToData(CRtString& aOut, qxnconf::CQXAntBase* aObject);
    // The 12-byte base only: without a buffer aLength := 12; with aLength >= 12 the bytes are
    // copied and aLength := 12; a shorter buffer gets nothing. 0 when given no object.
    static int AntBaseSerializeToData(unsigned char* aBuffer, unsigned& aLength,
                                      qxnconf::CQXAntBase* aObject);
};
