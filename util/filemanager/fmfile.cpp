/*
 * Keeps a table of a file's blocks, indexed by block ID minus the first ID, and saves it as a
 * description from which complete blocks can be restored. A file made from a description starts
 * with empty slots that GetBlock fills and extends; one made by name needs LoadFileInfo to size
 * the table, then LoadBlokInfo to fill it. Table changes set FILE_INFO_CHANGED, which FreeMemory
 * or Destory answers with SaveFileInfo. The table holds a reference on its blocks and they hold
 * one on the file, so the table must be emptied before the file can be destroyed.
 */
#include "fmfile.h"

#include <algorithm>
#include <new>

#include "RtByteStream.h"
#include "RtDebug.h"
#include "RtFunctor.h"
#include "RtTimeValue.h"
#include "filemanager.h"
#include "fmblock.h"

// The difference of the two counts is the number of CFMFile objects alive. Relaxed ordering is
// enough because no other data depends on them.
std::atomic<unsigned> CFMFile::s_file_createcount{0};
std::atomic<unsigned> CFMFile::s_file_destoycount{0};

namespace {

// Bytes of a recorded slot: block ID, total length, 8-byte position.
unsigned const kSlotBytes = 16;
// The file section: the record and the creation time, with room to spare.
unsigned const kFileSectionExtra = 42;
unsigned const kSecondsPerDay = 86400;

// The cast is unchecked, so the table may hold only CFMBlock objects; an empty slot's null stays
// null.
CFMBlock* AsBlock(IFMBlock* aBlock) {
    return static_cast<CFMBlock*>(aBlock);
}

}  // namespace

CFMFile::CFMFile(tagFileInfo const& aInfo)
    : m_fileInfo(aInfo),
      m_createTime(static_cast<unsigned>(CRtTimeValue::GetTimeOfDay().GetSec())),
      m_position(0),
      m_fileFlags(0),
      m_attachCount(0) {
    RT_INFO_TRACE_THIS("CFMFile::CFMFile, fileID=" << FMFileIDToString(m_fileInfo.fileID) << ",flag="
                                                   << m_fileInfo.flag << ",blockbeg=" << m_fileInfo.blockBeg
                                                   << ",num=" << m_fileInfo.num);
    // A count of 0 or 8193 becomes 64, while 8192 is kept. Setting num before the resize keeps it
    // equal to the table size; GetBlock extends both later if a higher block is requested.
    if (m_fileInfo.num == 0 || m_fileInfo.num > kMaxGivenSlots) m_fileInfo.num = kDefaultSlots;
    m_blocks.resize(m_fileInfo.num, nullptr);
    MakeDiskFiles(FMFileIDToString(m_fileInfo.fileID));
    s_file_createcount.fetch_add(1, std::memory_order_relaxed);
}

// Leaves the table empty and the creation time 0 until LoadFileInfo supplies them. The name is
// kept so that loading can refuse a description whose file ID differs.
CFMFile::CFMFile(CRtString const& aName)
    : m_createTime(0), m_position(0), m_fileFlags(0), m_attachCount(0), m_loadName(aName) {
    RT_INFO_TRACE_THIS("CFMFile::CFMFile, fileName=" << aName);
    MakeDiskFiles(aName);
    s_file_createcount.fetch_add(1, std::memory_order_relaxed);
}

CFMFile::~CFMFile() {
    s_file_destoycount.fetch_add(1, std::memory_order_relaxed);
    RT_INFO_TRACE_THIS("CFMFile::~CFMFile, fileID=" << FMFileIDToString(m_fileInfo.fileID)
                                                    << ", fileFlag=" << m_fileFlags);
}

void CFMFile::MakeDiskFiles(CRtString const& aName) {
    CRtString base = CFileManager::Instance()->GetCacheDir() + aName;
    m_diskFile = new CDiskFile(base + ".sdd");
    m_infoFile = new CInfoFile(base + ".sdi");
}

