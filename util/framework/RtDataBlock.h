// CRtDataBlock: a reference-counted payload whose header and bytes share one allocation;
// CRtDataBlockNoMalloc: a bounded reader and writer over caller memory.
#pragma once

#include <stddef.h>

#include "RtMutex.h"
#include "RtReferenceControl.h"

class CRtDataBlock final : public CRtReferenceControlT<CRtMutexThread> {
public:
    // Stores a new block holding one reference in aDb; the bytes are copied from aData when given.
    static int CreateInstance(CRtDataBlock*& aDb, unsigned aSize, char const* aData = nullptr);

    char* GetBasePtr() const { return m_pData; }
    unsigned GetCapacity() const { return m_nCapacity; }

protected:
    // Destroys and frees with the allocator that made the block.
    void OnReferenceDestory() override;

private:
    explicit CRtDataBlock(unsigned aSize);
    ~CRtDataBlock() override = default;

    static size_t AllocationSize(unsigned aSize) { return sizeof(CRtDataBlock) + aSize; }

    unsigned m_nCapacity;
    char* m_pData;
};

class CRtDataBlockNoMalloc {
public:
    CRtDataBlockNoMalloc(char* aStr, unsigned aLen);

    // Both copy at most up to the end, advance their position and return RT_ERROR_PARTIAL_DATA
    // when not all was copied.
    int Read(void* aDst, unsigned aCount, unsigned* aBytesRead = nullptr);
    int Write(void const* aSrc, unsigned aCount, unsigned* aBytesWritten = nullptr);

private:
    char* m_pEnd;
    char* m_pCurrentRead;
    char* m_pCurrentWrite;
};
