// CRtMessageBlock: one segment of a chain of byte windows; payloads are borrowed caller memory
// or shared reference-counted data blocks.
#pragma once

#include <string.h>
#include <sys/uio.h>

#include <atomic>

#include "RtDefines.h"
#include "RtString.h"

class CRtDataBlock;

class CRtMessageBlock {
public:
    enum {
        // The window lies on caller memory that the block neither owns nor frees.
        WRAPS_CALLER_DATA = 0x1,
        // Constructor request: copy the given bytes into a data block of our own. Never kept.
        COPY_INTO_OWN_DATA = 0x2,
        // A heap segment owned by its chain; only such segments are deleted by chain operations.
        DUPLICATED = 0x20000,
    };

    // With null data or COPY_INTO_OWN_DATA a data block of aSize bytes is made (the data copied
    // into it when given); otherwise the window wraps [aData, aData + aSize). The first
    // aAdvanceWritePtrSize bytes then count as written.
    explicit CRtMessageBlock(unsigned aSize, char const* aData = nullptr, unsigned aFlag = 0,
                             unsigned aAdvanceWritePtrSize = 0);
    // A window on an existing data block (one more reference), nothing written yet.
    explicit CRtMessageBlock(CRtDataBlock* aDataBlock, unsigned aFlag = 0);
    // Releases the data block only; the rest of the chain is untouched.
    ~CRtMessageBlock();
    CRtMessageBlock(CRtMessageBlock const&) = delete;
    CRtMessageBlock& operator=(CRtMessageBlock const&) = delete;

    // Moves the window onto another data block, all positions at its start.
    void Reset(CRtDataBlock* aDataBlock);

    // Chain reads: copy up to aCount readable bytes segment after segment (null aDst only
    // counts); RT_ERROR_PARTIAL_DATA when fewer were there, with what was there copied.
    int Read(void* aDst, unsigned aCount, unsigned* aBytesRead = nullptr, int aAdvance = 1) {
        // Most reads of a decoder are served by the first segment.
        if (aCount > GetTopLevelLength() || !aDst || !aCount)
            return ReadChained(aDst, aCount, aBytesRead, aAdvance);
        ::memcpy(aDst, m_pReadPtr, aCount);
        if (aAdvance) m_pReadPtr += aCount;
        if (aBytesRead) *aBytesRead = aCount;
        return RT_OK;
    }
    int Peek(void* aDst, unsigned aCount, unsigned aPos = 0, unsigned* aBytesRead = nullptr) const;
    // Writes into this segment's free space only; copies what fits (null aSrc only advances).
    int Write(void const* aSrc, unsigned aCount, unsigned* aBytesWritten = nullptr) {
        unsigned n = aCount < GetTopLevelSpace() ? aCount : GetTopLevelSpace();
        if (aSrc && n) ::memcpy(m_pWritePtr, aSrc, n);
        m_pWritePtr += n;
        if (aBytesWritten) *aBytesWritten = n;
        return n == aCount ? RT_OK : RT_ERROR_PARTIAL_DATA;
    }

    int AdvanceTopLevelReadPtr(unsigned aStep);
    int AdvanceTopLevelWritePtr(unsigned aStep);
    int AdvanceChainedReadPtr(unsigned aStep, unsigned* aBytesRead = nullptr);
    int AdvanceChainedWritePtr(unsigned aStep, unsigned* aBytesWritten = nullptr);

    char* GetTopLevelReadPtr() const { return m_pReadPtr; }
    char* GetTopLevelWritePtr() const { return m_pWritePtr; }
    unsigned GetTopLevelLength() const { return static_cast<unsigned>(m_pWritePtr - m_pReadPtr); }
    unsigned GetTopLevelSpace() const { return static_cast<unsigned>(m_pEndPtr - m_pWritePtr); }
    unsigned GetChainedLength() const;
    unsigned GetChainedSpace() const;
    CRtMessageBlock* GetNext() const { return m_pNext; }
    CRtDataBlock* GetDataBlock() const { return m_pDataBlock; }
    unsigned GetFlag() const { return m_Flag; }

    // One entry per non-empty segment, at most aMax; aFillLength gets the byte total and
    // aRemainder the first non-empty segment not taken (null when all were).
    unsigned FillIov(iovec* aIov, unsigned aMax, unsigned& aFillLength,
                     CRtMessageBlock const*& aRemainder) const;

    void SaveChainedReadPtr();
    // aRead != 0: read positions back to the saved ones; 0: every segment emptied to its begin.
    void RewindChained(int aRead);
    CRtString FlattenChained() const;
    void Append(CRtMessageBlock* aMb);

    // Heap copy with DUPLICATED: borrowed memory is copied, a data block is shared. Null on failure.
    CRtMessageBlock* DuplicateTopLevel() const;
    CRtMessageBlock* DuplicateChained() const;
    // Deletes every DUPLICATED segment of the chain; the others stay, unlinked.
    void DestroyChained();
    // Frees the empty DUPLICATED segments at the head; returns the first segment with data.
    CRtMessageBlock* ReclaimGarbage();
    // Cuts the chain after aStart readable bytes; returns the tail, made only of DUPLICATED
    // segments (the caller calls DestroyChained on it), or null.
    CRtMessageBlock* Disjoint(unsigned aStart);

    static CRtString GetBlockStatics();

    // Construction and destruction counts, for leak statistics.
    static std::atomic<int> s_block_createcount;
    static std::atomic<int> s_block_destoycount;

private:
    void SetWindow(char* aBegin, char* aEnd);
    bool IsDuplicated() const { return (m_Flag & DUPLICATED) != 0; }
    bool DuplicateNonDuplicated(CRtMessageBlock const* aFirst, CRtMessageBlock*& aCopies) const;
    void AdvanceChainedReadBy(unsigned aCount);
    int ReadChained(void* aDst, unsigned aCount, unsigned* aBytesRead, int aAdvance);

    CRtMessageBlock* m_pNext;
    CRtDataBlock* m_pDataBlock;
    char* m_pReadPtr;
    char* m_pWritePtr;
    char* m_pSaveReadPtr;
    char* m_pBeginPtr;
    char* m_pEndPtr;
    unsigned m_Flag;
};