// Tests the limits in turn and reports just the first one broken. GetBlock ignores the result.
bool CFMFile::CheckStatus() const {
    if (!(m_blocks.size() < cmax_check_blocks)) {
        RT_ASSERTE_TEXT(false, "m_blocks.size() < cmax_check_blocks");
    } else if (!m_diskFile.Get()) {
        RT_ASSERTE_TEXT(false, "m_diskFile.Get()");
    } else if (!(m_position < cmax_filea_data_len)) {
        RT_ASSERTE_TEXT(false, "m_position < cmax_filea_data_len");
    } else {
        return true;
    }
    return false;
}

bool CFMFile::IsBlockidOK(unsigned aBlockID) const {
    // The lower bound must be tested first, because the unsigned subtraction wraps for smaller
    // IDs. With blockBeg 10 and 64 slots, IDs 10 to 73 pass.
    return aBlockID >= m_fileInfo.blockBeg && aBlockID - m_fileInfo.blockBeg < m_blocks.size();
}

// On success the caller receives a reference of its own and must release it. Without aCreate, an
// ID outside the table is reported as not found, just like an empty slot.
int CFMFile::GetBlock(IFMBlock*& aBlock, unsigned aBlockID, int aCreate) {
    // Wraps to a huge value when the ID lies below blockBeg, so k is used as an index only after a
    // range check.
    unsigned k = aBlockID - m_fileInfo.blockBeg;
    if (IsBlockidOK(aBlockID) && m_blocks[k]) {
        aBlock = m_blocks[k];
        aBlock->AddReference();
        return RT_OK;
    }
    if (!aCreate) return RT_ERROR_NOT_FOUND;
    RT_ASSERTE_RETURN_TEXT(aBlockID >= m_fileInfo.blockBeg, "blockID>=m_fileInfo.blockBeg", RT_ERROR_INVALID_ARG);
    if (k >= cmax_check_blocks) {
        // Block IDs come from peers: an unbounded index would ask for up to 2^32 slots.
        RT_WARNING_TRACE_THIS("CFMFile::GetBlock, block beyond the table bound. fileID="
                              << FMFileIDToString(m_fileInfo.fileID) << ",blockID=" << aBlockID);
        return RT_ERROR_INVALID_ARG;
    }
    if (k >= m_blocks.size()) {
        // Grows by at least 64 slots so that rising block IDs don't resize the table each time,
        // and leaves 7 spare slots after a far jump. From 64 slots, k = 64 gives max(72, 128) =
        // 128 and k = 200 gives max(208, 128) = 208.
        m_fileInfo.num = std::max<unsigned>(k + 8, static_cast<unsigned>(m_blocks.size()) + kDefaultSlots);
        m_blocks.resize(m_fileInfo.num, nullptr);
        if (m_fileInfo.num > kHugeSlots)
            RT_WARNING_TRACE_THIS("CFMFile::GetBlock, huge file. fileID=" << FMFileIDToString(m_fileInfo.fileID));
    }
    CheckStatus();
    IFMBlock* fmBlock = CFileManager::Instance()->CreateBlock(*this, aBlockID);
    RT_ASSERTE_RETURN(fmBlock, RT_ERROR_OUT_OF_MEMORY);
    // This reference belongs to the table; the second one below belongs to the caller. With only
    // one, the caller's release could destroy a block that the table still lists.
    fmBlock->AddReference();
    m_blocks[k] = fmBlock;
    MarkInfoChanged();
    fmBlock->AddReference();
    aBlock = fmBlock;
    return RT_OK;
}

// Hands the table's reference to the caller, which is why nothing is released here. An empty slot
// still returns RT_OK, with aBlock null, so the caller must test the pointer.
int CFMFile::RemoveBlock(unsigned aBlockID, IFMBlock*& aBlock) {
    RT_ASSERTE_RETURN_TEXT(IsBlockidOK(aBlockID), "IsBlockidOK(blockID)", RT_ERROR_INVALID_ARG);
    RT_INFO_TRACE_THIS("CFMFile::RemoveBlock, fileID=" << FMFileIDToString(m_fileInfo.fileID)
                                                       << ",blockID=" << aBlockID);
    IFMBlock*& slot = m_blocks[aBlockID - m_fileInfo.blockBeg];
    aBlock = slot;
    if (slot) {
        slot = nullptr;
        MarkInfoChanged();
    }
    return RT_OK;
}

