// CSDUserRegulator: the send queue of one member: encoded commands, whole blocks (431) cut into 405
// chunks, and pushes (401), drained in that order onto the member's connection, stopping when the
// connection would block and resuming on OnSend. BlockOwnerEvent makes the member an owner of a
// block it was sent, after the drain that finished it. The peer link supplies the count.
#pragma once

#include <stddef.h>

#include <list>

#include "RtAutoPtr.h"
#include "RtEvent.h"
#include "RtMessageBlock.h"
#include "RtReferenceControl.h"
#include "cmimconn.h"

class CSDDataPullRspn;
class CSDDataSendItem;
class CSDUser;

class CSDUserRegulator : public IRtReferenceControl {
public:
    // Block bytes (431 data still to send) one regulator queues at most: two blocks of the largest
    // size. Peers choose what they ask for, so the queue must not grow with their requests.
    enum : unsigned { MAX_QUEUED_BLOCK_BYTES = 0x4000000, CHUNK_LENGTH = 4096, MAX_TAIL_LENGTH = 6144 };

    // Holds a reference on aMember until ClearUser.
    explicit CSDUserRegulator(CSDUser& aMember);

    // 10008 for a null connection, 10015 when one is already set.
    int Initialize(IConnection* aConnection);
    void Uninitialize();
    // Queues one encoded message (401 and 431 decoded into their queues, any other type copied) and
    // drains when the connection can take data. 10008 for a 401 or 431 that does not decode, 10001
    // for a 431 past the block-byte bound; otherwise 0, even when the drain stopped.
    int SendData(CRtMessageBlock& aEncoded);
    // The connection can take data again.
    void OnSend();
    // Drops the queued 401 and 431 of a file (aBlockID 0) or of one block; commands stay.
    void ClearData(unsigned aFileHandle, unsigned aBlockID);
    // Forgets the member (its reference released).
    void ClearUser();
    // Posts the owner change to this thread's queue.
    void BlockSetOwner(unsigned aFileHandle, unsigned aBlockID);

    CSDUser* GetUser() const { return m_pUser; }
    IConnection* GetConnection() const { return m_connection.Get(); }
    bool CanSend() const { return m_bCanSend; }
    size_t GetCommandCount() const { return m_commands.size(); }
    size_t GetItemCount() const { return m_items.size(); }
    size_t GetPushCount() const { return m_pushes.size(); }
    unsigned GetQueuedBlockBytes() const { return m_queuedBlockBytes; }

protected:
    virtual ~CSDUserRegulator();

private:
    int SendData_i();
    int SendCommands();
    int SendItems();
    int SendPushes();
    // Cuts the item's rest into 405 chunks; 10013 when a send is refused, the item keeping its progress.
    int SendDataItem(CSDDataSendItem& aItem);
    int SendChunk(CSDDataSendItem& aItem, unsigned aLength);
    int QueueItem(CRtMessageBlock& aEncoded);
    int QueuePush(CRtMessageBlock& aEncoded);
    void ReleaseItem(CSDDataSendItem* aItem);
    void DropQueues();

    CSDUser* m_pUser;
    CRtAutoPtr<IConnection> m_connection;
    std::list<CRtMessageBlock*> m_commands;  // owned duplicates
    std::list<CSDDataSendItem*> m_items;     // one reference each
    std::list<CSDDataPullRspn*> m_pushes;    // one reference each
    bool m_bCanSend;
    unsigned m_queuedBlockBytes;
};

// Runs the member's BlockSetOwner on the regulator's thread once the drain has returned.
class BlockOwnerEvent : public IRtEvent {
public:
    BlockOwnerEvent(unsigned aFileHandle, unsigned aBlockID, CSDUserRegulator* aRegulator);
    int OnEventFire() override;

private:
    unsigned m_fileHandle;
    unsigned m_blockID;
    CRtAutoPtr<CSDUserRegulator> m_regulator;
};
