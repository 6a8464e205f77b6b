// CEMObject: the root of the objects document sharing writes into a document archive and reads back;
// CDsObjectBase adds the description form a block keeps of itself, CDsObject a comparison.
#pragma once

#include "EMArchive.h"

class CEMObject {
public:
    virtual ~CEMObject() = default;
    virtual unsigned GetSerializeSize() { return 0; }
    virtual int SerializeToArchive(CEMArchive&) { return 0; }
    virtual int SerializeFromArchive(CEMArchive&) { return 0; }
};

class CDsObjectBase : public CEMObject {
public:
    virtual int SerializeInfoToArchive(CEMArchive&) { return 0; }
    virtual int SerializeInfoFromArchive(CEMArchive&) { return 0; }
};

class CDsObject : public CDsObjectBase {
public:
    virtual int Compare(CEMObject const&) { return 1; }
};
