// CAnnotationMgr: the factory that creates annotation objects by type number and rebuilds them
// from received bytes.
#pragma once

#include "AtnObjects.h"
#include "EMArchive.h"

class CAnnotationMgr {
public:
    CAnnotationMgr() : m_dwUserData(0) {}
    virtual ~CAnnotationMgr();

    virtual unsigned GetUserData() { return m_dwUserData; }
    virtual void SetUserData(unsigned aData) { m_dwUserData = aData; }

    // A new default object of the model class of aType (161 to 170), or none.
    static qxnconf::CQXAntBase* CreateAnnotation(unsigned aType);
    // A new object of the concrete class of aType filled from aArchive; none for another type or
    // for bytes that do not hold a whole annotation.
    static qxnconf::CQXAntBase* CreateAnnotationByType(unsigned aType, CEMMemArchive& aArchive);
    // Reads the annotation in place from aBytes; the caller owns the result (ReleaseObject).
    static qxnconf::CQXAntBase* CreateAnnotaionFromPduBuf(unsigned char* aBytes, unsigned aLength);

private:
    unsigned m_dwUserData;
};
