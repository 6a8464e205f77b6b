// NDF objects: the object base, the object with type, size and id, and CNDFAnnotEmbed, which
// carries one annotation in its byte form inside NDF messages.
#pragma once

#include <memory>

#include "NDFArchive.h"

namespace qxnconf {
class CQXAntBase;
}

struct tagNDFRect {
    int left;
    int top;
    int right;
    int bottom;
};

struct tagNDFObjectHeader {
    unsigned char byObjectType;
    unsigned int dwObjectSize;
    unsigned int dwObjectID;
};

struct tagNDFAnnotEmbed {
    unsigned int dwUserID;
    unsigned char byAtnType;
    unsigned short wDataLength;
};

enum {
    NDF_OBJECT_HEADER_SIZE = 9,
    NDF_OBJECT_TYPE_ANNOT_EMBED = 74,
    // Header, user id, annotation type and data length.
    NDF_ANNOT_EMBED_FIXED_SIZE = 16
};

// An object id: bit 31 marks a global object, bits 18 to 30 the object table index, bits 0 to 17
// the object index.
inline int IsGlobalObject(unsigned int aObjectID) {
    return (aObjectID >> 31) & 1;
}
inline unsigned int GetObjectTableIndex(unsigned int aObjectID) {
    return (aObjectID >> 18) & 0x1FFF;
}
inline unsigned int GetObjectIndex(unsigned int aObjectID) {
    return aObjectID & 0x3FFFF;
}

class CNDFObject {
public:
    virtual ~CNDFObject() = default;

    virtual int OnCommand(int aCommand, unsigned int aParam);
    virtual int HandleCommand(int aCommand, unsigned int aParam);
    virtual unsigned int GetSerializeSize();
    // Writers return 1; readers return 1, or 0 when the bytes do not hold the object.
    virtual int SerializeToArchive(CNDFArchive& aArchive);
    virtual int SerializeFromArchive(CNDFArchive& aArchive);
    virtual int GetBound(tagNDFRect& aBound);
    virtual int HitTest(long aX, long aY, unsigned int aFlags);
};

// Serialised as the 9-byte header: u8 object type, u32 object size, u32 object id.
class CNDFIDObject : public CNDFObject {
public:
    CNDFIDObject() : m_byObjectType(0), m_dwObjectSize(0), m_dwObjectID(0) {}

    virtual unsigned char GetObjectType() { return m_byObjectType; }
    virtual unsigned int GetObjectSize() { return m_dwObjectSize; }
    virtual unsigned int GetObjectID() { return m_dwObjectID; }
    virtual void SetObjectType(unsigned char aType) { m_byObjectType = aType; }
    virtual void SetObjectSize(unsigned int aSize) { m_dwObjectSize = aSize; }
    virtual void SetObjectID(unsigned int aObjectID) { m_dwObjectID = aObjectID; }
    virtual int NeedRedraw() { return 0; }
    virtual int HasActionSettings() { return 0; }
    virtual int DoesNeedMouseClick() { return 0; }
    virtual int DoesNeedMouseMove() { return 0; }
    virtual int DoesNeedHighlightWhenMouseOver() { return 0; }
    virtual int DoesNeedHighlightWhenMouseClick() { return 0; }
    virtual int GetHighlightStatus() { return 0; }
    virtual void Unhighlight() {}
    virtual void Highlight() {}
    virtual void OnMouseClick() {}
    virtual void OnMouseMove() {}
    // 1 when aOther is an object of the same object type.
    virtual int Compare(CNDFObject* aOther);

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

private:
    unsigned char m_byObjectType;
    unsigned int m_dwObjectSize;
    unsigned int m_dwObjectID;
};

class CNDFAnnotObj : public CNDFIDObject {};

// After the header: u32 user id, u8 annotation type, u16 data length, the annotation's bytes.
// An annotation the embed builds from its bytes is the embed's until a caller takes it with
// GetAtnObjectBase or CreateAtnObjectBase; one set with SetAtnObjectBase stays the caller's.
class CNDFAnnotEmbed : public CNDFAnnotObj {
public:
    CNDFAnnotEmbed();
    ~CNDFAnnotEmbed() override;
    CNDFAnnotEmbed(CNDFAnnotEmbed const&) = delete;
    CNDFAnnotEmbed& operator=(CNDFAnnotEmbed const&) = delete;

    void SetNDFAnnotEmbed(tagNDFAnnotEmbed const& aEmbed) { m_Embed = aEmbed; }
    tagNDFAnnotEmbed GetNDFAnnotEmbed() const { return m_Embed; }
    // Copies data-length bytes and builds the annotation from them; 0 when the data length is 0
    // (the data is dropped) or memory cannot be had (the data length becomes 0).
    int SetNDFAnnotEmbedData(unsigned char const* aBytes);
    unsigned char* GetNDFAnnotEmbedData() const { return m_pData.get(); }

    // Rebuilds the annotation from the data (without data: the current one) and hands it over.
    qxnconf::CQXAntBase* CreateAtnObjectBase();
    void SetAtnObjectBase(qxnconf::CQXAntBase* aAnnotation);
    // Builds the annotation first when there is none, and hands it over.
    qxnconf::CQXAntBase* GetAtnObjectBase();

    int SerializeToArchive(CNDFArchive& aArchive) override;
    // 0 for bytes of another object type, an object size that disagrees with the data length, or a
    // data length beyond the remaining bytes.
    int SerializeFromArchive(CNDFArchive& aArchive) override;

private:
    void BuildAnnotation();
    void DropAnnotation();
    unsigned short HeldDataLength() const { return m_pData ? m_Embed.wDataLength : 0; }

    tagNDFAnnotEmbed m_Embed;
    std::unique_ptr<unsigned char[]> m_pData;
    qxnconf::CQXAntBase* m_pAnnotation;
    bool m_bOwnsAnnotation;
};
