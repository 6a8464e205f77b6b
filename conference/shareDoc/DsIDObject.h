// The page-image objects: CDsIDObject, the 12-byte header naming the kind of image, and the kinds
// (DIB, JPEG, PNG, EMF, WMF) whose bytes travel in a CDsBlock. One object is the content of one
// share-data block of a document.
#pragma once

#include <atomic>

#include "DsBlock.h"

enum DsObjectKind : unsigned {
    DS_OBJECT_EMF = 1,
    DS_OBJECT_DIB = 4,
    DS_OBJECT_JPEG = 5,
    DS_OBJECT_WMF = 6,
    DS_OBJECT_PNG = 7,
};

// Results of the Set*Bits and Get*Bits calls.
enum { DS_BITS_OK = 0, DS_BITS_NONE = 1, DS_BITS_NO_BLOCK = 2, DS_BITS_NO_DATA = 3 };

class CDsIDObject : public CDsObject {
public:
    // Kind, reserved word, object id.
    enum { HEADER_SIZE = 12 };

    // Process-wide: every object made takes the next id.
    static std::atomic<unsigned> s_dwCurObjId;

    explicit CDsIDObject(unsigned aKind);

    // A new JPEG object for 5, PNG for 7, none otherwise.
    static CDsIDObject* CreateObject(int aKind);
    // Peeks at the kind at the archive's position (which stays) and makes an unread object of it:
    // EMF, DIB, JPEG or PNG; none for any other kind or when no kind is left to read.
    static CDsIDObject* CreateObject(CEMArchive& aArchive);

    // The header; reading refuses (0) fewer than 12 bytes.
    int SerializeToArchive(CEMArchive& aArchive) override;
    int SerializeFromArchive(CEMArchive& aArchive) override;
    virtual CDsBlock* GetDataBlock(int& aKind);

    unsigned GetObjKind() const { return m_dwKind; }
    unsigned GetObjID() const { return m_dwObjID; }

private:
    unsigned m_dwKind;
    unsigned m_dwReserved;
    unsigned m_dwObjID;
};

// The header with a data block the object owns (none at first), serialised after the header.
class CDsBlockObject : public CDsIDObject {
public:
    CDsBlockObject(CDsBlockObject const&) = delete;
    CDsBlockObject& operator=(CDsBlockObject const&) = delete;
    ~CDsBlockObject() override;

    int SerializeToArchive(CEMArchive& aArchive) override;
    // The header, then a new block; 0 when the block got no data (it is dropped), else 1.
    int SerializeFromArchive(CEMArchive& aArchive) override;
    CDsBlock* Block() const { return m_pBlock; }

protected:
    explicit CDsBlockObject(unsigned aKind) : CDsIDObject(aKind), m_pBlock(nullptr) {}
    // A new block holding a copy of aBytes replaces the old one: 0, or 2 and 3 as Set*Bits say.
    int TakeBytes(unsigned char const* aBytes, unsigned aLength);
    // A new array with the block's bytes for the caller: 0, 1 without data, 2 without memory.
    int GiveBytes(unsigned char*& aBytes, unsigned& aLength) const;
    void DropBlock();

private:
    CDsBlock* m_pBlock;
};

// Origin and dimension of a drawn document page; not serialised.
class CDsDocObject : public CDsBlockObject {
public:
    void SetOriginate(int aX, int aY) {
        m_nX = aX;
        m_nY = aY;
    }
    void SetDimension(int aWidth, int aHeight) {
        m_nWidth = aWidth;
        m_nHeight = aHeight;
    }
    virtual void Load() {}

protected:
    explicit CDsDocObject(unsigned aKind) : CDsBlockObject(aKind), m_nX(0), m_nY(0), m_nWidth(0), m_nHeight(0) {}

private:
    int m_nX;
    int m_nY;
    int m_nWidth;
    int m_nHeight;
};

class CDsDibObject : public CDsDocObject {
public:
    CDsDibObject() : CDsDibObject(DS_OBJECT_DIB) {}
    CDsBlock* GetDataBlock(int& aKind) override;
    unsigned GetDataSize() const { return Block() ? Block()->GetSize() : 0; }
    virtual void Release() {}
    virtual void OnSwapoutCache() {}
    int SerializeInfoToArchive(CEMArchive&) override { return 1; }
    int SerializeInfoFromArchive(CEMArchive&) override { return 1; }

protected:
    explicit CDsDibObject(unsigned aKind) : CDsDocObject(aKind) {}
};

class CDsJpegObject : public CDsDibObject {
public:
    CDsJpegObject() : CDsDibObject(DS_OBJECT_JPEG) {}
    int SetJpegBits(unsigned char const* aBytes, unsigned aLength);
    // The caller deletes the array (delete[]).
    int GetJpegBits(unsigned char*& aBytes, unsigned& aLength) const { return GiveBytes(aBytes, aLength); }
};

class CDsPngObject : public CDsDibObject {
public:
    CDsPngObject() : CDsDibObject(DS_OBJECT_PNG) {}
    CDsPngObject(unsigned char const* aBytes, unsigned aLength) : CDsPngObject() { SetPngBits(aBytes, aLength); }
    int SetPngBits(unsigned char const* aBytes, unsigned aLength);
    // The caller deletes the array (delete[]).
    int GetPngBits(unsigned char*& aBytes, unsigned& aLength) const { return GiveBytes(aBytes, aLength); }
};

class CDsEmfObject : public CDsDocObject {
public:
    CDsEmfObject() : CDsDocObject(DS_OBJECT_EMF) {}
    // The data is the length, the alternative length, then the alternative bytes when there are
    // any, else the bytes.
    int SetEmfBits(unsigned char const* aBytes, unsigned aLength, unsigned char const* aAltBytes, unsigned aAltLength);
    int GetEmfBits(unsigned char*&, unsigned&) const { return 0; }
    virtual void Release() {}
};

class CDsWmfObject : public CDsDocObject {
public:
    CDsWmfObject() : CDsDocObject(DS_OBJECT_WMF) {}
    CDsWmfObject(unsigned char const* aBytes, unsigned aLength) : CDsWmfObject() { SetWmfBits(aBytes, aLength); }
    // The data is the length, then the bytes. Returns the bytes the block took, or 1 to 3.
    int SetWmfBits(unsigned char const* aBytes, unsigned aLength);
    int GetWmfBits(unsigned char*&, unsigned&) const { return 0; }
    virtual void Release() { DropBlock(); }
};
