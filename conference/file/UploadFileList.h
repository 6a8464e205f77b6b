// CUploadFileList: one file this user shares: its numbered blocks with their send states and the
// open file they are read from.
#pragma once

#include <memory>
#include <vector>

#include "FileOperator.h"
#include "FtTask.h"
#include "RtDefines.h"
#include "RtString.h"

class CUploadFileList {
public:
    enum : unsigned { DEFAULT_BLOCK_SIZE = 65536, FIRST_BLOCK = 1 };
    enum : unsigned { BLOCK_IDLE = 0, BLOCK_REQUESTED = 1, BLOCK_FINISHED = 2 };

    struct BLOCK_DATA {
        unsigned dwBlockNumber;
        unsigned dwFileOffset;
        unsigned dwState;
    };

    // Opens aPath for reading with aFile (a new FileOperatorT when null), owned from here on. A block
    // size of 0 means DEFAULT_BLOCK_SIZE.
    CUploadFileList(CRtString const& aUploadTime, CRtString const& aPath, CRtString const& aDescription,
                    unsigned aHandle, unsigned aFileSize, unsigned aBlockSize, FileOperator* aFile = nullptr);

    // Takes up to aCount idle blocks in order, marks them requested; aCount becomes the number taken.
    int RequestBlocks(unsigned& aCount, unsigned* aNumbers);
    // Reads a block to send (up to the block size into aBuffer): 0 for the last block, 10013 for
    // another, 10001 when inactive or past the file, 10011 for an unknown block.
    int Read(unsigned aBlock, unsigned char* aBuffer, unsigned& aLength, unsigned short& aPercent);
    // Confirms a block sent: 0 once every block is finished, else 10013; 10001, 10011 as above.
    int Read(unsigned aBlock, unsigned short& aPercent);

    unsigned GetFinishedBlockCount() const { return m_dwFinished; }
    // Finished blocks from the first one on, up to the first that is not.
    unsigned GetFinishedPrefix() const;
    bool IsDone() const { return m_dwFinished == m_dwBlockCount; }
    bool IsRaw() const;
    // The first aCount blocks become finished, the others idle; returns the number finished.
    unsigned SetFinishedBlockCount(unsigned aCount);
    void MarkRequested(unsigned aBlock);
    // The offset of a block, -1 for an unknown one.
    long long GetFilePos(unsigned aBlock) const;

    // Bytes of the opened file on disk, -1 when it is not open.
    long long GetSizeOnDisk() const { return m_pFile ? m_pFile->GetSize() : -1; }
    void CloseFile();

    CRtString const& GetPath() const { return m_strPath; }
    CRtString const& GetDescription() const { return m_strDescription; }
    CRtString const& GetUploadTime() const { return m_strUploadTime; }
    unsigned GetHandle() const { return m_dwHandle; }
    unsigned GetFileSize() const { return m_dwFileSize; }
    unsigned GetBlockSize() const { return m_dwBlockSize; }
    unsigned GetBlockCount() const { return m_dwBlockCount; }
    unsigned GetFirstBlock() const { return FIRST_BLOCK; }
    bool IsActive() const { return m_bActive; }
    void SetActive(bool aActive) { m_bActive = aActive; }
    bool IsOpened() const { return m_bOpened; }
    CFtRate& Rate() { return m_rate; }

private:
    BLOCK_DATA* Find(unsigned aBlock);
    void SetState(BLOCK_DATA& aBlock, unsigned aState);

    CRtString m_strPath;
    CRtString m_strDescription;
    CRtString m_strUploadTime;
    unsigned m_dwHandle;
    unsigned m_dwFileSize;
    unsigned m_dwBlockSize;
    unsigned m_dwBlockCount;
    // By block number, from FIRST_BLOCK on.
    std::vector<BLOCK_DATA> m_blocks;
    unsigned m_dwFinished = 0;
    bool m_bActive = true;
    std::unique_ptr<FileOperator> m_pFile;
    bool m_bOpened = false;
    CFtRate m_rate;
};
