/*
 * Creates the page-image objects and moves their bytes in and out of the blocks they own. On the
 * receiving path, CreateObject looks at the kind and returns an empty object, whose
 * SerializeFromArchive then reads the header and the block from the same position. On the sending
 * path, a Set*Bits call copies the caller's bytes into a fresh block through TakeBytes, and
 * SerializeToArchive writes header and block. Bytes are copied both in and out, so an object's
 * block shares no memory with its callers.
 */
#include "DsIDObject.h"

#include <new>

#include "RtLog.h"

namespace {
// Grow step of the archive the EMF and WMF data is built in.
const int kBitsGrowStep = 4096;
}  // namespace

std::atomic<unsigned> CDsIDObject::s_dwCurObjId{0};

// The post-increment hands out the old value, so the first object gets 0. The counter is atomic,
// so objects made on different threads do not draw the same number.
CDsIDObject::CDsIDObject(unsigned aKind) : m_dwKind(aKind), m_dwReserved(0), m_dwObjID(s_dwCurObjId++) {}

// The caller owns the result and must test it: null means an unsupported kind or a failed
// allocation.
CDsIDObject* CDsIDObject::CreateObject(int aKind) {
    switch (aKind) {
        case DS_OBJECT_JPEG: return new (std::nothrow) CDsJpegObject;
        case DS_OBJECT_PNG: return new (std::nothrow) CDsPngObject;
        default: return nullptr;
    }
}

CDsIDObject* CDsIDObject::CreateObject(CEMArchive& aArchive) {
    if (aArchive.GetRemainSize() < sizeof(unsigned)) return nullptr;
    int position = aArchive.Tell();
    unsigned kind = 0;
    aArchive >> kind;
    // Goes back because SerializeFromArchive reads the kind again as the first header word;
    // without this it would take the reserved word for the kind.
    aArchive.Seek(CEMArchive::ILSeekBegin, position);
    RT_INFO_TRACE("CDsIDObject* CDsIDObject::CreateObject(CDsArchive& ar):dwObjType:" << kind);
    switch (kind) {
        case DS_OBJECT_EMF: return new (std::nothrow) CDsEmfObject;
        case DS_OBJECT_DIB: return new (std::nothrow) CDsDibObject;
        case DS_OBJECT_JPEG: return new (std::nothrow) CDsJpegObject;
        case DS_OBJECT_PNG: return new (std::nothrow) CDsPngObject;
        default: return nullptr;
    }
}

int CDsIDObject::SerializeToArchive(CEMArchive& aArchive) {
    aArchive << m_dwKind << m_dwReserved << m_dwObjID;
    return 1;
}

int CDsIDObject::SerializeFromArchive(CEMArchive& aArchive) {
    if (aArchive.GetRemainSize() < HEADER_SIZE) return 0;
    // Replaces the id drawn at construction with the one in the message, and the kind too, so the
    // kind fits the class only if the object was made for that same message.
    aArchive >> m_dwKind >> m_dwReserved >> m_dwObjID;
    return 1;
}

CDsBlock* CDsIDObject::GetDataBlock(int& aKind) {
    aKind = 0;
    return nullptr;
}

CDsBlockObject::~CDsBlockObject() { DropBlock(); }

void CDsBlockObject::DropBlock() {
    delete m_pBlock;
    m_pBlock = nullptr;
}

int CDsBlockObject::SerializeToArchive(CEMArchive& aArchive) {
    CDsIDObject::SerializeToArchive(aArchive);
    // Without a block only the 12 header bytes go out, and the reader below refuses such an
    // object.
    if (m_pBlock) m_pBlock->SerializeToArchive(aArchive);
    return 1;
}

