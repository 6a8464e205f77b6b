// CDsBlock: the data block that carries the bytes of a page image, with its items and status bits;
// CDsBlockItem: a run of a block's bytes.
#pragma once

#include <vector>

#include "EMObject.h"

class CDsBlock;

class CDsBlockItem : public CDsObjectBase {
public:
    // The three words of an item's description.
    enum { INFO_SIZE = 12 };

    explicit CDsBlockItem(CDsBlock* aOwner = nullptr) : m_nItemID(0), m_nLength(0), m_nOffset(0), m_pBlock(aOwner) {}

    int SerializeInfoToArchive(CEMArchive& aArchive) override;
    int SerializeInfoFromArchive(CEMArchive& aArchive) override;

    int GetItemID() const { return m_nItemID; }
    void SetItemID(int aID) { m_nItemID = aID; }
    int GetLength() const { return m_nLength; }
    void SetLength(int aLength) { m_nLength = aLength; }
    int GetOffset() const { return m_nOffset; }
    void SetOffset(int aOffset) { m_nOffset = aOffset; }
    CDsBlock* DsBlock() const { return m_pBlock; }

private:
    int m_nItemID;
    int m_nLength;
    int m_nOffset;
    CDsBlock* m_pBlock;
};

class CDsBlock : public CDsObjectBase {
public:
    // Status bits.
    enum { STATUS_CACHED_DISK = 0x1, STATUS_SENT = 0x8 };
    // Block id, kind, size and item count before the items of a description.
    enum { INFO_HEADER_SIZE = 16 };

    CDsBlock();
    // Allocates aCapacity bytes at once.
    explicit CDsBlock(unsigned aCapacity);
    CDsBlock(CDsBlock const&) = delete;
    CDsBlock& operator=(CDsBlock const&) = delete;
    ~CDsBlock() override;

    // Kind, size, then the bytes. Reading refuses (0, no data) a size beyond the bytes that remain.
    int SerializeToArchive(CEMArchive& aArchive) override;
    int SerializeFromArchive(CEMArchive& aArchive) override;
    // Id, kind, size, item count and each item. Reading refuses (0, nothing added) a count the
    // remaining bytes cannot hold.
    int SerializeInfoToArchive(CEMArchive& aArchive) override;
    int SerializeInfoFromArchive(CEMArchive& aArchive) override;
    // Frees the old data and allocates aSize zeroed bytes: 1 when that fails, else 0.
    virtual int Alloc(unsigned aSize);
    // Frees the data and the items.
    virtual void Release();

    // 0 without data or bytes; 1 beyond the capacity; else the bytes copied (aLength).
    unsigned Write(unsigned aOffset, unsigned char const* aBytes, unsigned aLength);
    unsigned Read(unsigned aOffset, unsigned char* aBytes, unsigned aLength) const;

    unsigned char* GetData() const { return m_pData; }
    // Bytes written so far, as counted (a description read may say more than the data holds).
    unsigned GetSize() const { return m_dwSize; }
    // The written bytes that the data really holds.
    unsigned GetDataSize() const { return m_pData ? (m_dwSize < m_dwCapacity ? m_dwSize : m_dwCapacity) : 0; }
    unsigned GetCapacity() const { return m_dwCapacity; }
    unsigned GetBlockKind() const { return m_dwKind; }
    void SetBlockKind(unsigned aKind) { m_dwKind = aKind; }
    unsigned DsBlockID() const { return m_dwBlockID; }
    void DsBlockID(unsigned aID) { m_dwBlockID = aID; }

    unsigned GetNewBlockItemID() { return ++m_dwItemCounter; }
    // Takes the item.
    void PushItem(CDsBlockItem* aItem);
    CDsBlockItem* GetItemByID(int aID) const;
    unsigned GetItemCount() const { return static_cast<unsigned>(m_items.size()); }
    // The first item whose bytes, aSkip into it, are aBytes: 1 and the item, else 0.
    int CheckItemExist(unsigned char const* aBytes, unsigned aLength, CDsBlockItem*& aItem, unsigned aSkip) const;
    int CheckItemByOffset(int) const { return 0; }

    void ResetStatus() { m_dwStatus = 0; }
    void CachedDisk(bool aFlag) { SetStatus(STATUS_CACHED_DISK, aFlag); }
    bool CachedDisk() const { return (m_dwStatus & STATUS_CACHED_DISK) != 0; }
    // A sent block counts as cached as well.
    void SendSuccess(bool aFlag) {
        SetStatus(STATUS_SENT, aFlag);
        SetStatus(STATUS_CACHED_DISK, aFlag);
    }
    bool SendSuccess() const { return (m_dwStatus & STATUS_SENT) != 0; }
    bool ReceivedSuccess(bool aFlag) const { return aFlag; }

private:
    void SetStatus(unsigned aBit, bool aFlag) { m_dwStatus = aFlag ? (m_dwStatus | aBit) : (m_dwStatus & ~aBit); }
    void FreeData();
    bool InCapacity(unsigned aOffset, unsigned aLength) const {
        return aOffset <= m_dwCapacity && aLength <= m_dwCapacity - aOffset;
    }

    std::vector<CDsBlockItem*> m_items;
    unsigned m_dwKind;
    unsigned m_dwBlockID;
    unsigned char* m_pData;
    unsigned m_dwSize;
    unsigned m_dwCapacity;
    unsigned m_dwItemCounter;
    unsigned m_dwStatus;
};
