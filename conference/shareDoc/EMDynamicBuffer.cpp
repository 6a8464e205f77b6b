/*
 * Keeps one cursor over either a caller's buffer or an own one. Write reserves room, moving
 * borrowed data into the own buffer if it no longer fits, then copies and advances; Read stops at
 * the end of the data. The size is the furthest position reached and does not shrink, so going
 * back to overwrite keeps what follows.
 */
#include "EMDynamicBuffer.h"

#include <limits.h>

#include <algorithm>

CEMMemStore::CEMMemStore(unsigned int aInitialSize, unsigned int aGrowStep)
    : CEMMemStore(nullptr, 0, 0, aInitialSize, aGrowStep) {}

CEMMemStore::CEMMemStore(unsigned char* aBorrowed, unsigned int aLength, int aOwnsBorrowed,
                         unsigned int aInitialSize, unsigned int aGrowStep)
    : m_pBorrowed(aBorrowed),
      m_nBorrowedLength(aBorrowed ? aLength : 0),
      m_bOwnsBorrowed(aBorrowed ? aOwnsBorrowed : 0),
      m_nPosition(0),
      m_nSize(m_nBorrowedLength),
      m_nGrowStep(aGrowStep ? aGrowStep : 1) {
    // The result can be ignored: if memory is short the own buffer stays empty, and Reserve asks
    // again when a write needs it.
    m_Own.SetSize(aInitialSize);
}

CEMMemStore::~CEMMemStore() {
    ReleaseBorrowed();
}

void CEMMemStore::ReleaseBorrowed() {
    if (m_bOwnsBorrowed) delete[] m_pBorrowed;
    // A null pointer here is what switches GetBuffer and GetBufferSize to the own buffer.
    m_pBorrowed = nullptr;
    m_nBorrowedLength = 0;
    m_bOwnsBorrowed = 0;
}

// The whole borrowed length is copied, whatever the position, and released only afterwards. If
// memory fails, the borrowed buffer stays in use.
int CEMMemStore::MoveToOwnBuffer(unsigned int aSize) {
    if (!m_Own.SetSize(aSize)) return 0;
    if (m_nBorrowedLength) memcpy(m_Own.GetData(), m_pBorrowed, m_nBorrowedLength);
    ReleaseBorrowed();
    return 1;
}

int CEMMemStore::Reserve(unsigned int aSize) {
    if (m_pBorrowed) return aSize <= m_nBorrowedLength || MoveToOwnBuffer(aSize);
    if (m_Own.GetSize() >= aSize) return 1;
    // Rounds up to whole steps in 64 bits so the sum cannot wrap: 5000 bytes with a step of 4096
    // give 8192. A result beyond 32 bits falls back to the exact size.
    uint64_t rounded = (static_cast<uint64_t>(aSize) + m_nGrowStep - 1) / m_nGrowStep * m_nGrowStep;
    return m_Own.SetSize(rounded > UINT_MAX ? aSize : static_cast<unsigned int>(rounded));
}

// Writes all the bytes or none; on failure position and size stay as they were.
unsigned int CEMMemStore::Write(unsigned char const* aData, unsigned int aLength) {
    if (!aData) return 0;
    uint64_t end = static_cast<uint64_t>(m_nPosition) + aLength;
    // The position has to stay representable.
    if (end > INT_MAX || !Reserve(static_cast<unsigned int>(end))) return 0;
    if (aLength) memcpy(GetBuffer() + m_nPosition, aData, aLength);
    m_nPosition = static_cast<int>(end);
    AdjustSize();
    return aLength;
}

unsigned int CEMMemStore::Read(unsigned char* aData, unsigned int aLength) {
    if (!aData) return 0;
    // After a seek beyond the end the size can exceed what the buffer holds.
    unsigned int end = std::min(m_nSize, GetBufferSize());
    unsigned int position = static_cast<unsigned int>(m_nPosition);
    if (position >= end) return 0;
    // A short read delivers what is left and returns that count.
    unsigned int count = std::min(aLength, end - position);
    memcpy(aData, GetBuffer() + position, count);
    m_nPosition += static_cast<int>(count);
    return count;
}

int CEMMemStore::Seek(int aOrigin, int aOffset) {
    int64_t position;
    switch (aOrigin) {
        case SEEK_FROM_START:
            position = aOffset;
            break;
        case SEEK_FROM_CURRENT:
            position = static_cast<int64_t>(m_nPosition) + aOffset;
            break;
        case SEEK_FROM_END:
            position = static_cast<int64_t>(m_nSize) + aOffset;
            break;
        default:
            return m_nPosition;
    }
    // Clamped, not refused: from position 10, an offset of -20 ends at 0.
    m_nPosition = static_cast<int>(std::min<int64_t>(std::max<int64_t>(position, 0), INT_MAX));
    AdjustSize();
    return m_nPosition;
}

void CEMMemStore::AdjustSize() {
    m_nSize = std::max(m_nSize, static_cast<unsigned int>(m_nPosition));
}
