// CDownloadFileList: one file announced by another user: where its blocks come from, which have
// been written, and the save file they are written to.
#pragma once

#include <map>
#include <memory>

#include "FileOperator.h"
#include "FtTask.h"
#include "OrvoSID.h"
#include "RtDefines.h"
#include "RtString.h"

class CDownloadFileList {
public:
    // aAnnouncedName travels back in messages to the owner; aSafeName is what the application is
    // shown. aFile (a new FileOperatorT when null) is owned from here on.
    CDownloadFileList(COrvoSID const& aOwner, CRtString const& aAnnouncedName, CRtString const& aSafeName,
                      unsigned aHandle, unsigned aFileSize, unsigned aFirstBlock, unsigned aBlockCount,
                      FileOperator* aFile = nullptr);
    ~CDownloadFileList();

    // Opens the save file, which becomes the name: 0, or 10001 when it cannot be opened.
    int Init(CRtString const& aSavePath);
    // Writes one block behind the blocks before it: 0 when the file is complete (then closed),
    // 10013 when more are to come, 10001 when unavailable or the write fell short, 10015 without an
    // open file or for a block out of range, 10012 for a block already written.
    int Write(unsigned aBlock, unsigned char* aData, unsigned aLength, unsigned short& aPercent);
    // Bytes of the written blocks numbered up to aBlock.
    unsigned long long GetFilePos(unsigned aBlock) const;
    // Closes and removes a save file still being written; the download becomes inactive.
    int Cancel();
    // 1 when the path existed and was removed.
    static int RemoveFile(char const* aPath);

    COrvoSID const& GetOwner() const { return m_owner; }
    void SetOwner(COrvoSID const& aOwner) { m_owner = aOwner; }
    CRtString const& GetAnnouncedName() const { return m_strAnnouncedName; }
    CRtString const& GetSafeName() const { return m_strSafeName; }
    // The announced name until the download starts, then the save path.
    CRtString const& GetName() const { return m_strName; }
    unsigned GetHandle() const { return m_dwHandle; }
    unsigned GetFileSize() const { return m_dwFileSize; }
    unsigned GetFirstBlock() const { return m_dwFirstBlock; }
    unsigned GetBlockCount() const { return m_dwBlockCount; }
    unsigned GetLastBlock() const { return m_dwFirstBlock + m_dwBlockCount - 1; }
    unsigned GetLastReceived() const { return m_dwLastReceived; }
    void SetLastReceived(unsigned aBlock) { m_dwLastReceived = aBlock; }
    int GetLastWritten() const { return m_nLastWritten; }
    bool IsAvailable() const { return m_bAvailable; }
    void SetAvailable(bool aAvailable) { m_bAvailable = aAvailable; }
    bool IsActive() const { return m_bActive; }
    bool IsComplete() const { return m_bComplete; }

    // The one block a retrieve is outstanding for; 0 when none.
    unsigned GetRequestedBlock() const { return m_dwRequested; }
    void SetRequestedBlock(unsigned aBlock) { m_dwRequested = aBlock; }
    // Unusable answers for the requested block so far.
    unsigned& Retries() { return m_dwRetries; }
    CFtRate& Rate() { return m_rate; }

private:
    COrvoSID m_owner;
    CRtString m_strAnnouncedName;
    CRtString m_strSafeName;
    CRtString m_strName;
    unsigned m_dwHandle;
    unsigned m_dwFileSize;
    unsigned m_dwFirstBlock;
    unsigned m_dwBlockCount;
    unsigned m_dwLastReceived;
    int m_nLastWritten = -1;
    // Block number to bytes written for it.
    std::map<unsigned, unsigned> m_received;
    unsigned long long m_qwWritten = 0;
    bool m_bAvailable = true;
    bool m_bActive = false;
    bool m_bComplete = false;
    std::unique_ptr<FileOperator> m_pFile;
    unsigned m_dwRequested = 0;
    unsigned m_dwRetries = 0;
    CFtRate m_rate;
};
