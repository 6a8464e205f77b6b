/*
 * Keeps a byte buffer together with a list of items that mark runs inside it, and moves both
 * through archives in two separate forms. The data form carries kind, size and the bytes; the
 * description form carries id, kind, size and the items, but no bytes. Reading a description
 * therefore sets a size without allocating anything, and the counted size may differ from what the
 * buffer holds. The block owns both the buffer and its items and frees them in Release, which the
 * destructor runs as well.
 */
#include "DsBlock.h"

#include <string.h>

#include <new>

#include "RtLog.h"

// Each value goes out as one unsigned word, three in all, which has to stay in step with
// INFO_SIZE: the readers use that constant to decide whether enough bytes are left.
int CDsBlockItem::SerializeInfoToArchive(CEMArchive& aArchive) {
    aArchive << static_cast<unsigned>(m_nItemID) << static_cast<unsigned>(m_nLength)
             << static_cast<unsigned>(m_nOffset);
    return 1;
}

int CDsBlockItem::SerializeInfoFromArchive(CEMArchive& aArchive) {
    // Tested before the first read, so a cut description leaves the item's old values untouched.
    if (aArchive.GetRemainSize() < INFO_SIZE) return 0;
    unsigned id = 0, length = 0, offset = 0;
    aArchive >> id >> length >> offset;
    m_nItemID = static_cast<int>(id);
    m_nLength = static_cast<int>(length);
    m_nOffset = static_cast<int>(offset);
    return 1;
}

CDsBlock::CDsBlock()
    : m_dwKind(0), m_dwBlockID(0), m_pData(nullptr), m_dwSize(0), m_dwCapacity(0), m_dwItemCounter(0), m_dwStatus(0) {}

// The delegated constructor runs first and nulls m_pData, which the FreeData call inside Alloc
// relies on. A failed allocation shows only as a null GetData().
CDsBlock::CDsBlock(unsigned aCapacity) : CDsBlock() { Alloc(aCapacity); }

CDsBlock::~CDsBlock() { Release(); }

// Clears only the buffer and its two counts; id, kind, status and items survive, so a block can
// take new data and keep its description.
void CDsBlock::FreeData() {
    delete[] m_pData;
    m_pData = nullptr;
    m_dwSize = 0;
    m_dwCapacity = 0;
}

int CDsBlock::Alloc(unsigned aSize) {
    FreeData();
    // A request for 0 bytes still allocates one, so GetData() is non-null and tells an empty
    // buffer from none; the capacity stays 0 and no write fits. The trailing () zeroes the bytes,
    // so gaps that were not written read as 0.
    m_pData = new (std::nothrow) unsigned char[aSize ? aSize : 1]();
    if (!m_pData) return 1;
    m_dwCapacity = aSize;
    return 0;
}

// Pointers obtained from GetItemByID or CheckItemExist dangle after this. The item counter is not
// reset, so new item ids go on from the last one.
void CDsBlock::Release() {
    FreeData();
    for (CDsBlockItem* item : m_items) delete item;
    m_items.clear();
}

unsigned CDsBlock::Write(unsigned aOffset, unsigned char const* aBytes, unsigned aLength) {
    if (!m_pData || !aBytes || aLength == 0) return 0;
    // InCapacity compares against the space left and does not add offset and length, so a huge
    // length cannot wrap round. With capacity 10 and offset 8, a length of 2 fits and 4 is
    // refused.
    if (!InCapacity(aOffset, aLength)) return 1;
    memcpy(m_pData + aOffset, aBytes, aLength);
    // Adds up the lengths written, whatever their offsets: two writes of 8 bytes at offset 0 into
    // a 10-byte block count 16, which GetDataSize caps at 10.
    m_dwSize += aLength;
    return aLength;
}

unsigned CDsBlock::Read(unsigned aOffset, unsigned char* aBytes, unsigned aLength) const {
    if (!m_pData || !aBytes || aLength == 0) return 0;
    if (!InCapacity(aOffset, aLength)) return 1;
    memcpy(aBytes, m_pData + aOffset, aLength);
    return aLength;
}