// Visits every filled slot, since the file keeps no record of which blocks a node asked for. With
// aAlsoOwner the node is also withdrawn as an owner of each block.
int CFMFile::CancelRetrieve(ISDUser* aUser, int aAlsoOwner) {
    RT_INFO_TRACE_THIS("CFMFile::CancelRetrieve, fileID=" << FMFileIDToString(m_fileInfo.fileID) << ",node="
                                                          << (aUser ? aUser->GetNodeID() : COrvoSID()));
    for (IFMBlock* block : m_blocks) {
        if (!block) continue;
        block->CancelRetrieve(aUser);
        if (aAlsoOwner) block->SetOwner(aUser, 0);
    }
    return RT_OK;
}

int CFMFile::UpdateFileInfo(tagFileInfo const& aInfo) {
    RT_INFO_TRACE_THIS("CFMFile::UpdateFileInfo, fileName=" << aInfo.fileName << ",fileFlag=" << aInfo.flag);
    // Only the name and flags are taken over. The first block ID and slot count stay, because the
    // existing table is indexed by them.
    RT_ASSERTE_RETURN_TEXT(m_fileInfo.fileID == aInfo.fileID, "m_fileInfo.fileID == fileInfo.fileID", RT_ERROR_INVALID_ARG);
    m_fileInfo.fileName = aInfo.fileName;
    m_fileInfo.flag = aInfo.flag;
    return RT_OK;
}

// Hands out places end to end: from 0, lengths 1000 and 500 get places 0 and 1000 and leave the
// running length at 1500. A place is consumed by the call itself, so call it once per block.
int CFMFile::GetPosInFile(long long& aPosition, unsigned aLength) {
    aPosition = m_position;
    m_position += aLength;
    return RT_OK;
}

void CFMFile::FreeMemory() {
    // The flag is cleared and then rebuilt from the blocks' answers, where true means that a block
    // still holds memory. While one does, the flag stays set and OnTimeIdle tries again.
    m_fileFlags &= ~FILE_HOLDS_MEMORY;
    bool held = false;
    for (IFMBlock* block : m_blocks)
        if (block && block->FreeMemory()) held = true;
    if (held) m_fileFlags |= FILE_HOLDS_MEMORY;
    // Waiting until no memory is held spares a rewrite of the description for every block that
    // completes. Temporary files are left out because Destory deletes their files.
    if (!held && !IsTemporary() && (m_fileFlags & FILE_INFO_CHANGED)) SaveFileInfo();
}

void CFMFile::OnTimeIdle() {
    if (m_fileFlags & FILE_HOLDS_MEMORY) FreeMemory();
}

void CFMFile::Destory(int aSync) {
    RT_INFO_TRACE_THIS("CFMFile::Destory, begin isSync=" << aSync << ", InfoFlag=" << m_fileInfo.flag
                                                         << ", FileFlag=" << m_fileFlags
                                                         << ", blocks=" << m_blocks.size());
    if (IsTemporary()) {
        // The bound wrapper keeps a reference on this file, so it outlives the queued deletion
        // even if the caller releases it first.
        CFileManager::Instance()->Switch2ReadwrThread(
            Bind::bind(CRtBindAutoPtrWrapper<CFMFile>(this), &CFMFile::ClerDiskFile_m), aSync);
    } else if (m_fileFlags & FILE_INFO_CHANGED) {
        SaveFileInfo(aSync);
    }
    // Must come after SaveFileInfo, which encodes the table before it returns; with the order
    // reversed, the saved description would list no blocks.
    DropBlocks();
    RT_INFO_TRACE_THIS("CFMFile::Destory, end ");
}

void CFMFile::DropBlocks() {
    std::vector<IFMBlock*> blocks;
    // The table is emptied before any release, so code reached from a block's destruction finds no
    // pointer to a block already released.
    blocks.swap(m_blocks);
    for (IFMBlock* block : blocks) {
        if (!block) continue;
        // The ID and address are copied first because the block may no longer exist after
        // ReleaseReference. A nonzero count afterwards means that someone else still holds the
        // block, which is logged but not forced.
        unsigned id = block->GetBlockID();
        void const* pt = block;
        RT_INFO_TRACE_THIS("CFMFile::Destory, block=" << id << ", pt=" << pt);
        unsigned left = block->ReleaseReference();
        if (left) RT_WARNING_TRACE_THIS("CFMFile::Destory, block=" << id << ", pt=" << pt << ", ref=" << left);
    }
}

