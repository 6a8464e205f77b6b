/*
 * Implements chains of message segments, each with its own pointers over a reference-counted data
 * block or memory borrowed from the caller. Data lies between the read and write pointers, free
 * space between the write pointer and the end. Top-level methods touch one segment, chained ones
 * walk m_pNext. Duplicates carry the DUPLICATED flag, which tells DestroyChained and
 * ReclaimGarbage what they may delete; other segments stay with their creator. No lock guards the
 * pointers, so a chain shared between threads needs one outside.
 */
#include "RtMessageBlock.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "RtDataBlock.h"
#include "RtDebug.h"

std::atomic<int> CRtMessageBlock::s_block_createcount(0);
std::atomic<int> CRtMessageBlock::s_block_destoycount(0);

namespace {

// Bits the constructors never keep from the caller.
unsigned const kDroppedFlags = CRtMessageBlock::COPY_INTO_OWN_DATA | 0xFF00;

}  // namespace

// A failed bounds check logged as the pointer comparison it stands for; the check itself is done
// on lengths, since a pointer pushed past its buffer may wrap on 32-bit targets.
#define RT_MB_CHECK_RETURN(ok, text, rv) RT_ASSERTE_RETURN_TEXT(ok, text, rv)

// Takes its own data block when aData is null or a copy is asked for, else the caller's memory,
// which must then outlive the segment. A failed allocation is not reported: the window stays null,
// without space. Bytes become readable only through aAdvanceWritePtrSize: a size of 100 gives
// length 0 with an advance of 0, and length 100 with 100.
CRtMessageBlock::CRtMessageBlock(unsigned aSize, char const* aData, unsigned aFlag,
                                 unsigned aAdvanceWritePtrSize)
    : m_pNext(nullptr), m_pDataBlock(nullptr), m_Flag(aFlag & ~kDroppedFlags) {
    s_block_createcount.fetch_add(1, std::memory_order_relaxed);
    SetWindow(nullptr, nullptr);
    if (!aData || (aFlag & COPY_INTO_OWN_DATA)) {
        if (aSize > 0 && RT_SUCCEEDED(CRtDataBlock::CreateInstance(m_pDataBlock, aSize, aData)))
            SetWindow(m_pDataBlock->GetBasePtr(), m_pDataBlock->GetBasePtr() + aSize);
    } else {
        // The caller's memory is only borrowed: the window is writable over it by contract.
        char* begin = const_cast<char*>(aData);
        SetWindow(begin, begin + aSize);
        m_Flag |= WRAPS_CALLER_DATA;
    }
    if (aAdvanceWritePtrSize) AdvanceTopLevelWritePtr(aAdvanceWritePtrSize);
}

CRtMessageBlock::CRtMessageBlock(CRtDataBlock* aDataBlock, unsigned aFlag)
    : m_pNext(nullptr), m_pDataBlock(nullptr), m_Flag(aFlag & ~(kDroppedFlags | WRAPS_CALLER_DATA)) {
    s_block_createcount.fetch_add(1, std::memory_order_relaxed);
    SetWindow(nullptr, nullptr);
    // m_pDataBlock is still null, so Reset takes a new reference, which the destructor gives back.
    Reset(aDataBlock);
}

CRtMessageBlock::~CRtMessageBlock() {
    s_block_destoycount.fetch_add(1, std::memory_order_relaxed);
    if (m_pDataBlock) m_pDataBlock->ReleaseReference();
}

void CRtMessageBlock::SetWindow(char* aBegin, char* aEnd) {
    m_pBeginPtr = m_pReadPtr = m_pWritePtr = m_pSaveReadPtr = aBegin;
    m_pEndPtr = aEnd;
}

// The window restarts empty over the full capacity even when the block already held is passed;
// only the reference count is then left alone. The chain link is kept.
void CRtMessageBlock::Reset(CRtDataBlock* aDataBlock) {
    if (aDataBlock != m_pDataBlock) {
        if (aDataBlock) aDataBlock->AddReference();
        if (m_pDataBlock) m_pDataBlock->ReleaseReference();
        m_pDataBlock = aDataBlock;
    }
    m_Flag &= ~WRAPS_CALLER_DATA;
    if (m_pDataBlock)
        SetWindow(m_pDataBlock->GetBasePtr(), m_pDataBlock->GetBasePtr() + m_pDataBlock->GetCapacity());
    else
        SetWindow(nullptr, nullptr);
}