int CDsBlock::SerializeToArchive(CEMArchive& aArchive) {
    // With a buffer the size is capped to what it holds, so the size word matches the bytes that
    // follow and the copy stays inside the buffer.
    unsigned size = m_pData ? GetDataSize() : m_dwSize;
    aArchive << m_dwKind << size;
    if (m_pData && size) aArchive.Write(m_pData, size);
    return 1;
}

int CDsBlock::SerializeFromArchive(CEMArchive& aArchive) {
    // Freed before any check, so a failed read leaves the block without data and not with the old
    // bytes.
    FreeData();
    if (aArchive.GetRemainSize() < 2 * sizeof(unsigned)) return 0;
    unsigned size = 0;
    aArchive >> m_dwKind >> size;
    // An empty block reads as success but gets no buffer; callers that need bytes must test
    // GetData() and not just the result.
    if (size == 0) return 1;
    // A cut message: what the sender meant to follow is not there.
    if (size > aArchive.GetRemainSize()) {
        RT_ERROR_TRACE("CDsBlock::SerializeFromArchive, size beyond the data: " << size << ", remain "
                                                                                 << aArchive.GetRemainSize());
        return 0;
    }
    if (Alloc(size) != 0) return 0;
    m_dwSize = aArchive.Read(m_pData, size);
    return 1;
}

int CDsBlock::SerializeInfoToArchive(CEMArchive& aArchive) {
    aArchive << m_dwBlockID << m_dwKind << m_dwSize << GetItemCount();
    for (CDsBlockItem* item : m_items) item->SerializeInfoToArchive(aArchive);
    return 1;
}

int CDsBlock::SerializeInfoFromArchive(CEMArchive& aArchive) {
    if (aArchive.GetRemainSize() < INFO_HEADER_SIZE) return 0;
    unsigned count = 0;
    aArchive >> m_dwBlockID >> m_dwKind >> m_dwSize >> count;
    // Dividing the bytes left avoids the overflow that count * 12 could have. With 30 bytes left,
    // 30 / 12 gives 2, so a count of 3 is refused before anything is allocated.
    if (count > aArchive.GetRemainSize() / CDsBlockItem::INFO_SIZE) {
        RT_ERROR_TRACE("CDsBlock::SerializeInfoFromArchive, item count beyond the data: " << count);
        return 0;
    }
    for (unsigned i = 0; i < count; ++i) {
        CDsBlockItem* item = new (std::nothrow) CDsBlockItem(this);
        if (!item) return 0;
        // The result needs no test, because the count check above has already ensured 12 bytes for
        // each item.
        item->SerializeInfoFromArchive(aArchive);
        m_items.push_back(item);
    }
    return 1;
}

void CDsBlock::PushItem(CDsBlockItem* aItem) {
    // Null is dropped here because the loops over m_items use every entry without a check.
    if (aItem) m_items.push_back(aItem);
}

CDsBlockItem* CDsBlock::GetItemByID(int aID) const {
    for (CDsBlockItem* item : m_items) {
        if (item->GetItemID() == aID) return item;
    }
    return nullptr;
}

// Compares the tail of each item: with aSkip 4 and aLength 8, only items of length 12 qualify, and
// their bytes from offset + 4 on are compared. On 0, aItem keeps the value it had.
int CDsBlock::CheckItemExist(unsigned char const* aBytes, unsigned aLength, CDsBlockItem*& aItem,
                             unsigned aSkip) const {
    if (!m_pData || (!aBytes && aLength)) return 0;
    for (CDsBlockItem* item : m_items) {
        // Items read from a description may point anywhere: only those inside the data are compared.
        unsigned offset = static_cast<unsigned>(item->GetOffset());
        unsigned length = static_cast<unsigned>(item->GetLength());
        if (item->GetOffset() < 0 || item->GetLength() < 0 || !InCapacity(offset, length)) continue;
        // The first test keeps the unsigned subtraction from wrapping when an item is shorter than
        // the skip.
        if (length < aSkip || length - aSkip != aLength) continue;
        if (aLength && memcmp(m_pData + offset + aSkip, aBytes, aLength) != 0) continue;
        aItem = item;
        return 1;
    }
    return 0;
}