int CDsBlockObject::SerializeFromArchive(CEMArchive& aArchive) {
    // The order matters: a cut header returns with the old block still in place, while any failure
    // after DropBlock leaves the object with no block.
    if (!CDsIDObject::SerializeFromArchive(aArchive)) return 0;
    DropBlock();
    CDsBlock* block = new (std::nothrow) CDsBlock;
    if (!block) return 0;
    block->SerializeFromArchive(aArchive);
    // Tests the buffer and not the result of the read, since a block of size 0 reads as success
    // but brings no bytes.
    if (!block->GetData()) {
        delete block;
        return 0;
    }
    m_pBlock = block;
    return 1;
}

int CDsBlockObject::TakeBytes(unsigned char const* aBytes, unsigned aLength) {
    // The old block goes first, so aBytes must not point into it. If an allocation below fails,
    // the object is left with no block.
    DropBlock();
    CDsBlock* block = new (std::nothrow) CDsBlock;
    if (!block) return DS_BITS_NO_BLOCK;
    if (block->Alloc(aLength) != 0) {
        delete block;
        return DS_BITS_NO_DATA;
    }
    block->Write(0, aBytes, aLength);
    m_pBlock = block;
    return DS_BITS_OK;
}

int CDsBlockObject::GiveBytes(unsigned char*& aBytes, unsigned& aLength) const {
    if (!m_pBlock || !m_pBlock->GetData()) return DS_BITS_NONE;
    unsigned size = m_pBlock->GetDataSize();
    // Even a length of 0 yields a real array, so on success the caller has something to delete[].
    // On failure both output arguments are left as they were.
    unsigned char* bytes = new (std::nothrow) unsigned char[size ? size : 1];
    if (!bytes) return DS_BITS_NO_BLOCK;
    m_pBlock->Read(0, bytes, size);
    aBytes = bytes;
    aLength = size;
    return DS_BITS_OK;
}

CDsBlock* CDsDibObject::GetDataBlock(int& aKind) {
    // The JPEG and PNG classes inherit this, so they report 1 as well; the returned block is null
    // until bytes have been set or read.
    aKind = 1;
    return Block();
}

int CDsJpegObject::SetJpegBits(unsigned char const* aBytes, unsigned aLength) {
    // Refused before TakeBytes is reached, so a bad call keeps the block already held.
    if (!aBytes || aLength == 0) return DS_BITS_NONE;
    return TakeBytes(aBytes, aLength);
}

int CDsPngObject::SetPngBits(unsigned char const* aBytes, unsigned aLength) {
    if (!aBytes || aLength == 0) return DS_BITS_NONE;
    return TakeBytes(aBytes, aLength);
}

// For 100 bytes and 40 alternative bytes the block holds the words 100 and 40 and then the 40
// bytes, 48 in all; without alternative bytes it holds 100, 0 and the 100 bytes, 108 in all. The
// main bytes must be given even when the alternative ones are stored.
int CDsEmfObject::SetEmfBits(unsigned char const* aBytes, unsigned aLength, unsigned char const* aAltBytes,
                             unsigned aAltLength) {
    if (!aBytes || aLength == 0) return DS_BITS_NONE;
    // A null pointer cancels its length, so the branch below falls back to the main bytes and does
    // not read from null.
    if (!aAltBytes) aAltLength = 0;
    CEMMemArchive data(kBitsGrowStep);
    data << aLength << aAltLength;
    if (aAltLength) {
        data.Write(aAltBytes, aAltLength);
    } else {
        data.Write(aBytes, aLength);
    }
    return TakeBytes(data.GetBuffer(), data.GetArchiveSize());
}

int CDsWmfObject::SetWmfBits(unsigned char const* aBytes, unsigned aLength) {
    if (!aBytes || aLength == 0) return DS_BITS_NONE;
    CEMMemArchive data(kBitsGrowStep);
    data << aLength;
    data.Write(aBytes, aLength);
    int result = TakeBytes(data.GetBuffer(), data.GetArchiveSize());
    // The size includes the length word: 10 bytes give 14. The smallest success is therefore 5,
    // which keeps it apart from the error codes 1 to 3.
    return result == DS_BITS_OK ? static_cast<int>(Block()->GetSize()) : result;
}
