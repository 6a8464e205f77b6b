/*
 * Puts the blocks of one announced file into its save file and tracks how far it has come. Init
 * opens and empties the file and resets the counters, Write then appends block after block, and
 * the last one closes the file. Cancel can end this at any point, and Init can then start it
 * afresh.
 */
#include "DownloadFileList.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RtLog.h"

CDownloadFileList::CDownloadFileList(COrvoSID const& aOwner, CRtString const& aAnnouncedName,
                                     CRtString const& aSafeName, unsigned aHandle, unsigned aFileSize,
                                     unsigned aFirstBlock, unsigned aBlockCount, FileOperator* aFile)
    : m_owner(aOwner),
      m_strAnnouncedName(aAnnouncedName),
      m_strSafeName(aSafeName),
      m_strName(aAnnouncedName),
      m_dwHandle(aHandle),
      m_dwFileSize(aFileSize),
      m_dwFirstBlock(aFirstBlock),
      m_dwBlockCount(aBlockCount),
      m_dwLastReceived(aFirstBlock - 1),
      m_pFile(aFile) {}

CDownloadFileList::~CDownloadFileList() {
    if (m_pFile) m_pFile->Close();
}

// When the open fails, the name has already changed but the counters and flags keep their old
// values.
int CDownloadFileList::Init(CRtString const& aSavePath) {
    m_strName = aSavePath;
    if (!m_pFile) m_pFile.reset(GetFileOperatorInstance());
    if (!m_pFile || m_pFile->Open(aSavePath.c_str(), static_cast<int>(aSavePath.size()), FileOperator::OPEN_WRITE) != 1)
        return RT_ERROR_FAILURE;
    m_received.clear();
    m_qwWritten = 0;
    m_nLastWritten = -1;
    m_dwLastReceived = m_dwFirstBlock - 1;
    m_bComplete = false;
    m_bActive = true;
    return RT_OK;
}

int CDownloadFileList::Write(unsigned aBlock, unsigned char* aData, unsigned aLength, unsigned short& aPercent) {
    RT_INFO_TRACE("CDownloadFile::Write,dwBlockHandle:" << aBlock << ",dwLen:" << aLength << ",nPercent:" << aPercent);
    aPercent = 0;
    if (!m_bAvailable) return RT_ERROR_FAILURE;
    if (!m_pFile || !m_pFile->IsOpen()) return RT_ERROR_INVALID_STATE;
    // With first block 5 and count 3, block 7 gives 2 and passes, while 8 gives 3 and fails. A
    // count of 0 refuses every block, so the percentage below never divides by zero.
    if (aBlock < m_dwFirstBlock || aBlock - m_dwFirstBlock >= m_dwBlockCount) return RT_ERROR_INVALID_STATE;
    if (m_received.count(aBlock)) return RT_ERROR_FOUND;
    unsigned long long position = GetFilePos(aBlock);
    // A short write is not recorded, so the block still counts as missing.
    if (m_pFile->Write(static_cast<long>(position), aData, aLength) != aLength) return RT_ERROR_FAILURE;
    m_received[aBlock] = aLength;
    m_qwWritten += aLength;
    // The cast drops the fraction: 2 of 3 blocks give 66.
    aPercent = static_cast<unsigned short>(static_cast<double>(m_received.size()) / m_dwBlockCount * 100);
    m_nLastWritten = static_cast<int>(aBlock);
    if (m_received.size() < m_dwBlockCount) return RT_ERROR_PARTIAL_DATA;
    m_pFile->Close();
    m_received.clear();
    m_bComplete = true;
    return RT_OK;
}

// The sum includes aBlock itself once it is written: with blocks 5 and 6 of 1000 bytes each, block
// 5 gives 1000 and block 7 gives 2000, the place where it will go.
unsigned long long CDownloadFileList::GetFilePos(unsigned aBlock) const {
    // Blocks come in order: the usual one lies behind every block written so far.
    if (m_received.empty() || m_received.rbegin()->first <= aBlock) return m_qwWritten;
    unsigned long long position = 0;
    for (auto const& block : m_received) {
        if (block.first > aBlock) break;
        position += block.second;
    }
    return position;
}

int CDownloadFileList::Cancel() {
    // A completed file is already closed, so cancelling afterwards leaves it on disk.
    if (m_pFile && m_pFile->IsOpen()) {
        m_pFile->Close();
        RemoveFile(m_strName.c_str());
        m_received.clear();
        m_qwWritten = 0;
    }
    m_bActive = false;
    m_dwRequested = 0;
    return RT_OK;
}

int CDownloadFileList::RemoveFile(char const* aPath) {
    if (!aPath || ::access(aPath, F_OK) != 0) return 0;
    ::chmod(aPath, S_IRUSR | S_IWUSR);
    return ::remove(aPath) == 0 ? 1 : 0;
}
