/*
 * Provides two kinds of byte storage. The first is a reference-counted block whose header and
 * bytes share one allocation, drawn from a small-object pool or the heap according to size. The
 * second is a cursor pair over a buffer the caller owns, with separate read and write positions
 * and a common end.
 */
#include "RtDataBlock.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <ext/pool_allocator.h>
#include <new>

#include "RtDebug.h"

namespace {

// Header plus bytes up to this size come from the small-object pool, larger ones from the heap.
size_t const kPoolMaxBytes = 128;

typedef __gnu_cxx::__pool_alloc<char> CPoolAllocator;

// Both sources report exhaustion as null: the heap through nothrow, the pool by catching its
// exception.
void* Allocate(size_t aBytes) {
    if (aBytes > kPoolMaxBytes) return ::operator new(aBytes, std::nothrow);
    try {
        return CPoolAllocator().allocate(aBytes);
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}

// aBytes must equal the size given to Allocate: it selects the allocator again, and the pool finds
// its free list by it.
void Free(void* aMemory, size_t aBytes) {
    if (aBytes > kPoolMaxBytes)
        ::operator delete(aMemory);
    else
        CPoolAllocator().deallocate(static_cast<char*>(aMemory), aBytes);
}

}  // namespace

CRtDataBlock::CRtDataBlock(unsigned aSize)
    : m_nCapacity(aSize), m_pData(reinterpret_cast<char*>(this) + sizeof(CRtDataBlock)) {}

int CRtDataBlock::CreateInstance(CRtDataBlock*& aDb, unsigned aSize, char const* aData) {
    RT_ASSERTE_RETURN(aSize > 0, RT_ERROR_INVALID_ARG);
    // On 32-bit targets header plus size can wrap.
    void* memory = static_cast<unsigned long long>(aSize) + sizeof(CRtDataBlock) <= SIZE_MAX
                       ? Allocate(AllocationSize(aSize))
                       : nullptr;
    if (!memory) {
        RT_ERROR_TRACE("CRtDataBlock::CreateInstance, allocate failed! aSize=" << aSize);
        return RT_ERROR_OUT_OF_MEMORY;
    }
    CRtDataBlock* db = new (memory) CRtDataBlock(aSize);
    // Without source data the bytes stay uninitialised.
    if (aData) ::memcpy(db->m_pData, aData, aSize);
    // This reference belongs to the caller, which matches CRtAutoPtr::ParaOut. aDb is left
    // untouched on failure.
    db->AddReference();
    aDb = db;
    return RT_OK;
}

void CRtDataBlock::OnReferenceDestory() {
    // Computed before the destructor runs, since the capacity must not be read afterwards. The
    // block was built by placement new, so destruction and freeing are separate steps.
    size_t bytes = AllocationSize(m_nCapacity);
    this->~CRtDataBlock();
    Free(this, bytes);
}

// The buffer is neither copied nor freed here and must outlive this object. A null buffer makes
// Read and Write return RT_ERROR_NOT_INITIALIZED.
CRtDataBlockNoMalloc::CRtDataBlockNoMalloc(char* aStr, unsigned aLen)
    : m_pEnd(aStr ? aStr + aLen : nullptr), m_pCurrentRead(aStr), m_pCurrentWrite(aStr) {}

int CRtDataBlockNoMalloc::Read(void* aDst, unsigned aCount, unsigned* aBytesRead) {
    RT_ASSERTE_RETURN(aDst, RT_ERROR_INVALID_ARG);
    RT_ASSERTE_RETURN(m_pCurrentRead, RT_ERROR_NOT_INITIALIZED);
    // Limited by the end of the buffer, not by the write position. Asking for 16 bytes with 10
    // left copies 10, advances past them and returns RT_ERROR_PARTIAL_DATA.
    unsigned n = std::min(aCount, static_cast<unsigned>(m_pEnd - m_pCurrentRead));
    if (n) ::memcpy(aDst, m_pCurrentRead, n);
    m_pCurrentRead += n;
    if (aBytesRead) *aBytesRead = n;
    return n == aCount ? RT_OK : RT_ERROR_PARTIAL_DATA;
}

int CRtDataBlockNoMalloc::Write(void const* aSrc, unsigned aCount, unsigned* aBytesWritten) {
    RT_ASSERTE_RETURN(aSrc, RT_ERROR_INVALID_ARG);
    RT_ASSERTE_RETURN(m_pCurrentWrite, RT_ERROR_NOT_INITIALIZED);
    // A short write likewise keeps the part that fits, so the caller must look at aBytesWritten
    // before sending the rest elsewhere.
    unsigned n = std::min(aCount, static_cast<unsigned>(m_pEnd - m_pCurrentWrite));
    if (n) ::memcpy(m_pCurrentWrite, aSrc, n);
    m_pCurrentWrite += n;
    if (aBytesWritten) *aBytesWritten = n;
    return n == aCount ? RT_OK : RT_ERROR_PARTIAL_DATA;
}
