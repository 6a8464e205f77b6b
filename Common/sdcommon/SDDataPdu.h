// The block-transfer messages: chunks of a block (401, 405), refusals and results (402, 406, 412),
// aborts (403, 407), the block request (404) and the whole block queued for sending (431).
#pragma once

#include "OrvoSvrDataPdu.h"
#include "sdpdu.h"

// 405, both ways: one chunk of a requested block. Encode writes the 48 fixed bytes into the block
// and links a shared duplicate of the chunk behind it (free the chain with DestroyChained); Decode
// takes every byte after the fixed fields as the chunk, sharing the received data blocks.
class CSDDataPullRspn : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_DATA_PULL_RSPN, FIXED_BODY_LENGTH = 16 };

    CSDDataPullRspn();
    // Keeps a shared duplicate of aData, which stays the caller's.
    CSDDataPullRspn(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                    unsigned aBlockID, unsigned aTotalLen, unsigned aPosition, CRtMessageBlock const& aData);
    // Without data yet: TakeData gives it its chunk.
    CSDDataPullRspn(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                    unsigned aBlockID, unsigned aTotalLen, unsigned aPosition);

    // 10001 also when the chunk could not be duplicated at construction.
    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    // Header and fixed fields: the chunk travels in further segments.
    int GetLength() override;

    // Shares the next aLength unread bytes of aFrom as the chunk, advancing aFrom; 10001, taking
    // nothing, when fewer remain.
    int TakeData(CRtMessageBlock& aFrom, unsigned aLength) { return m_data.TakeShared(aFrom, aLength); }

    unsigned GetFileHandle() const { return m_fileHandle; }
    unsigned GetBlockID() const { return m_blockID; }
    unsigned GetTotalLen() const { return m_totalLen; }
    unsigned GetPosition() const { return m_position; }
    // Null when there is none; owned by the message.
    CRtMessageBlock* GetData() const { return m_data.Get(); }
    unsigned GetDataLength() const { return m_data.GetLength(); }

protected:
    explicit CSDDataPullRspn(unsigned short aType);
    CSDDataPullRspn(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                    unsigned aFileHandle, unsigned aBlockID, unsigned aTotalLen, unsigned aPosition,
                    CRtMessageBlock const& aData);

private:
    unsigned m_fileHandle;
    unsigned m_blockID;
    unsigned m_totalLen;
    unsigned m_position;
    COrvoPduPayload m_data;
};

// 401, up: a chunk of a block the client shares, laid out as 405.
class CSDDataPush : public CSDDataPullRspn {
public:
    enum { PDU_TYPE = SD_DATA_PUSH };

    CSDDataPush();
    CSDDataPush(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle, unsigned aBlockID,
                unsigned aTotalLen, unsigned aPosition, CRtMessageBlock const& aData);
};

// 406, both ways: a request that cannot be served. The body repeats the destination, and the
// decoded destination is that copy.
class CSDDataPullRspnFail : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_DATA_PULL_RSPN_FAIL, BODY_LENGTH = 24 };

    CSDDataPullRspnFail();
    CSDDataPullRspnFail(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                        unsigned aBlockID, int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned GetFileHandle() const { return m_fileHandle; }
    unsigned GetBlockID() const { return m_blockID; }
    int GetResult() const { return m_result; }

protected:
    explicit CSDDataPullRspnFail(unsigned short aType);
    CSDDataPullRspnFail(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                        unsigned aFileHandle, unsigned aBlockID, int aResult);

private:
    unsigned m_fileHandle;
    unsigned m_blockID;
    int m_result;
};

// 402, down: the result of a push, laid out as 406.
class CSDDataPushConfirm : public CSDDataPullRspnFail {
public:
    enum { PDU_TYPE = SD_DATA_PUSH_CONFIRM };

    CSDDataPushConfirm();
    CSDDataPushConfirm(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                       unsigned aBlockID, int aResult);
};

// 412: a P2P transfer's result, laid out as 406; the client neither sends nor handles it.
class CSDDataP2pConfirm : public CSDDataPullRspnFail {
public:
    enum { PDU_TYPE = SD_DATA_P2P_CONFIRM };