int CFMFile::ClerDiskFile_m() {
    RT_INFO_TRACE_THIS("CFMFile::ClerDiskFile_m, fileID=" << FMFileIDToString(m_fileInfo.fileID));
    // The description goes first, so an interruption between the two steps can't leave a
    // description without its data. The result reflects the data file alone.
    m_infoFile->RemoveMee();
    return m_diskFile->RemoveMee();
}

int CFMFile::EncodeFileSection(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    // LoadFileInfo reads these two values in the same order, so both places must change together.
    stream << m_fileInfo << m_createTime;
    return stream.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

// Writes a 2-byte slot count, then 16 bytes for a saved block or a lone 4-byte zero for any other
// slot. Three slots with the middle one empty take 2 + 16 + 4 + 16 = 38 bytes. The position in the
// table isn't stored, so skipped slots must still write their zero.
int CFMFile::EncodeBlockSection(CRtMessageBlock& aBlock) const {
    CRtByteStreamIntel stream(aBlock);
    // The narrowing loses nothing because SaveFileInfo refuses tables above kMaxSavedSlots.
    stream << static_cast<unsigned short>(m_blocks.size());
    for (IFMBlock* block : m_blocks) {
        CFMBlock* cached = AsBlock(block);
        // Only complete blocks are restorable; ID 0 would read back as an empty slot.
        if (!cached || !cached->IsComplete() || cached->GetBlockID() == 0) {
            stream << 0u;
            continue;
        }
        unsigned long long place = static_cast<unsigned long long>(cached->GetPosInFile());
        stream << cached->GetBlockID() << cached->GetBlockLen() << static_cast<unsigned>(place & 0xFFFFFFFFu)
               << static_cast<unsigned>(place >> 32);
    }
    return stream.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

int CFMFile::SaveFileInfo(int aSync) {
    // Each refusal below returns before the flag is cleared, so a later call tries again.
    if (!(m_fileFlags & FILE_INFO_CHANGED)) return 1;
    if (!m_infoFile.Get()) return 0;
    RT_INFO_TRACE_THIS("CFMFile::SaveFileInfo, fileID=" << FMFileIDToString(m_fileInfo.fileID) << ",flag="
                                                        << m_fileInfo.flag << ",blockbeg=" << m_fileInfo.blockBeg
                                                        << ",num=" << m_fileInfo.num);
    if (m_blocks.size() > kMaxSavedSlots) {
        RT_WARNING_TRACE_THIS("CFMFile::SaveFileInfo, too many slots to describe, slots=" << m_blocks.size());
        return 0;
    }
    CRtMessageBlock fileSection(static_cast<unsigned>(m_fileInfo.fileName.size()) + kFileSectionExtra);
    if (RT_FAILED(EncodeFileSection(fileSection))) {
        RT_ERROR_TRACE_THIS("CFMFile::SaveFileInfo, Encode file info error, ret=" << RT_ERROR_FAILURE);
        return 0;
    }
    // Room for the worst case, every slot filled: 64 slots need 64 * 16 + 2 = 1026 bytes.
    unsigned capacity = static_cast<unsigned>(m_blocks.size()) * kSlotBytes + 2;
    CRtMessageBlock blockSection(capacity);
    if (RT_FAILED(EncodeBlockSection(blockSection))) {
        RT_ERROR_TRACE_THIS("CFMFile::SaveFileInfo, Encode block info error!" << " maxblockInfoLen=" << capacity);
        return 0;
    }
    // Cleared before the write is handed over, so a change made while it is pending sets the flag
    // again and leads to another save.
    m_fileFlags &= ~FILE_INFO_CHANGED;
    CFileManager::Instance()->Switch2CallerThread(
        Bind::bind(CRtBindAutoPtrWrapper<CFMFile>(this), &CFMFile::SaveFileInfo_m,
                   CRtBindMessageBlockWrapper(&fileSection), CRtBindMessageBlockWrapper(&blockSection)),
        aSync);
    return 1;
}

// Writes the file section first and skips the block section if that fails. Both arrive already
// encoded, so this step never reads the block table.
void CFMFile::SaveFileInfo_m(CRtMessageBlock* aFileSection, CRtMessageBlock* aBlockSection) {
    CRtString file = aFileSection->FlattenChained();
    int ret = m_infoFile->WriteFileInfo(reinterpret_cast<unsigned char const*>(file.data()),
                                        static_cast<unsigned>(file.size()));
    if (RT_FAILED(ret)) {
        RT_ERROR_TRACE_THIS("CFMFile::SaveFileInfo_m, WriteFileInfo error, ret=" << ret);
        return;
    }
    CRtString blocks = aBlockSection->FlattenChained();
    ret = m_infoFile->WriteBlockInfo(reinterpret_cast<unsigned char const*>(blocks.data()),
                                     static_cast<unsigned>(blocks.size()));
    if (RT_FAILED(ret)) RT_ERROR_TRACE_THIS("CFMFile::SaveFileInfo_m, WriteBlockInfo error, ret=" << ret);
}

// Decodes into local variables and commits them only after all checks, so a failure leaves the
// file as it was. Call it while the table holds no blocks, since assigning the new table releases
// none.
bool CFMFile::LoadFileInfo() {
    unsigned char buffer[kMaxFileSectionLen];
    unsigned length = sizeof(buffer);
    int ret = m_infoFile->ReaddFileInfo(buffer, length);
    if (RT_FAILED(ret)) {
        RT_ERROR_TRACE_THIS("CFMFile::LoadFileInfo, ReaddFileInfo error, ret=" << ret);
        return false;
    }
    CRtMessageBlock section(length, reinterpret_cast<char const*>(buffer), 0, length);
    CRtByteStreamIntel stream(section);
    tagFileInfo info;
    unsigned createTime = 0;
    stream >> info >> createTime;
    if (!stream.IsGood()) {
        RT_ERROR_TRACE_THIS("CFMFile::LoadFileInfo, Decode file info error, ret=" << RT_ERROR_FAILURE);
        return false;
    }
    // A description of another file, or a table no file of ours can have, is refused like a foreign file.
    if ((!m_loadName.empty() && FMFileIDToString(info.fileID) != m_loadName) || info.num > cmax_check_blocks) {
        RT_ERROR_TRACE_THIS("CFMFile::LoadFileInfo, not the description of this file, fileID="
                            << FMFileIDToString(info.fileID) << ",name=" << m_loadName << ",num=" << info.num);
        return false;
    }
    m_fileInfo = info;
    m_createTime = createTime;
    RT_INFO_TRACE_THIS("CFMFile::LoadFileInfo, fileID=" << FMFileIDToString(m_fileInfo.fileID) << ",flag="
                                                        << m_fileInfo.flag << ",blockbeg=" << m_fileInfo.blockBeg
                                                        << ",num=" << m_fileInfo.num);
    m_blocks.assign(m_fileInfo.num, nullptr);
    return true;
}

// Needs a successful LoadFileInfo first, because each slot is checked against the first block ID
// and table size set there.
bool CFMFile::LoadBlokInfo() {
    unsigned length = 0;
    // A call with a null buffer asks only for the length, which is bounded before it decides the
    // size of an allocation.
    int ret = m_infoFile->ReaddBlockInfo(nullptr, length);
    if (RT_FAILED(ret) || length > kMaxBlockSectionLen || length == 0) {
        RT_ERROR_TRACE_THIS("CFMFile::LoadBlokInfo, ReaddBlockInfo first error, ret=" << ret << ",length=" << length);
        return false;
    }
    std::vector<unsigned char> buffer(length);
    ret = m_infoFile->ReaddBlockInfo(buffer.data(), length);
    if (RT_FAILED(ret)) {
        RT_ERROR_TRACE_THIS("CFMFile::LoadBlokInfo, ReaddBlockInfo second error, ret=" << ret);
        return false;
    }
    RT_INFO_TRACE_THIS("CFMFile::LoadBlokInfo, ReaddBlockInfo result: length=" << length);
    CRtMessageBlock section(length, reinterpret_cast<char const*>(buffer.data()), 0, length);
    return DecodeBlockSection(section);
}

bool CFMFile::DecodeBlockSection(CRtMessageBlock& aSection) {
    CRtByteStreamIntel stream(aSection);
    unsigned short slots = 0;
    stream >> slots;
    long long furthest = 0;
    for (unsigned k = 0; k < slots && stream.IsGood(); ++k) {
        unsigned blockID = 0, blockLen = 0, low = 0, high = 0;
        stream >> blockID;
        // An empty slot is the zero ID alone; reading a length and place after it would shift all
        // later slots.
        if (stream.IsGood() && blockID == 0) continue;
        stream >> blockLen >> low >> high;
        long long posInFile = static_cast<long long>((static_cast<unsigned long long>(high) << 32) | low);
        // A block must sit in the slot its ID implies: with blockBeg 10, slot 2 accepts only ID
        // 12. The sum is made in 64 bits so that it can't wrap round to a matching ID.
        bool fits = k < m_blocks.size() && static_cast<unsigned long long>(m_fileInfo.blockBeg) + k == blockID &&
                    blockLen <= CFMBlock::cmax_block_data_len && posInFile >= 0 &&
                    posInFile + blockLen <= cmax_filea_data_len;
        if (!stream.IsGood() || !fits) {
            RT_ERROR_TRACE_THIS("CFMFile::LoadBlokInfo, decode block error, blockID="
                                << blockID << ",blockLen=" << blockLen << ",posInFile=" << posInFile);
            return false;
        }
        CFMBlock* block = CFileManager::Instance()->CreateBlock(*this, blockID);
        if (!block) return false;
        // The table's reference, as in GetBlock. If a later slot is refused, the blocks restored
        // so far stay in the table and m_position is unchanged.
        block->AddReference();
        block->Restore(blockLen, posInFile);
        m_blocks[k] = block;
        // Takes the largest end, since slot order needn't follow file order: 500 bytes at 3000 and
        // 1000 bytes at 0 give 3500. Gaps between blocks are not reused.
        furthest = std::max(furthest, posInFile + static_cast<long long>(blockLen));
    }
    // Reached with a bad stream when the slot count itself could not be read, as the loop then
    // never runs.
    if (!stream.IsGood()) {
        RT_ERROR_TRACE_THIS("CFMFile::LoadBlokInfo, decode block error, no slot count");
        return false;
    }
    // New places go after every restored block.
    m_position = furthest;
    return true;
}

// Reads only the file section, as the decision needs just the flags and creation time. An
// unreadable or foreign description means deletion, and the temporary flag wins over the permanent
// one.
bool CFMFile::IsHouseKeeping(unsigned aClearDays, unsigned aNow) {
    CRtString id = m_loadName;
    if (!LoadFileInfo()) {
        RT_INFO_TRACE("CFileManager::IsHouseKeeping. load file error. clear file=" << id);
        return true;
    }
    if (m_fileInfo.flag & tagFileInfo::FILE_FLAG_TEMPORARY) {
        RT_INFO_TRACE("CFileManager::IsHouseKeeping. is temporary file. clear file=" << id);
        return true;
    }
    if (m_fileInfo.flag & tagFileInfo::FILE_FLAG_PERMANENT) {
        RT_INFO_TRACE("CFileManager::IsHouseKeeping. is permanent file. no clear file=" << id);
        return false;
    }
    // Signed 64-bit arithmetic makes a creation time later than aNow a negative age, which keeps
    // the file. Part days are dropped: with aClearDays 7, a file aged 7 days 23 hours counts as 7
    // and stays, and at 8 full days it goes.
    long long day = (static_cast<long long>(aNow) - static_cast<long long>(m_createTime)) / kSecondsPerDay;
    RT_INFO_TRACE("CFileManager::IsHouseKeeping. aDay=" << day);
    return static_cast<long long>(aClearDays) < day;
}
