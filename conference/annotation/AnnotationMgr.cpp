/*
 * Creates annotation objects from a type number, either in their default state or filled from
 * received bytes. For bytes, CreateAnnotaionFromPduBuf reads the base once just to learn the type,
 * rewinds, and passes the archive to CreateAnnotationByType. That method pairs the concrete class
 * with its CAtnPackager reader and lets ReadNew do the work. A result is a new object that the
 * caller must release, and null stands for an unknown type or bytes that cannot be read.
 */
#include "AnnotationMgr.h"

#include "AtnPackager.h"
#include "RtLog.h"

using namespace qxnconf;

namespace {

// A new Object filled by aReader; none when the bytes do not hold it.
template <class Object, class Model>
CQXAntBase* ReadNew(CEMArchive& aArchive, int (*aReader)(CEMArchive&, Model*)) {
    // Model is deduced from the reader, so Object only has to derive from the class that the
    // reader fills.
    Object* object = new Object;
    if (aReader(aArchive, object)) return object;
    // A failed reader may already have set some fields, so the object is released here and never
    // reaches the caller.
    object->ReleaseObject();
    return nullptr;
}

}  // namespace

CAnnotationMgr::~CAnnotationMgr() = default;

// Returns the model classes themselves, not the derived ones that CreateAnnotationByType makes.
// ATN_OBJECT_BASE (160) has no case and gives null like an unknown number.
CQXAntBase* CAnnotationMgr::CreateAnnotation(unsigned aType) {
    switch (aType) {
        case ATN_OBJECT_LINE:
            return new CQXAntLine;
        case ATN_OBJECT_RECT:
            return new CQXAntRect;
        case ATN_OBJECT_ELLIPSE:
            return new CQXAntEllipse;
        case ATN_OBJECT_CHECK:
            return new CQXAntCheckObject;
        case ATN_OBJECT_POLYLINE:
            return new CQXAntPolyline;
        case ATN_OBJECT_HILIGHT:
            return new CQXAntHilight;
        case ATN_OBJECT_POINTER:
            return new CQXAntPointer;
        case ATN_OBJECT_TEXT:
            return new CQXAntText;
        case ATN_OBJECT_POLYGON:
            return new CQXAntPolygon;
        case ATN_OBJECT_COUSTOM:
            return new CQXAntCustom;
        default:
            return nullptr;
    }
}

// The archive must stand at the start of the base, because the readers read type, user id and
// object id again. aType only picks the class and reader; the type set on the object comes from
// the bytes.
CQXAntBase* CAnnotationMgr::CreateAnnotationByType(unsigned aType, CEMMemArchive& aArchive) {
    switch (aType) {
        case ATN_OBJECT_LINE:
            return ReadNew<CAtnLineObject>(aArchive, &CAtnPackager::AntLineSerializeFromArchive);
        case ATN_OBJECT_RECT:
            return ReadNew<CAtnRectObject>(aArchive, &CAtnPackager::AtnRectSerializeFromArchive);
        case ATN_OBJECT_ELLIPSE:
            // An ellipse has the same byte form as a rectangle and shares its reader.
            return ReadNew<CAtnEllipseObject>(aArchive, &CAtnPackager::AtnRectSerializeFromArchive);
        case ATN_OBJECT_CHECK:
            return ReadNew<CAtnCheckObject>(aArchive, &CAtnPackager::AtnCheckSerializeFromArchive);
        case ATN_OBJECT_POLYLINE:
            return ReadNew<CAtnPolylineObject>(aArchive, &CAtnPackager::AntPolySerializeFromArchive);
        case ATN_OBJECT_HILIGHT:
            return ReadNew<CAtnHilightObject>(aArchive, &CAtnPackager::AntHilightSerializeFromArchive);
        case ATN_OBJECT_POINTER:
            return ReadNew<CAtnPointerObject>(aArchive, &CAtnPackager::AntPointerSerializeFromArchive);
        case ATN_OBJECT_TEXT:
            return ReadNew<CAtnTextObject>(aArchive, &CAtnPackager::AntTextSerializeFromArchive);
        case ATN_OBJECT_POLYGON:
            return ReadNew<CAtnPolygonObject>(aArchive, &CAtnPackager::AntPolygonSerializeFromArchive);
        case ATN_OBJECT_COUSTOM:
            return ReadNew<CQXAntCustomObject>(aArchive, &CAtnPackager::AtnCustomSerializeFromArchive);
        default:
            return nullptr;
    }
}

CQXAntBase* CAnnotationMgr::CreateAnnotaionFromPduBuf(unsigned char* aBytes, unsigned aLength) {
    if (!aBytes) return nullptr;
    CEMMemArchive archive(aBytes, aLength, 0);
    CQXAntBase base;
    // Fewer than 12 bytes end here, before any object is allocated.
    if (!CAtnPackager::AntBaseSerializeFromArchive(archive, &base)) return nullptr;
    RT_INFO_TRACE("IAtnObjectBase* CreateAnnotaionFromPduBuf() objtype:" << base.GetAtnType());
    // The base read has consumed 12 bytes. Without the rewind the reader would take the first
    // point for type and user id, and a 36-byte line would run out of bytes.
    archive.Seek(CEMArchive::ILSeekBegin, 0);
    // A negative type becomes a large unsigned number, matches no case and gives null.
    return CreateAnnotationByType(static_cast<unsigned>(base.GetAtnType()), archive);
}