    CSDDataP2pConfirm();
    CSDDataP2pConfirm(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                      unsigned aBlockID, int aResult);
};

// 407, both ways: a requester withdraws a block request, or (fileAbort non-zero) a whole file.
class CSDDataPullAbort : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_DATA_PULL_ABORT, BODY_LENGTH = 12 };

    CSDDataPullAbort();
    CSDDataPullAbort(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                     unsigned aBlockID, int aFileAbort);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned GetFileHandle() const { return m_fileHandle; }
    unsigned GetBlockID() const { return m_blockID; }
    int GetFileAbort() const { return m_fileAbort; }

protected:
    explicit CSDDataPullAbort(unsigned short aType);
    CSDDataPullAbort(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                     unsigned aFileHandle, unsigned aBlockID, int aFileAbort);

private:
    unsigned m_fileHandle;
    unsigned m_blockID;
    int m_fileAbort;
};

// 403, up: a cancelled share, laid out as 407.
class CSDDataPushAbort : public CSDDataPullAbort {
public:
    enum { PDU_TYPE = SD_DATA_PUSH_ABORT };

    CSDDataPushAbort();
    CSDDataPushAbort(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                     unsigned aBlockID, int aFileAbort);
};

// 404, both ways: a request for one block at a priority (smaller is more urgent).
class CSDDataPullRqst : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_DATA_PULL_RQST, BODY_LENGTH = 9 };

    CSDDataPullRqst();
    CSDDataPullRqst(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                    unsigned aBlockID, unsigned char aPriority);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned GetFileHandle() const { return m_fileHandle; }
    unsigned GetBlockID() const { return m_blockID; }
    unsigned char GetBlockPriority() const { return m_priority; }

private:
    unsigned m_fileHandle;
    unsigned m_blockID;
    unsigned char m_priority;
};

// 431, inside the sender only: a whole block for a member's regulator, which sends it as 405
// chunks. Its progress (sendPos, sendLen) lets a blocked send resume mid-block. The block's bytes
// are shared, never copied; GetData() starts at the first byte still to send.
class CSDDataSendItem : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_DATA_SEND_ITEM, FIXED_BODY_LENGTH = 22 };

    CSDDataSendItem();
    // Keeps a shared duplicate of aData, the block's whole bytes, which stay the caller's.
    CSDDataSendItem(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aFileHandle,
                    unsigned aBlockID, unsigned aTotalLen, unsigned short aPriority, unsigned aSendPos,
                    unsigned aSendLen, CRtMessageBlock const& aData);
    ~CSDDataSendItem() override;

    // The fixed fields, then the whole data linked behind (free the chain with DestroyChained).
    int Encode(CRtMessageBlock& aMb) const override;
    // 10015 when the data does not hold sendPos bytes and then sendLen more.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    // Gives aChunk the next aLength bytes still to send (shared), without moving the progress;
    // 10001 when fewer remain.
    int ShareChunk(unsigned aLength, CSDDataPullRspn& aChunk);
    // Counts aLength bytes as sent: sendPos grows and sendLen shrinks by it.
    void CommitChunk(unsigned aLength);

    unsigned GetFileHandle() const { return m_fileHandle; }
    unsigned GetBlockID() const { return m_blockID; }
    unsigned GetTotalLen() const { return m_totalLen; }
    unsigned short GetBlockPriority() const { return m_priority; }
    unsigned GetSendPos() const { return m_sendPos; }
    unsigned GetSendLen() const { return m_sendLen; }
    // The bytes from sendPos on, or null when the item has none.
    CRtMessageBlock* GetData() const { return m_blockData; }

private:
    // The cursor: a shared duplicate of the whole data, read from sendPos on.
    int MakeCursor();
    void FreeCursor();

    unsigned m_fileHandle;
    unsigned m_blockID;
    unsigned m_totalLen;
    unsigned short m_priority;
    unsigned m_sendPos;
    unsigned m_sendLen;
    COrvoPduPayload m_wholeData;
    CRtMessageBlock* m_blockData;
};