// Moves no pointer. With segments of 4 and 6 bytes, aPos 5 and aCount 3, the first segment uses up
// 4 of the skip; the second skips 1 and copies 3. A null aDst only counts. A short chain still
// delivers what it has and returns RT_ERROR_PARTIAL_DATA.
int CRtMessageBlock::Peek(void* aDst, unsigned aCount, unsigned aPos, unsigned* aBytesRead) const {
    char* dst = static_cast<char*>(aDst);
    unsigned skip = aPos;
    unsigned left = aCount;
    for (CRtMessageBlock const* mb = this; mb && left; mb = mb->m_pNext) {
        unsigned length = mb->GetTopLevelLength();
        unsigned skipped = std::min(skip, length);
        skip -= skipped;
        unsigned n = std::min(left, length - skipped);
        if (dst && n) {
            ::memcpy(dst, mb->m_pReadPtr + skipped, n);
            dst += n;
        }
        left -= n;
    }
    if (aBytesRead) *aBytesRead = aCount - left;
    return left ? RT_ERROR_PARTIAL_DATA : RT_OK;
}

void CRtMessageBlock::AdvanceChainedReadBy(unsigned aCount) {
    for (CRtMessageBlock* mb = this; mb && aCount; mb = mb->m_pNext) {
        unsigned n = std::min(aCount, mb->GetTopLevelLength());
        mb->m_pReadPtr += n;
        aCount -= n;
    }
}

int CRtMessageBlock::ReadChained(void* aDst, unsigned aCount, unsigned* aBytesRead, int aAdvance) {
    unsigned copied = 0;
    int rv = Peek(aDst, aCount, 0, &copied);
    // Moves by what was copied, so a partial read consumes the rest of the chain.
    if (aAdvance) AdvanceChainedReadBy(copied);
    if (aBytesRead) *aBytesRead = copied;
    return rv;
}

int CRtMessageBlock::AdvanceTopLevelReadPtr(unsigned aStep) {
    RT_MB_CHECK_RETURN(aStep <= GetTopLevelLength(), "m_pWritePtr >= m_pReadPtr + aStep",
                       RT_ERROR_NOT_AVAILABLE);
    m_pReadPtr += aStep;
    return RT_OK;
}

int CRtMessageBlock::AdvanceTopLevelWritePtr(unsigned aStep) {
    RT_MB_CHECK_RETURN(aStep <= GetTopLevelSpace(), "m_pWritePtr + aStep <= m_pEndPtr",
                       RT_ERROR_NOT_AVAILABLE);
    m_pWritePtr += aStep;
    return RT_OK;
}

int CRtMessageBlock::AdvanceChainedReadPtr(unsigned aStep, unsigned* aBytesRead) {
    return Read(nullptr, aStep, aBytesRead, 1);
}

// Uses up the segments' space in order: with 100 and 50 bytes free, a step of 120 takes 100 and
// 20. A segment whose read pointer has left the beginning stops the walk; advances already made
// are kept.
int CRtMessageBlock::AdvanceChainedWritePtr(unsigned aStep, unsigned* aBytesWritten) {
    unsigned left = aStep;
    for (CRtMessageBlock* mb = this; mb && left; mb = mb->m_pNext) {
        if (mb->m_pReadPtr != mb->m_pBeginPtr) {
            RT_ERROR_TRACE("CRtMessageBlock::AdvanceChainedWritePtr, can't advance. m_pBeginPtr="
                           << (void*)mb->m_pBeginPtr << " m_pReadPtr=" << (void*)mb->m_pReadPtr);
            break;
        }
        unsigned n = std::min(left, mb->GetTopLevelSpace());
        mb->m_pWritePtr += n;
        left -= n;
    }
    if (aBytesWritten) *aBytesWritten = aStep - left;
    return left ? RT_ERROR_PARTIAL_DATA : RT_OK;
}

unsigned CRtMessageBlock::GetChainedLength() const {
    unsigned total = 0;
    for (CRtMessageBlock const* mb = this; mb; mb = mb->m_pNext) total += mb->GetTopLevelLength();
    return total;
}

unsigned CRtMessageBlock::GetChainedSpace() const {
    unsigned total = 0;
    for (CRtMessageBlock const* mb = this; mb; mb = mb->m_pNext) total += mb->GetTopLevelSpace();
    return total;
}

unsigned CRtMessageBlock::FillIov(iovec* aIov, unsigned aMax, unsigned& aFillLength,
                                  CRtMessageBlock const*& aRemainder) const {
    unsigned count = 0;
    aFillLength = 0;
    aRemainder = nullptr;
    for (CRtMessageBlock const* mb = this; mb; mb = mb->m_pNext) {
        unsigned length = mb->GetTopLevelLength();
        // Empty segments are skipped before the limit is tested, so trailing ones are not reported
        // as remainder. Lengths 10, 0, 20, 5 with aMax 2 fill 30 bytes and leave the fourth
        // segment in aRemainder.
        if (!length) continue;
        if (count == aMax) {
            aRemainder = mb;
            break;
        }
        // No bytes are copied: the segment must stay alive until the iovec has been used.
        aIov[count].iov_base = mb->m_pReadPtr;
        aIov[count].iov_len = length;
        aFillLength += length;
        ++count;
    }
    return count;
}

