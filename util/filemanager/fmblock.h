// Cached blocks: CFMBlock holds one block of a cached file (its bytes in memory while filled or read,
// its place in the data file, the nodes asking for it and the owners of copies); CFMClientBlock and
// CFMServerBlock choose owners for the client and the server role.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <vector>

#include "IFileManager.h"
#include "RtAutoPtr.h"

class CFMFile;

// Owners of a block, one reference held on each.
class SDOwnersType {
public:
    SDOwnersType() = default;
    SDOwnersType(SDOwnersType const&) = delete;
    SDOwnersType& operator=(SDOwnersType const&) = delete;
    SDOwnersType(SDOwnersType&& aOther) noexcept : m_users(std::move(aOther.m_users)) {}
    ~SDOwnersType() { Clear(); }

    void AddItem(ISDUser* aUser);
    // Removes the first equal entry; whether there was one.
    bool DelItem(ISDUser* aUser);
    bool Contains(ISDUser* aUser) const;
    ISDUser* RandomAt(size_t aPos) const;
    // From aStart on, once around, fills aItems with owners that take P2P transfers, at most aWanted.
    unsigned RandomP2PaddrAt(size_t aStart, unsigned aWanted, SDDataAddressItem* aItems) const;
    size_t size() const { return m_users.size(); }
    bool empty() const { return m_users.empty(); }
    void Clear();

private:
    std::vector<ISDUser*> m_users;
};

class CFMBlock : public IFMBlock, public CRtReferenceControlT<CRtMutexThread> {
public:
    enum {
        STATUS_NEW = 0,
        STATUS_FILLING = 1,
        STATUS_COMPLETE = 2,
        STATUS_WRITTEN = 3,
    };
    static constexpr unsigned cmax_check_owners = 8192;
    static constexpr unsigned cmax_block_data_len = 0x2000000;
    static constexpr long long cmax_filea_data_len = 0x40000000;
    // An incomplete block stays valid this long after its last activity.
    static constexpr uint64_t kValidIdleMs = 8191;
    static constexpr uint64_t kFreeIdleMs = 240000;
    static constexpr uint64_t kFreeIdleUnderPressureMs = 120000;

    CFMBlock(CFMFile& aFile, unsigned aBlockID);

    unsigned AddReference() override { return CRtReferenceControlT<CRtMutexThread>::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT<CRtMutexThread>::ReleaseReference(); }

    int WriteData(unsigned aTotalLen, unsigned aDataPos, CRtMessageBlock& aData) override;
    int ReadData(unsigned aReadPos, unsigned aReadLen, CRtMessageBlock*& aData) override;
    int ReadData(IFMBlockSink* aSink) override;
    int CancelReadData(IFMBlockSink* aSink) override;
    IFMFile* GetIFMFile() override;
    GUID const& GetFileHandle() const override;
    unsigned GetBlockID() const override { return m_blockID; }
    unsigned GetBlockLen() const override { return m_totalLen; }
    unsigned GetBlockPos() const override { return m_position; }
    CRtMessageBlock* GetWholeData() override { return m_data; }
    bool IsComplete() const override { return m_totalLen != 0 && m_position == m_totalLen; }
    bool IsInMemory() const override { return m_data != nullptr; }
    bool IsVaild() const override;
    int GetRedirectAddrs(tagFMRetrieve const& aRetrieve, unsigned short& aCount, SDDataAddressItem* aItems) override;
    int AddRetrieve(ISDUser* aUser, SDDataPriority aPriority) override;
    int CancelRetrieve(ISDUser* aUser) override;
    std::vector<tagFMRetrieve>& GetRetrieves() override { return m_retrieves; }
    bool FreeMemory() override;

    int GetStatus() const { return m_status.load(); }
    long long GetPosInFile() const { return m_posInFile; }
    // A block restored from a description: complete (when it has a length), placed, not in memory.
    void Restore(unsigned aTotalLen, long long aPosInFile);

    // Disk-thread steps; the caller thread hands over everything they need.
    void WriteToFile(CRtMessageBlock* aData, long long aPosInFile, unsigned aLength);
    void ReadFromFile(unsigned aLength, long long aPosInFile, int aComplete, int aSync, CRtMessageBlock** aSyncData,
                      int* aSyncResult);
    // Caller thread: the result of an asynchronous read.
    void OnDataReady(int aResult, CRtMessageBlock* aData);
    // Caller thread: runs only to carry the last reference there, so that the block, its owners and
    // requesters are released on the thread that uses them.
    void ReleaseHere() {}

    // Milliseconds spent choosing and setting owners, for the statistics.
    static std::atomic<unsigned> s_block_createcount;
    static std::atomic<unsigned> s_block_destoycount;
    static std::atomic<unsigned> s_timeSetOwner;
    static std::atomic<unsigned> s_timeGetoneOwner;
    static std::atomic<unsigned> s_timeGetp2pOwner;

protected:
    ~CFMBlock() override;

    // Reports only: the first failed limit is logged.
    bool CheckStatus() const;
    // Fills aItems from aOwners starting at a random entry; returns how many were taken.
    static unsigned GetRandomP2POwners(SDOwnersType const& aOwners, unsigned aWanted, SDDataAddressItem* aItems);
    static void AddElapsed(std::atomic<unsigned>& aCounter, uint64_t aStartMs);

    CRtAutoPtr<CFMFile> m_file;
    unsigned m_blockID;
    unsigned m_totalLen;
    unsigned m_position;
    std::vector<tagFMRetrieve> m_retrieves;
    CRtMessageBlock* m_data;
    uint64_t m_lastActivity;
    long long m_posInFile;
    // Written by the disk thread (3 after a disk write), read by the caller thread.
    std::atomic<int> m_status;
    std::vector<IFMBlockSink*> m_readsinks;
    SDOwnersType m_pubOwners;
    unsigned short m_p2pOwners;

private:
    int TakeMemory();
    void ReleaseMemory();
    // Whether aLength bytes at aDataPos fit the block (with the length the write would set).
    bool FitsBlock(unsigned aTotalLen, unsigned aDataPos, unsigned aLength, bool aRestart) const;
    void Restart(unsigned aTotalLen);
    void Complete();
    void InstallData(CRtMessageBlock* aData);
    // Disk thread: when the queued work holds the only reference, the release goes to the caller thread.
    void HandBackLastReference();
};

class CFMClientBlock : public CFMBlock {
public:
    using CFMBlock::CFMBlock;

    int SetOwner(ISDUser* aUser, int aOwn) override;
    bool HasOwner() const override { return !m_pubOwners.empty(); }
    ISDUser* GetOwner() override;
    int GetRetrieveType(tagFMRetrieve const& aRetrieve) override;
};

class CFMServerBlock : public CFMBlock {
public:
    static constexpr unsigned cmax_public_owners = 128;
    static constexpr unsigned cmax_network_owners = 32;

    using CFMBlock::CFMBlock;

    int SetOwner(ISDUser* aUser, int aOwn) override;
    bool HasOwner() const override { return !m_pubOwners.empty() || !m_netOwners.empty(); }
    ISDUser* GetOwner() override;
    int GetRedirectAddrs(tagFMRetrieve const& aRetrieve, unsigned short& aCount, SDDataAddressItem* aItems) override;
    int GetRetrieveType(tagFMRetrieve const& aRetrieve) override;

    unsigned short GetP2POwnerCount() const { return m_p2pOwners; }

private:
    // External IPv4 address to the owners behind it; no entry stays empty.
    std::map<unsigned, SDOwnersType> m_netOwners;
};
