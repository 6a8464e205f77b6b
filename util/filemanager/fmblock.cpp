/*
 * Holds one block of a file: writes fill it in order, the finished bytes go to the disk thread,
 * and reads bring them back once the memory has been dropped. WriteData leads to Complete, which
 * posts WriteToFile; that moves the status on to STATUS_WRITTEN, the one state in which FreeMemory
 * gives up the buffer. A later ReadData runs ReadFromFile on the disk thread, and the result
 * returns to the waiting caller or through OnDataReady on the caller thread. The disk-side methods
 * work on bound copies of length, position and data, while the atomic status is what both threads
 * touch. The client and server variants add which users own the block and whether a request is
 * sent, redirected, refused or made to wait.
 */
#include "fmblock.h"

#include <algorithm>
#include <new>

#include "RtDebug.h"
#include "RtFunctor.h"
#include "RtTimeValue.h"
#include "filemanager.h"
#include "fmfile.h"

// Totals over all blocks: objects made and destroyed, and milliseconds spent in the owner calls.
// They carry no other data between threads, so relaxed additions are enough.
std::atomic<unsigned> CFMBlock::s_block_createcount{0};
std::atomic<unsigned> CFMBlock::s_block_destoycount{0};
std::atomic<unsigned> CFMBlock::s_timeSetOwner{0};
std::atomic<unsigned> CFMBlock::s_timeGetoneOwner{0};
std::atomic<unsigned> CFMBlock::s_timeGetp2pOwner{0};