void CRtMessageBlock::SaveChainedReadPtr() {
    for (CRtMessageBlock* mb = this; mb; mb = mb->m_pNext) mb->m_pSaveReadPtr = mb->m_pReadPtr;
}

void CRtMessageBlock::RewindChained(int aRead) {
    for (CRtMessageBlock* mb = this; mb; mb = mb->m_pNext) {
        if (aRead) {
            // Without an earlier SaveChainedReadPtr this is the beginning of the window, where
            // SetWindow put it.
            mb->m_pReadPtr = mb->m_pSaveReadPtr;
        } else {
            // Emptied for rewriting: no position may stay beyond the write position.
            mb->m_pWritePtr = mb->m_pReadPtr = mb->m_pSaveReadPtr = mb->m_pBeginPtr;
        }
    }
}

CRtString CRtMessageBlock::FlattenChained() const {
    CRtString text;
    text.reserve(GetChainedLength());
    for (CRtMessageBlock const* mb = this; mb; mb = mb->m_pNext)
        text.append(mb->m_pReadPtr, mb->GetTopLevelLength());
    return text;
}

// aMb may itself be a chain, but must not already be part of this one: the link would close a loop
// that the walks never leave.
void CRtMessageBlock::Append(CRtMessageBlock* aMb) {
    CRtMessageBlock* last = this;
    while (last->m_pNext) last = last->m_pNext;
    last->m_pNext = aMb;
}

CRtMessageBlock* CRtMessageBlock::DuplicateTopLevel() const {
    CRtMessageBlock* copy;
    if (m_Flag & WRAPS_CALLER_DATA) {
        // Borrowed memory does not outlive the call: copy the whole window.
        unsigned size = static_cast<unsigned>(m_pEndPtr - m_pBeginPtr);
        copy = new (std::nothrow)
            CRtMessageBlock(size, m_pBeginPtr, (m_Flag & ~WRAPS_CALLER_DATA) | COPY_INTO_OWN_DATA);
        // The constructor cannot report a failed allocation; a missing data block despite a
        // nonzero size reveals it.
        if (copy && size && !copy->m_pDataBlock) {
            delete copy;
            return nullptr;
        }
    } else {
        // Both segments now use the same data block, so a write through one shows in the other;
        // only the positions are separate.
        copy = new (std::nothrow) CRtMessageBlock(m_pDataBlock, m_Flag);
    }
    if (!copy) return nullptr;
    // Positions are carried over as offsets, since a copied window lies at another address.
    copy->m_pReadPtr = copy->m_pBeginPtr + (m_pReadPtr - m_pBeginPtr);
    copy->m_pWritePtr = copy->m_pBeginPtr + (m_pWritePtr - m_pBeginPtr);
    copy->m_pSaveReadPtr = copy->m_pBeginPtr + (m_pSaveReadPtr - m_pBeginPtr);
    copy->m_Flag |= DUPLICATED;
    return copy;
}

CRtMessageBlock* CRtMessageBlock::DuplicateChained() const {
    CRtMessageBlock* head = nullptr;
    CRtMessageBlock** link = &head;
    for (CRtMessageBlock const* mb = this; mb; mb = mb->m_pNext) {
        CRtMessageBlock* copy = mb->DuplicateTopLevel();
        if (!copy) {
            RT_WARNING_TRACE_THIS("CRtMessageBlock::DuplicateChained, return NULL from DuplicateTopLevel!");
            if (head) head->DestroyChained();
            return nullptr;
        }
        *link = copy;
        link = &copy->m_pNext;
    }
    return head;
}

// May delete this very segment, so a caller must not use it afterwards if it was DUPLICATED.
void CRtMessageBlock::DestroyChained() {
    CRtMessageBlock* mb = this;
    while (mb) {
        CRtMessageBlock* next = mb->m_pNext;
        if (mb->IsDuplicated())
            delete mb;
        else
            mb->m_pNext = nullptr;  // no link into freed segments stays behind
        mb = next;
    }
}

