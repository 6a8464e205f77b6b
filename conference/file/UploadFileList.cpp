/*
 * Cuts one file into numbered fixed-size blocks and tracks each as idle, requested or finished.
 * RequestBlocks hands out idle blocks, the longer Read fetches their bytes, and the shorter Read
 * confirms them once sent. State changes after construction go through SetState, which keeps the
 * finished count in step with the block table.
 */
#include "UploadFileList.h"

// The block count rounds up, with the sum done in 64 bits so it cannot wrap: 150000 bytes in
// blocks of 65536 give 3 blocks, and an empty file gives none. m_dwBlockSize must stay declared
// before m_dwBlockCount, which is computed from it.
CUploadFileList::CUploadFileList(CRtString const& aUploadTime, CRtString const& aPath,
                                 CRtString const& aDescription, unsigned aHandle, unsigned aFileSize,
                                 unsigned aBlockSize, FileOperator* aFile)
    : m_strPath(aPath),
      m_strDescription(aDescription),
      m_strUploadTime(aUploadTime),
      m_dwHandle(aHandle),
      m_dwFileSize(aFileSize),
      m_dwBlockSize(aBlockSize ? aBlockSize : DEFAULT_BLOCK_SIZE),
      m_dwBlockCount(static_cast<unsigned>((static_cast<unsigned long long>(aFileSize) + m_dwBlockSize - 1) /
                                           m_dwBlockSize)),
      m_pFile(aFile ? aFile : GetFileOperatorInstance()) {
    m_blocks.reserve(m_dwBlockCount);
    for (unsigned i = 0; i < m_dwBlockCount; ++i) m_blocks.push_back({FIRST_BLOCK + i, i * m_dwBlockSize, BLOCK_IDLE});
    // A failed open does not stop construction; it shows only through IsOpened.
    m_bOpened = m_pFile && m_pFile->Open(m_strPath.c_str(), static_cast<int>(m_strPath.size()),
                                         FileOperator::OPEN_READ) == 1;
}

CUploadFileList::BLOCK_DATA* CUploadFileList::Find(unsigned aBlock) {
    if (aBlock < FIRST_BLOCK || aBlock - FIRST_BLOCK >= m_blocks.size()) return nullptr;
    return &m_blocks[aBlock - FIRST_BLOCK];
}

void CUploadFileList::SetState(BLOCK_DATA& aBlock, unsigned aState) {
    // Subtracting before adding lets a block confirmed twice count once.
    if (aBlock.dwState == BLOCK_FINISHED) --m_dwFinished;
    if (aState == BLOCK_FINISHED) ++m_dwFinished;
    aBlock.dwState = aState;
}

int CUploadFileList::RequestBlocks(unsigned& aCount, unsigned* aNumbers) {
    unsigned taken = 0;
    // aNumbers needs room for aCount entries. Finding nothing idle still returns 1, with aCount
    // set to 0.
    for (BLOCK_DATA& block : m_blocks) {
        if (taken >= aCount) break;
        if (block.dwState != BLOCK_IDLE) continue;
        SetState(block, BLOCK_REQUESTED);
        aNumbers[taken++] = block.dwBlockNumber;
    }
    aCount = taken;
    return 1;
}

int CUploadFileList::Read(unsigned aBlock, unsigned char* aBuffer, unsigned& aLength, unsigned short& aPercent) {
    aPercent = 0;
    aLength = 0;
    if (!m_bActive) return RT_ERROR_FAILURE;
    BLOCK_DATA* block = Find(aBlock);
    if (!block) return RT_ERROR_NOT_FOUND;
    if (block->dwFileOffset >= m_dwFileSize || !m_pFile) return RT_ERROR_FAILURE;
    // Marked before the read, so RequestBlocks won't offer the block again even if no bytes
    // arrive.
    SetState(*block, BLOCK_REQUESTED);
    aLength = m_pFile->Read(static_cast<long>(block->dwFileOffset), aBuffer, m_dwBlockSize);
    // Progress by file position: a full block 2 of a 150000-byte file ends at 131072, giving 87.
    aPercent = static_cast<unsigned short>(static_cast<double>(block->dwFileOffset + aLength) / m_dwFileSize * 100);
    return block->dwFileOffset + aLength == m_dwFileSize ? 0 : RT_ERROR_PARTIAL_DATA;
}

int CUploadFileList::Read(unsigned aBlock, unsigned short& aPercent) {
    aPercent = 0;
    if (!m_bActive) return RT_ERROR_FAILURE;
    BLOCK_DATA* block = Find(aBlock);
    if (!block) return RT_ERROR_NOT_FOUND;
    SetState(*block, BLOCK_FINISHED);
    // Progress by confirmed blocks: 1 of 3 gives 33. The count cannot be zero here, since Find has
    // just found a block.
    aPercent = static_cast<unsigned short>(static_cast<double>(m_dwFinished) / m_dwBlockCount * 100);
    return IsDone() ? 0 : RT_ERROR_PARTIAL_DATA;
}

// With blocks 1 and 3 finished this gives 1, while GetFinishedBlockCount gives 2.
unsigned CUploadFileList::GetFinishedPrefix() const {
    unsigned count = 0;
    while (count < m_blocks.size() && m_blocks[count].dwState == BLOCK_FINISHED) ++count;
    return count;
}

bool CUploadFileList::IsRaw() const {
    for (BLOCK_DATA const& block : m_blocks) {
        if (block.dwState != BLOCK_IDLE) return false;
    }
    return true;
}

unsigned CUploadFileList::SetFinishedBlockCount(unsigned aCount) {
    unsigned marked = 0;
    for (BLOCK_DATA& block : m_blocks) {
        bool finish = marked < aCount;
        SetState(block, finish ? BLOCK_FINISHED : BLOCK_IDLE);
        if (finish) ++marked;
    }
    return marked;
}

void CUploadFileList::MarkRequested(unsigned aBlock) {
    if (BLOCK_DATA* block = Find(aBlock)) SetState(*block, BLOCK_REQUESTED);
}

long long CUploadFileList::GetFilePos(unsigned aBlock) const {
    if (aBlock < FIRST_BLOCK || aBlock - FIRST_BLOCK >= m_blocks.size()) return -1;
    return m_blocks[aBlock - FIRST_BLOCK].dwFileOffset;
}

void CUploadFileList::CloseFile() {
    if (m_pFile) m_pFile->Close();
}
