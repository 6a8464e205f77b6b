// CFMFile: the block store's record of one share-data file: its description, the table of its cached
// blocks by block ID, its data and description files, and whether blocks hold memory or the
// description must be saved.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "IFileManager.h"
#include "RtAutoPtr.h"
#include "diskfile.h"

class CFMBlock;

class CFMFile : public IFMFile, public CRtReferenceControlT<CRtMutexThread> {
public:
    // Bits of the file flags.
    enum {
        FILE_HOLDS_MEMORY = 0x1,
        FILE_INFO_CHANGED = 0x2,
    };
    static constexpr unsigned cmax_check_blocks = 131072;
    static constexpr long long cmax_filea_data_len = 0x40000000;
    // Table sizes: the default for a description without a usable count, the largest count taken
    // from a description as given, the size above which a file is logged as huge.
    static constexpr unsigned kDefaultSlots = 64;
    static constexpr unsigned kMaxGivenSlots = 8192;
    static constexpr unsigned kHugeSlots = 2048;
    // The slot count of a saved block section is a u16.
    static constexpr unsigned kMaxSavedSlots = 0xFFFF;
    static constexpr unsigned kMaxFileSectionLen = 2048;
    static constexpr unsigned kMaxBlockSectionLen = 819200;

    // From a description (a new file); nothing is opened yet.
    explicit CFMFile(tagFileInfo const& aInfo);
    // By identifier text, for loading from the cache directory.
    explicit CFMFile(CRtString const& aName);

    unsigned AddReference() override { return CRtReferenceControlT<CRtMutexThread>::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT<CRtMutexThread>::ReleaseReference(); }

    int GetBlock(IFMBlock*& aBlock, unsigned aBlockID, int aCreate) override;
    int RemoveBlock(unsigned aBlockID, IFMBlock*& aBlock) override;
    std::vector<IFMBlock*> const& GetBlocks() override { return m_blocks; }
    int CancelRetrieve(ISDUser* aUser, int aAlsoOwner) override;
    tagFileInfo const& GetFileInfo() override { return m_fileInfo; }
    tagFileInfo const& GetFileInfo() const { return m_fileInfo; }
    int UpdateFileInfo(tagFileInfo const& aInfo) override;

    // The place of a block completing now: the running length, which then grows by aLength.
    int GetPosInFile(long long& aPosition, unsigned aLength);
    long long GetRunningLength() const { return m_position; }
    CDiskFile* GetDiskFile() const { return m_diskFile.Get(); }
    unsigned GetCreateTime() const { return m_createTime; }
    unsigned GetFileFlags() const { return m_fileFlags; }
    bool IsTemporary() const { return (m_fileInfo.flag & tagFileInfo::FILE_FLAG_TEMPORARY) != 0; }
    void MarkInfoChanged() { m_fileFlags |= FILE_INFO_CHANGED; }
    void SetHoldsMemory() { m_fileFlags |= FILE_HOLDS_MEMORY; }
    // Both return the count before the change.
    int Attach() { return m_attachCount++; }
    int Detach() { return m_attachCount--; }

    // Frees idle block memory; saves the description once no block holds any.
    void FreeMemory();
    void OnTimeIdle();
    // aSync: the disk work and the description writing are done before returning.
    void Destory(int aSync);
    // Releases the table's references on the blocks and empties the table; no disk work.
    void DropBlocks();
    int ClerDiskFile_m();
    // 1 when saved or nothing to save, 0 when it could not be; aSync sends the writing step.
    int SaveFileInfo(int aSync = 0);
    void SaveFileInfo_m(CRtMessageBlock* aFileSection, CRtMessageBlock* aBlockSection);
    bool LoadFileInfo();
    bool LoadBlokInfo();
    // Housekeeping (disk thread): whether the files of this cache entry are to be deleted.
    bool IsHouseKeeping(unsigned aClearDays, unsigned aNow);

    static std::atomic<unsigned> s_file_createcount;
    static std::atomic<unsigned> s_file_destoycount;

protected:
    ~CFMFile() override;

private:
    bool CheckStatus() const;
    bool IsBlockidOK(unsigned aBlockID) const;
    void MakeDiskFiles(CRtString const& aName);
    int EncodeFileSection(CRtMessageBlock& aBlock) const;
    int EncodeBlockSection(CRtMessageBlock& aBlock) const;
    // Restores the blocks of a block section; false on the first slot that does not fit this file.
    bool DecodeBlockSection(CRtMessageBlock& aSection);

    tagFileInfo m_fileInfo;
    unsigned m_createTime;
    std::vector<IFMBlock*> m_blocks;
    CRtAutoPtr<CDiskFile> m_diskFile;
    CRtAutoPtr<CInfoFile> m_infoFile;
    long long m_position;
    unsigned m_fileFlags;
    int m_attachCount;
    // The identifier text a file made by name must describe; empty for a file made from a description.
    CRtString m_loadName;
};