// Drops only leading empty segments: lengths 0, 0, 8, 0 return the third, with the fourth still
// linked. The caller must go on with the result, null when no data is left, since the old head may
// be deleted.
CRtMessageBlock* CRtMessageBlock::ReclaimGarbage() {
    CRtMessageBlock* mb = this;
    while (mb && mb->GetTopLevelLength() == 0) {
        CRtMessageBlock* next = mb->m_pNext;
        if (mb->IsDuplicated()) delete mb;
        mb = next;
    }
    return mb;
}

// Copies of the segments from aFirst on that lack DUPLICATED, linked among themselves in order.
// On a failed copy the copies made so far are freed and false is returned.
bool CRtMessageBlock::DuplicateNonDuplicated(CRtMessageBlock const* aFirst, CRtMessageBlock*& aCopies) const {
    aCopies = nullptr;
    CRtMessageBlock** link = &aCopies;
    for (CRtMessageBlock const* mb = aFirst; mb; mb = mb->m_pNext) {
        if (mb->IsDuplicated()) continue;
        RT_WARNING_TRACE(
            "CRtMessageBlock::Disjoint, there are not DUPLICATED blocks behind the disjointed block.");
        CRtMessageBlock* copy = mb->DuplicateTopLevel();
        if (!copy) {
            RT_WARNING_TRACE_THIS("CRtMessageBlock::Disjoint, return NULL from DuplicateTopLevel!");
            if (aCopies) aCopies->DestroyChained();
            aCopies = nullptr;
            return false;
        }
        *link = copy;
        link = &copy->m_pNext;
    }
    return true;
}

// Keeps the first aStart bytes in this chain and returns the rest. Lengths 4 and 6 with aStart 7
// split the second segment into 3 and 3; aStart 4 cuts between the two and leaves the first whole.
// Null comes back on failure, but also when the cut falls at the end of the last segment.
CRtMessageBlock* CRtMessageBlock::Disjoint(unsigned aStart) {
    unsigned length = GetChainedLength();
    if (length < aStart) {
        RT_WARNING_TRACE_THIS("CRtMessageBlock::Disjoint, start=" << aStart << " len=" << length);
        return nullptr;
    }
    // Find the last segment of the head and how many of its bytes it keeps.
    CRtMessageBlock* split = nullptr;
    unsigned left = aStart;
    for (CRtMessageBlock* mb = this; mb; mb = mb->m_pNext) {
        unsigned segment = mb->GetTopLevelLength();
        // Only possible with aStart 0: leading empty segments then stay in the head.
        if (segment == 0 && left == 0) continue;
        if (left > segment) {
            left -= segment;
            continue;
        }
        split = mb;
        break;
    }
    if (!split) return nullptr;
    bool cutInside = left < split->GetTopLevelLength();
    CRtMessageBlock* rest = split->m_pNext;

    // Make every copy first, so that a failure leaves the chain as it was.
    CRtMessageBlock* splitCopy = nullptr;
    if (cutInside) {
        splitCopy = split->DuplicateTopLevel();
        if (!splitCopy) {
            RT_WARNING_TRACE_THIS("CRtMessageBlock::Disjoint, return NULL from DuplicateTopLevel!");
            return nullptr;
        }
    }
    CRtMessageBlock* copies = nullptr;
    if (!DuplicateNonDuplicated(rest, copies)) {
        delete splitCopy;
        return nullptr;
    }

    // Nothing from here on can fail. The copy starts with the same positions as split, so moving
    // its read pointer and the original's write pointer gives each its share of the bytes.
    if (splitCopy) {
        splitCopy->m_pReadPtr += left;
        split->m_pWritePtr = split->m_pReadPtr + left;
    }
    split->m_pNext = nullptr;
    CRtMessageBlock* tail = splitCopy;
    CRtMessageBlock** link = splitCopy ? &splitCopy->m_pNext : &tail;
    while (rest) {
        CRtMessageBlock* next = rest->m_pNext;
        CRtMessageBlock* kept = rest;
        // copies holds one entry for each such segment, in the same order, so its front is the
        // matching one. The original is unlinked and stays with its creator.
        if (!rest->IsDuplicated()) {
            kept = copies;
            copies = copies->m_pNext;
            rest->m_pNext = nullptr;
        }
        *link = kept;
        link = &kept->m_pNext;
        rest = next;
    }
    *link = nullptr;
    // Each segment of the tail carries DUPLICATED, so DestroyChained can free it completely.
    return tail;
}

// The difference between the two counts is the number of segments alive. They are loaded one after
// the other, so under concurrent use they need not belong to the same moment.
CRtString CRtMessageBlock::GetBlockStatics() {
    char text[64];
    ::snprintf(text, sizeof(text), " [msgblock c-%d d-%d]", s_block_createcount.load(),
               s_block_destoycount.load());
    return CRtString(text);
}