namespace {

CFileManager* Manager() {
    return CFileManager::Instance();
}

void Count(std::atomic<unsigned>& aCounter) {
    aCounter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// ---- owners

void SDOwnersType::AddItem(ISDUser* aUser) {
    // Each entry holds one reference. Duplicates are not filtered here, so a user added twice
    // needs two DelItem calls to leave the list.
    aUser->AddReference();
    m_users.push_back(aUser);
}

bool SDOwnersType::DelItem(ISDUser* aUser) {
    auto it = std::find(m_users.begin(), m_users.end(), aUser);
    if (it == m_users.end()) return false;
    // The entry goes before the reference is released, because that release may be the last one
    // and destroy the user.
    m_users.erase(it);
    aUser->ReleaseReference();
    return true;
}

bool SDOwnersType::Contains(ISDUser* aUser) const {
    return std::find(m_users.begin(), m_users.end(), aUser) != m_users.end();
}

ISDUser* SDOwnersType::RandomAt(size_t aPos) const {
    // An empty list fails this test for every position and gives null. The pointer returned below
    // carries no reference of its own.
    RT_ASSERTE_RETURN_TEXT(aPos < size(), "pos < size()", nullptr);
    return m_users[aPos];
}

unsigned SDOwnersType::RandomP2PaddrAt(size_t aStart, unsigned aWanted, SDDataAddressItem* aItems) const {
    // Caps the request at the list size, while the loop makes at most one full turn, so no entry
    // is used twice. With 5 users, start 3 and 2 wanted, it visits 3, 4, 0, 1, 2 and stops at the
    // second P2P user. The array must have room for aWanted items.
    unsigned wanted = static_cast<unsigned>(std::min<size_t>(aWanted, m_users.size()));
    unsigned taken = 0;
    for (size_t step = 0; step < m_users.size() && taken < wanted; ++step) {
        ISDUser* user = m_users[(aStart + step) % m_users.size()];
        if (!user->IsSupportP2P()) continue;
        SDDataAddressItem& item = aItems[taken++];
        item.address = user->GetAddress();
        item.authorized = static_cast<unsigned>(user->IsAuthorized());
        item.nodeID = user->GetNodeID();
    }
    return taken;
}

void SDOwnersType::Clear() {
    // The list is emptied before any reference is released, so code run by a release finds no
    // half-cleared entries.
    std::vector<ISDUser*> users;
    users.swap(m_users);
    for (ISDUser* user : users) user->ReleaseReference();
}

// ---- block

CFMBlock::CFMBlock(CFMFile& aFile, unsigned aBlockID)
    : m_file(&aFile),
      m_blockID(aBlockID),
      m_totalLen(0),
      m_position(0),
      m_data(nullptr),
      m_lastActivity(GetTickCountEx()),
      m_posInFile(0),
      m_status(STATUS_NEW),
      m_p2pOwners(0) {
    RT_INFO_TRACE_THIS("CFMBlock::CFMBlock, blockID=" << m_blockID << ",file=" << (void const*)&aFile);
    Count(s_block_createcount);
}

CFMBlock::~CFMBlock() {
    Count(s_block_destoycount);
    RT_INFO_TRACE_THIS("CFMBlock::~CFMBlock, blockID=" << m_blockID << ",readsinks=" << m_readsinks.size()
                                                       << ",retrieves=" << m_retrieves.size()
                                                       << ",pubOwners=" << m_pubOwners.size());
    // Sinks still waiting are dropped without a call. The public owners need the explicit Clear,
    // since the list stores plain pointers with a reference taken by hand.
    m_readsinks.clear();
    m_retrieves.clear();
    m_pubOwners.Clear();
    ReleaseMemory();
    RT_INFO_TRACE("CFMBlock::~CFMBlock, out blockID=" << m_blockID);
}

IFMFile* CFMBlock::GetIFMFile() {
    return m_file.Get();
}

GUID const& CFMBlock::GetFileHandle() const {
    return m_file->GetFileInfo().fileID;
}

bool CFMBlock::CheckStatus() const {
    // Tests run in order and only the first broken rule is reported. The methods here call this
    // for its assertions and carry on whatever it returns, so it does not replace their own
    // argument checks.
    if (!(m_retrieves.size() < cmax_check_owners)) {
        RT_ASSERTE_TEXT(false, "m_retrieves.size() < cmax_check_owners");
    } else if (!(m_readsinks.size() < cmax_check_owners)) {
        RT_ASSERTE_TEXT(false, "m_readsinks.size() < cmax_check_owners");
    } else if (!m_file.Get()) {
        RT_ASSERTE_TEXT(false, "m_file.Get()");
    } else if (!(m_totalLen <= cmax_block_data_len)) {
        RT_ASSERTE_TEXT(false, "m_totalLen <= cmax_block_data_len");
    } else if (!(m_position <= m_totalLen)) {
        RT_ASSERTE_TEXT(false, "m_position <= m_totalLen");
    } else if (!(m_posInFile < cmax_filea_data_len)) {
        RT_ASSERTE_TEXT(false, "m_posInFile < cmax_filea_data_len");
    } else {
        return true;
    }
    return false;
}

int CFMBlock::TakeMemory() {
    // A buffer already in place is kept and counts as success, so its bytes are not added to the
    // manager's total twice.
    RT_ASSERTE_RETURN(!m_data, RT_OK);
    CRtMessageBlock* data = new (std::nothrow) CRtMessageBlock(m_totalLen);
    // The object can exist without its full buffer, so the space is compared with the length as
    // well. Nothing has been counted yet, so a failure needs only the delete.
    if (!data || data->GetTopLevelSpace() != m_totalLen) {
        delete data;
        return RT_ERROR_OUT_OF_MEMORY;
    }
    m_data = data;
    Manager()->AddMemory(m_totalLen);
    m_file->SetHoldsMemory();
    return RT_OK;
}

void CFMBlock::ReleaseMemory() {
    // Without data this does nothing, so repeated calls subtract the bytes once. m_totalLen must
    // still be the length that was added when the data came in.
    if (!m_data) return;
    delete m_data;
    m_data = nullptr;
    Manager()->SubMemory(m_totalLen);
}

void CFMBlock::InstallData(CRtMessageBlock* aData) {
    // Takes ownership of aData. The caller must have checked that m_data is null and that the
    // chain is m_totalLen bytes long; otherwise a buffer would leak or the memory count would
    // drift.
    m_data = aData;
    Manager()->AddMemory(m_totalLen);
    m_file->SetHoldsMemory();
}

bool CFMBlock::FitsBlock(unsigned aTotalLen, unsigned aDataPos, unsigned aLength, bool aRestart) const {
    // A restart takes the length it is given; otherwise the first write's length stays.
    unsigned long long total = (aRestart || m_totalLen == 0) ? aTotalLen : m_totalLen;
    // The position is compared first so that the subtraction cannot wrap. For a total of 1000 and
    // position 600, a length of 400 fits and 500 does not; adding position and length in 32 bits
    // could overflow and let a huge length through.
    return total <= cmax_block_data_len && aDataPos <= total && aLength <= total - aDataPos;
}

void CFMBlock::Restart(unsigned aTotalLen) {
    RT_WARNING_TRACE_THIS("CFMBlock::WriteData, rewrite data! m_position=" << m_position << ",m_totalLen="
                                                                           << m_totalLen << ",blockLen=" << aTotalLen
                                                                           << ",dataPos=" << 0u);
    // Must come before the length is cleared, because the release subtracts m_totalLen from the
    // memory count.
    ReleaseMemory();
    m_position = 0;
    // The same length keeps its place in the file, so the new bytes overwrite the old ones.
    // Another length clears both fields: WriteData then takes the new length and Complete asks the
    // file for a new position.
    if (aTotalLen != m_totalLen) {
        m_totalLen = 0;
        m_posInFile = 0;
    }
}

void CFMBlock::Complete() {
    // Set before the write is posted, since WriteToFile only moves STATUS_COMPLETE on to
    // STATUS_WRITTEN.
    m_status = STATUS_COMPLETE;
    // Zero stands for no position assigned yet. A rewrite of the same length arrives with its old
    // position and skips this.
    if (m_posInFile == 0) {
        m_file->GetPosInFile(m_posInFile, m_totalLen);
        m_file->MarkInfoChanged();
    }
    // The queued write gets its own message block, and position and length are bound by value, so
    // a restart that deletes m_data cannot change what is written. The bound block pointer keeps
    // this object alive until the call has run.
    CRtBindMessageBlockWrapper copy(m_data);
    Manager()->Switch2ReadwrThread(Bind::bind(CRtBindAutoPtrWrapper<CFMBlock>(this), &CFMBlock::WriteToFile,
                                              std::move(copy), m_posInFile, m_totalLen),
                                   0);
}

int CFMBlock::WriteData(unsigned aTotalLen, unsigned aDataPos, CRtMessageBlock& aData) {
    m_lastActivity = GetTickCountEx();
    CheckStatus();
    // Writes must either continue at the current end or start over. With m_position at 4096, only
    // 4096 and 0 are accepted; a gap or a partial overlap is refused.
    if (aDataPos != m_position && aDataPos != 0) {
        RT_ERROR_TRACE_THIS("CFMBlock::WriteData, m_position=" << m_position << ",dataPos=" << aDataPos
                                                               << ",blockID=" << m_blockID);
        return RT_ERROR_INVALID_ARG;
    }
    // The first write has both positions at 0 and so is no restart; position 0 after some bytes
    // have arrived is one.
    bool restart = aDataPos != m_position;
    unsigned length = aData.GetChainedLength();
    // Checked before Restart, so a refused rewrite leaves the bytes already held untouched.
    if (!FitsBlock(aTotalLen, aDataPos, length, restart)) {
        RT_ERROR_TRACE_THIS("CFMBlock::WriteData, beyond the block. m_totalLen="
                            << m_totalLen << ",blockLen=" << aTotalLen << ",dataPos=" << aDataPos
                            << ",len=" << length << ",blockID=" << m_blockID);
        return RT_ERROR_INVALID_ARG;
    }
    // Nothing can be appended to a complete block; only a restart changes it.
    if (!restart && IsComplete()) return RT_OK;
    if (restart) Restart(aTotalLen);
    if (!m_data) {
        // A length of 0 means a new block or a restart with another length. Otherwise the known
        // length stays, also when an earlier attempt failed to get memory and the write at 0 is
        // repeated.
        if (m_totalLen == 0) {
            m_file->MarkInfoChanged();
            m_totalLen = aTotalLen;
        }
        m_status = STATUS_FILLING;
        int ret = TakeMemory();
        if (RT_FAILED(ret)) return ret;
    }
    // The input may be a chain, while the block is one buffer of m_totalLen bytes; FitsBlock has
    // already shown that the whole chain fits.
    for (CRtMessageBlock const* segment = &aData; segment; segment = segment->GetNext()) {
        unsigned count = segment->GetTopLevelLength();
        m_data->Write(segment->GetTopLevelReadPtr(), count);
        m_position += count;
    }
    // Reached once per fill, because an append to a complete block returned earlier.
    if (IsComplete()) Complete();
    return RT_OK;
}

// Runs on the disk thread. It uses the bound arguments rather than m_data, m_position or
// m_totalLen, which the caller thread may be changing.
void CFMBlock::WriteToFile(CRtMessageBlock* aData, long long aPosInFile, unsigned aLength) {
    RT_ASSERTE_RETURN_VOID(m_file.Get() && m_file->GetDiskFile());
    RT_ASSERTE_RETURN_TEXT(aData && aData->GetChainedLength() == aLength, "IsComplete() && aData", );
    // A block's data is one segment; anything else is flattened first.
    CRtString flat;
    char const* bytes = aData->GetTopLevelReadPtr();
    if (aData->GetNext()) {
        flat = aData->FlattenChained();
        bytes = flat.data();
    }
    int ret = m_file->GetDiskFile()->WriteData(reinterpret_cast<unsigned char const*>(bytes), aPosInFile, aLength, 1);
    if (RT_FAILED(ret))
        RT_WARNING_TRACE_THIS("CFMBlock::WriteToFile, WriteData failed. ret=" << ret << ",pos=" << aPosInFile
                                                                              << ",len=" << aLength);
    // A restart since the write was queued leaves the block filling, not written.
    int expected = STATUS_COMPLETE;
    // If a rewrite has set STATUS_FILLING meanwhile, the exchange fails and that status stays; a
    // plain store would mark a half-filled block as written.
    m_status.compare_exchange_strong(expected, STATUS_WRITTEN);
    HandBackLastReference();
}

void CFMBlock::HandBackLastReference() {
    // Nobody else holds the block, so nobody can take a new reference meanwhile.
    if (GetReference() != 1) return;
    // A count of 1 is the reference of the call now running. Binding another one into a posted
    // call lets the last release, and with it the destructor that releases users, happen on the
    // caller thread.
    Manager()->Switch2CallerThread(Bind::bind(CRtBindAutoPtrWrapper<CFMBlock>(this), &CFMBlock::ReleaseHere), 0);
}

// Runs on the disk thread for both kinds of read. Length, position and completeness are passed in,
// as the caller thread saw them when it asked.
void CFMBlock::ReadFromFile(unsigned aLength, long long aPosInFile, int aComplete, int aSync,
                            CRtMessageBlock** aSyncData, int* aSyncResult) {
    // This is the result if either check below fails, since neither of those branches sets
    // another.
    int ret = RT_ERROR_INVALID_STATE;
    CRtMessageBlock* data = nullptr;
    if (!(m_file.Get() && m_file->GetDiskFile())) {
        RT_ASSERTE_TEXT(false, "m_file.Get() && m_file->GetDiskFile()");
    } else if (!aComplete) {
        RT_ASSERTE_TEXT(false, "IsComplete()");
    } else {
        data = new (std::nothrow) CRtMessageBlock(aLength);
        ret = data && data->GetTopLevelSpace() == aLength ? RT_OK : RT_ERROR_OUT_OF_MEMORY;
        unsigned length = aLength;
        if (RT_SUCCEEDED(ret))
            ret = m_file->GetDiskFile()->ReaddData(reinterpret_cast<unsigned char*>(data->GetTopLevelWritePtr()),
                                                   aPosInFile, length);
        // The file read fills the raw space directly, so the write pointer must be moved by hand.
        // Without it the chain would count as 0 bytes long and fail the length checks in
        // OnDataReady and ReadData.
        if (RT_SUCCEEDED(ret)) data->AdvanceTopLevelWritePtr(aLength);
    }
    if (RT_FAILED(ret)) {
        RT_WARNING_TRACE_THIS("CFMBlock::ReadFromFile, ReadData failed. ret=" << ret << ",pos=" << aPosInFile
                                                                              << ",len=" << aLength);
        delete data;
        data = nullptr;
    }
    // A synchronous caller is waiting in a send, so its two local variables are still valid. It
    // becomes the owner of the data and must install or delete it.
    if (aSync) {
        *aSyncData = data;
        *aSyncResult = ret;
        return;
    }
    // The wrapper keeps a message block of its own, which is why the original can be deleted
    // before the call is posted. After a failure it wraps null.
    CRtBindMessageBlockWrapper copy(data);
    delete data;
    Manager()->Switch2CallerThread(
        Bind::bind(CRtBindAutoPtrWrapper<CFMBlock>(this), &CFMBlock::OnDataReady, ret, std::move(copy)), 0);
}

void CFMBlock::OnDataReady(int aResult, CRtMessageBlock* aData) {
    RT_INFO_TRACE_THIS("CFMBlock::OnDataReady, aResult=" << aResult << ",m_readsinks=" << m_readsinks.size());
    if (RT_SUCCEEDED(aResult)) {
        // The bound call still owns aData, so the block installs a duplicate. Data whose length no
        // longer equals m_totalLen is not installed.
        CRtMessageBlock* copy = nullptr;
        if (!m_data && aData && aData->GetChainedLength() == m_totalLen && (copy = aData->DuplicateChained()))
            InstallData(copy);
        else
            RT_ASSERTE_TEXT(false, "!m_data && aData&& aData->GetChainedLength() == m_totalLen");
    }
    // A sink may cancel others or drop its own reference while called.
    CRtAutoPtr<CFMBlock> self(this);
    // Each sink leaves the list before it is called, and the front is read afresh each time, so no
    // iterator lives across a call that may change the list. Sinks are served in the order they
    // asked.
    while (!m_readsinks.empty()) {
        IFMBlockSink* sink = m_readsinks.front();
        m_readsinks.erase(m_readsinks.begin());
        sink->OnDataReady(this, aResult);
    }
}

int CFMBlock::ReadData(unsigned aReadPos, unsigned aReadLen, CRtMessageBlock*& aData) {
    CheckStatus();
    // The position is tested before the subtraction, which therefore cannot wrap. In a block of
    // 1000 bytes, position 900 allows a length of 100, while 200 is refused.
    if (aReadPos > m_position || aReadPos > m_totalLen || aReadLen > m_totalLen - aReadPos) {
        RT_WARNING_TRACE_THIS("CFMBlock::ReadData, readPos=" << aReadPos << ",readLen=" << aReadLen
                                                             << ",blockID=" << m_blockID);
        return RT_ERROR_INVALID_ARG;
    }
    if (!IsComplete()) {
        RT_WARNING_TRACE_THIS("CFMBlock::ReadData, data no ready! m_position=" << m_position << ",m_totalLen="
                                                                               << m_totalLen << ",blockID="
                                                                               << m_blockID);
        return RT_ERROR_INVALID_STATE;
    }
    m_lastActivity = GetTickCountEx();
    // The memory was given up earlier or never loaded, so the caller waits here while the disk
    // thread reads the whole block, whatever part was asked for.
    if (!m_data) {
        CRtMessageBlock* read = nullptr;
        int result = RT_ERROR_INVALID_STATE;
        Manager()->Switch2ReadwrThread(Bind::bind(CRtBindAutoPtrWrapper<CFMBlock>(this), &CFMBlock::ReadFromFile,
                                                  m_totalLen, m_posInFile, 1, 1, &read, &result),
                                       1);
        // m_data is tested again after the wait, so a buffer installed meanwhile is not
        // overwritten; the block just read is then deleted.
        if (RT_SUCCEEDED(result) && read && read->GetChainedLength() == m_totalLen && !m_data)
            InstallData(read);
        else
            delete read;
    }
    RT_ASSERTE_RETURN(m_data, RT_ERROR_FAILURE);
    // The copy shares the buffer: only its window is narrowed to the asked bytes.
    CRtMessageBlock* copy = m_data->DuplicateChained();
    if (!copy) return RT_ERROR_OUT_OF_MEMORY;
    // For position 100 and length 50 in a block of 1000, the read pointer moves on 100, Disjoint
    // keeps 50 bytes and the 850 behind them are destroyed. The caller owns the resulting chain.
    copy->AdvanceTopLevelReadPtr(aReadPos);
    CRtMessageBlock* tail = copy->Disjoint(aReadLen);
    if (tail) tail->DestroyChained();
    aData = copy;
    return RT_OK;
}

int CFMBlock::ReadData(IFMBlockSink* aSink) {
    RT_INFO_TRACE_THIS("CFMBlock::ReadData, async, sink=" << (void const*)aSink
                                                          << ",m_readsinks=" << m_readsinks.size());
    RT_ASSERTE_RETURN_TEXT(aSink, "sink", RT_ERROR_INVALID_ARG);
    IFMBlockSink* sink = aSink;
    CheckStatus();
    if (m_data) {
        // With data in memory the sink is called before this method returns, so callers must be
        // ready for the answer inside their own call.
        sink->OnDataReady(this, RT_OK);
        return RT_OK;
    }
    // A sink that is already waiting is not queued again and gets one answer for both requests.
    if (std::find(m_readsinks.begin(), m_readsinks.end(), sink) != m_readsinks.end()) return RT_OK;
    if (m_readsinks.size() >= cmax_check_owners) {
        RT_WARNING_TRACE_THIS("CFMBlock::ReadData, too many sinks waiting, blockID=" << m_blockID);
        return RT_ERROR_OUT_OF_MEMORY;
    }
    m_readsinks.push_back(sink);
    // Only the first waiting sink starts a disk read; later ones share its result.
    if (m_readsinks.size() > 1) return RT_OK;
    // A refused hand-over comes back as the result of the read, to every sink.
    int ret = Manager()->Switch2ReadwrThread(Bind::bind(CRtBindAutoPtrWrapper<CFMBlock>(this), &CFMBlock::ReadFromFile,
                                                        m_totalLen, m_posInFile, IsComplete() ? 1 : 0, 0,
                                                        static_cast<CRtMessageBlock**>(nullptr),
                                                        static_cast<int*>(nullptr)),
                                             0);
    if (RT_FAILED(ret)) OnDataReady(ret, nullptr);
    return RT_OK;
}

int CFMBlock::CancelReadData(IFMBlockSink* aSink) {
    RT_INFO_TRACE_THIS("CFMBlock::CancelReadData, sink=" << (void const*)aSink
                                                         << ",m_readsinks=" << m_readsinks.size());
    RT_ASSERTE_RETURN_TEXT(aSink, "sink", RT_ERROR_INVALID_ARG);
    // The disk read itself goes on and its data is still installed; only the callback is dropped.
    // A sink that was not waiting also gets RT_OK.
    m_readsinks.erase(std::remove(m_readsinks.begin(), m_readsinks.end(), aSink), m_readsinks.end());
    return RT_OK;
}

bool CFMBlock::IsVaild() const {
    if (IsComplete()) return true;
    if (m_position == 0) return false;
    // A partly filled block counts as valid only while writes keep coming; one without bytes was
    // turned down above and a complete one does not age.
    return GetTickCountEx() - m_lastActivity <= kValidIdleMs;
}

bool CFMBlock::FreeMemory() {
    // A block not yet marked as written keeps its buffer. The result tells whether memory is still
    // held, not whether some was freed.
    if (m_status.load() != STATUS_WRITTEN || !m_data) return m_data != nullptr;
    CFileManager* manager = Manager();
    // Twice the cap is the mark for pressure: with a cap of 0x4000000 bytes, the pressure limit
    // applies above 0x8000000 in use. The 2ull widens the product so that it cannot wrap in 32
    // bits.
    uint64_t limit = manager->GetMemoryInUse() > 2ull * manager->GetMemoryCap() ? kFreeIdleUnderPressureMs
                                                                                : kFreeIdleMs;
    if (GetTickCountEx() - m_lastActivity > limit) {
        RT_INFO_TRACE_THIS("CFMBlock::FreeMemory, fileID=" << FMFileIDToString(GetFileHandle())
                                                           << ",blockID=" << m_blockID);
        // Length and file position stay, so a later read can fetch the bytes again.
        ReleaseMemory();
    }
    return m_data != nullptr;
}

void CFMBlock::Restore(unsigned aTotalLen, long long aPosInFile) {
    // Describes a block that is already in the file without allocating anything; its bytes come in
    // at the first read. A length of 0 leaves the status as it was.
    m_totalLen = aTotalLen;
    m_position = aTotalLen;
    if (aTotalLen != 0) m_status = STATUS_COMPLETE;
    m_posInFile = aPosInFile;
}

int CFMBlock::GetRedirectAddrs(tagFMRetrieve const&, unsigned short& aCount, SDDataAddressItem*) {
    // The count is cleared so that a caller who ignores the error finds no addresses to use.
    aCount = 0;
    return RT_ERROR_NOT_IMPLEMENTED;
}

int CFMBlock::AddRetrieve(ISDUser* aUser, SDDataPriority aPriority) {
    RT_ASSERTE_RETURN_TEXT(aUser, "node", RT_ERROR_INVALID_ARG);
    ISDUser* node = aUser;
    CheckStatus();
    if (m_retrieves.size() >= cmax_check_owners) {
        RT_WARNING_TRACE_THIS("CFMBlock::AddRetrieve, too many retrieves, blockID=" << m_blockID
                                                                                    << ",node=" << node->GetNodeID());
        return RT_ERROR_OUT_OF_MEMORY;
    }
    tagFMRetrieve retrieve;
    retrieve.m_userNode = node;
    retrieve.m_priority = aPriority;
    // The same user may be queued more than once, and CancelRetrieve takes out only the first
    // match.
    m_retrieves.push_back(retrieve);
    RT_INFO_TRACE_THIS("CFMBlock::AddRetrieve, fileID=" << FMFileIDToString(GetFileHandle()) << ",blockID="
                                                        << m_blockID << ",node=" << node->GetNodeID()
                                                        << ",pri=" << static_cast<unsigned>(aPriority));
    return RT_OK;
}

int CFMBlock::CancelRetrieve(ISDUser* aUser) {
    RT_ASSERTE_RETURN_TEXT(aUser, "node", 0);
    ISDUser* node = aUser;
    auto it = std::find_if(m_retrieves.begin(), m_retrieves.end(),
                           [node](tagFMRetrieve const& aRetrieve) { return aRetrieve.m_userNode.Get() == node; });
    // The result is a count of removed entries, 1 or 0, not an error code; a null user also gives
    // 0.
    if (it == m_retrieves.end()) return 0;
    m_retrieves.erase(it);
    RT_INFO_TRACE_THIS("CFMBlock::CancelRetrieve, fileID=" << FMFileIDToString(GetFileHandle())
                                                           << ",blockID=" << m_blockID << ",node=" << node->GetNodeID());
    return 1;
}

void CFMBlock::AddElapsed(std::atomic<unsigned>& aCounter, uint64_t aStartMs) {
    aCounter.fetch_add(static_cast<unsigned>(GetTickCountEx() - aStartMs), std::memory_order_relaxed);
}

unsigned CFMBlock::GetRandomP2POwners(SDOwnersType const& aOwners, unsigned aWanted, SDDataAddressItem* aItems) {
    // The early return also keeps an empty list away from the random draw. The start is random but
    // the order from there is the list's, so repeated requests spread over the owners.
    if (aWanted == 0 || aOwners.empty()) return 0;
    size_t start = static_cast<size_t>(Manager()->RandNumber(static_cast<int>(aOwners.size())));
    return aOwners.RandomP2PaddrAt(start, aWanted, aItems);
}

// ---- client block

int CFMClientBlock::SetOwner(ISDUser* aUser, int aOwn) {
    uint64_t start = GetTickCountEx();
    RT_ASSERTE_RETURN_TEXT(aUser, "node", RT_ERROR_INVALID_ARG);
    ISDUser* node = aUser;
    // One entry per owner: a second would survive the owner's removal at teardown.
    if (aOwn && !m_pubOwners.Contains(node)) m_pubOwners.AddItem(node);
    if (!aOwn) m_pubOwners.DelItem(node);
    RT_INFO_TRACE_THIS("CFMClientBlock::SetOwner, block=" << m_blockID << ",address=" << m_pubOwners.size()
                                                          << ",owner=" << node->GetNodeID()
                                                          << (aOwn ? " own" : " noown"));
    AddElapsed(s_timeSetOwner, start);
    return RT_OK;
}

ISDUser* CFMClientBlock::GetOwner() {
    if (m_pubOwners.empty()) return nullptr;
    return m_pubOwners.RandomAt(static_cast<size_t>(Manager()->RandNumber(static_cast<int>(m_pubOwners.size()))));
}

int CFMClientBlock::GetRetrieveType(tagFMRetrieve const& aRetrieve) {
    // A complete block is sent to whoever asks, whatever the priority.
    if (IsComplete()) return RETRIEVE_SEND;
    if (aRetrieve.m_userNode && aRetrieve.m_userNode->IsSupportP2P() && m_p2pOwners != 0) return RETRIEVE_REDIRECT;
    return RETRIEVE_REFUSE;
}

// ---- server block

int CFMServerBlock::SetOwner(ISDUser* aUser, int aOwn) {
    uint64_t start = GetTickCountEx();
    RT_ASSERTE_RETURN_TEXT(aUser, "node", RT_ERROR_INVALID_ARG);
    ISDUser* node = aUser;
    // This count is kept apart from the lists: a P2P owner who finds a list full is counted but
    // not listed. The test on removal keeps the unsigned count from wrapping below 0.
    if (node->IsSupportP2P() && aOwn) ++m_p2pOwners;
    if (node->IsSupportP2P() && !aOwn && m_p2pOwners > 0) --m_p2pOwners;
    if (node->IsPublic()) {
        if (!aOwn)
            m_pubOwners.DelItem(node);
        else if (m_pubOwners.size() < cmax_public_owners)
            m_pubOwners.AddItem(node);
    } else {
        // Owners that are not public are grouped by external address, so that GetRedirectAddrs can
        // offer a requester the ones sharing its own.
        auto it = m_netOwners.find(node->GetExternalIP());
        // The order of these tests matters: once the first has failed, aOwn implies a valid
        // iterator for the second. The last removes the user as part of its condition and erases a
        // group left empty, which GetOwner relies on when it draws from the first group.
        if (aOwn && it == m_netOwners.end())
            m_netOwners[node->GetExternalIP()].AddItem(node);
        else if (aOwn && it->second.size() < cmax_network_owners)
            it->second.AddItem(node);
        else if (!aOwn && it != m_netOwners.end() && it->second.DelItem(node) && it->second.empty())
            m_netOwners.erase(it);
    }
    RT_INFO_TRACE_THIS("CFMServerBlock::SetOwner, block=" << m_blockID << ",pubs=" << m_pubOwners.size()
                                                          << ",nets=" << m_netOwners.size()
                                                          << ",owner=" << node->GetNodeID()
                                                          << (aOwn ? " own" : " noown"));
    AddElapsed(s_timeSetOwner, start);
    return RT_OK;
}

ISDUser* CFMServerBlock::GetOwner() {
    uint64_t start = GetTickCountEx();
    // Public owners come first; without them the first group in map order is used, not a random
    // one.
    SDOwnersType const* owners = !m_pubOwners.empty()   ? &m_pubOwners
                                 : m_netOwners.empty() ? nullptr
                                                       : &m_netOwners.begin()->second;
    ISDUser* owner = nullptr;
    if (owners)
        owner = owners->RandomAt(static_cast<size_t>(Manager()->RandNumber(static_cast<int>(owners->size()))));
    AddElapsed(s_timeGetoneOwner, start);
    return owner;
}

int CFMServerBlock::GetRedirectAddrs(tagFMRetrieve const& aRetrieve, unsigned short& aCount,
                                     SDDataAddressItem* aItems) {
    RT_ASSERTE_RETURN(aRetrieve.m_userNode.Get(), RT_ERROR_INVALID_ARG);
    uint64_t start = GetTickCountEx();
    unsigned filled = 0;
    ISDUser* requester = aRetrieve.m_userNode.Get();
    // Owners behind the requester's own external address are preferred, and public ones fill what
    // is left. With room for 8 and 3 found in the group, 5 more are asked for, starting at aItems
    // + 3. aCount is the room on entry and the number filled on return.
    if (!requester->IsPublic()) {
        auto it = m_netOwners.find(requester->GetExternalIP());
        if (it != m_netOwners.end()) filled = GetRandomP2POwners(it->second, aCount, aItems);
    }
    if (filled < aCount) filled += GetRandomP2POwners(m_pubOwners, aCount - filled, aItems + filled);
    aCount = static_cast<unsigned short>(filled);
    AddElapsed(s_timeGetp2pOwner, start);
    return RT_OK;
}

int CFMServerBlock::GetRetrieveType(tagFMRetrieve const& aRetrieve) {
    // Priorities above SDDATA_PRIORITY_URGENT are redirected when a P2P owner is counted, even if
    // the block is complete here. Urgent requests are served from this block, or wait until it is
    // complete.
    if (aRetrieve.m_priority > SDDATA_PRIORITY_URGENT && aRetrieve.m_userNode &&
        aRetrieve.m_userNode->IsSupportP2P() && m_p2pOwners != 0)
        return RETRIEVE_REDIRECT;
    return IsComplete() ? RETRIEVE_SEND : RETRIEVE_WAIT;
}
