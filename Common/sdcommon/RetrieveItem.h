// CRetrieveItem: one block being fetched from a member: the block, its file, how far the fetch is,
// its priority, how often a source was asked and which one was asked last.
#pragma once

#include <stdint.h>

#include "RtAutoPtr.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "sdrecords.h"

class CSDUser;
class IFMBlock;

enum BlockStatus : int {
    BLOCK_STATUS_WAITING = 0,
    BLOCK_STATUS_ASKED = 1,      // a source has been asked
    BLOCK_STATUS_P2P_ASKED = 2,  // a P2P owner has been asked (the client's item sets it)
    BLOCK_STATUS_COMPLETE = 3,
};

class CRetrieveItem : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    // From the fourth request on, a retrieve of lower urgency is made urgent.
    enum { cmax_retrieve_retry = 3 };

    // Holds a reference on aBlock; status 3 at once when the block is already complete.
    CRetrieveItem(IFMBlock* aBlock, unsigned aFileHandle);

    virtual void SetPriority(SDDataPriority aPriority) { m_priority = aPriority; }
    // Every move into status 1 counts a retry.
    virtual void SetStatus(BlockStatus aStatus);
    // With a source: asked now (status 1). Without: complete or waiting again.
    virtual void SetCurRetrieve(CSDUser* aSource);
    // Never here; the client's item decides.
    virtual int IsTimeOut() { return 0; }

    IFMBlock* GetBlock() const { return m_block.Get(); }
    unsigned GetFileHandle() const { return m_fileHandle; }
    unsigned GetBlockID() const;
    BlockStatus GetStatus() const { return m_status; }
    SDDataPriority GetPriority() const { return m_priority; }
    unsigned short GetRetry() const { return m_retry; }
    CSDUser* GetCurRetrieve() const { return m_source.Get(); }
    uint64_t GetSendTime() const { return m_sendTime; }

    // " FileHandle: %d, BlockID: %d, Status: %d, Priority: %d, Retry: %d"
    CRtString GetDumpInfo() const;

protected:
    ~CRetrieveItem() override;
    // The status a request to aSource puts the item in.
    virtual BlockStatus AskedStatus(CSDUser*) const { return BLOCK_STATUS_ASKED; }

private:
    CRtAutoPtr<IFMBlock> m_block;
    unsigned m_fileHandle;
    BlockStatus m_status;
    SDDataPriority m_priority;
    unsigned short m_retry;
    CRtAutoPtr<CSDUser> m_source;
    uint64_t m_sendTime;  // tick count of the last request; 0 when none is out
};
