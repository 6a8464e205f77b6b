// CRtConnRlbTcpSendBuffer: the send side of one reliable TCP connection: queued data units, sent
// "G" units kept until the peer confirms them, and the encoded bytes the transport has not taken.
#pragma once

#include <stddef.h>

#include <deque>

#include "RtMemoryPool.h"
#include "RtRlbTcpPdu.h"
#include "RtTransportInterface.h"

// What the send buffer needs of its connection.
class IRtConnRlbTcpSendBufferOwner {
public:
    // The connection type word: its acknowledgement bit chooses "F" and "G" over "E".
    virtual unsigned GetConnType() const = 0;
    // The count of "G" units received, written into every ack field that leaves.
    virtual unsigned short GetRecvGCount() const = 0;
    // The TCP transport below; null while there is none.
    virtual IRtTransport* GetTcpTransport() const = 0;
    // An ack is leaving: the received bytes waiting for one start from 0 again.
    virtual void ResetBytesSinceAck() = 0;

protected:
    virtual ~IRtConnRlbTcpSendBufferOwner() = default;
};

typedef CRtMemoryPoolT<CRtConnRlbTcpPduData> RlbTcpPduDataPoolType;
// The process-wide pool "RlbTcpPduDataPool", filled with 64 units when the library loads and
// freed at exit by the clean-up list; network thread only.
RlbTcpPduDataPoolType& RtRlbTcpPduDataPool();

// Network thread only, called from within the connection. A non-zero result of a send means the
// transport took a leading part at most; the rest stays pending until the connection's OnSend
// calls SendEncodedData, and nothing new leaves before it.
class CRtConnRlbTcpSendBuffer {
public:
    enum { DEFAULT_MAX_SIZE = 8192 };

    explicit CRtConnRlbTcpSendBuffer(IRtConnRlbTcpSendBufferOwner* aOwner);
    // Returns every unit to the pool.
    virtual ~CRtConnRlbTcpSendBuffer();
    CRtConnRlbTcpSendBuffer(CRtConnRlbTcpSendBuffer const&) = delete;
    CRtConnRlbTcpSendBuffer& operator=(CRtConnRlbTcpSendBuffer const&) = delete;

    // 0 is taken as 1.
    void SetMaxSize(unsigned aMaxSize) { m_dwMaxSize = aMaxSize ? aMaxSize : 1; }
    unsigned GetMaxSize() const { return m_dwMaxSize; }
    // Payload bytes queued and sent in "G" units not yet acknowledged.
    unsigned GetBufferedBytes() const { return m_dwBufferedBytes; }
    bool IsFull() const { return m_dwBufferedBytes >= m_dwMaxSize; }
    bool IsQueueEmpty() const { return m_Queue.empty(); }
    bool HasEncodedData() const { return m_pEncoded != nullptr; }
    unsigned short GetSentGCount() const { return m_wSentGCount; }
    size_t GetUnackedCount() const { return m_Unacked.size(); }

    // Queues aPayload (a heap chain of DUPLICATED segments, aLength bytes, taken over) as one data
    // unit. Every priority shares one queue, in the order of the calls. 0, or 10007 with the
    // payload left to the caller.
    int AddData(CRtMessageBlock* aPayload, unsigned aLength, IRtTransport::DataPriority aPriority,
                int aNeedAck);
    // Encodes every queued unit and sends; the transport's result (0: all taken), 10009 without
    // a transport (nothing is encoded then).
    int SendBuffer();
    // Sends what is pending: 0 when nothing is or all was taken.
    int SendEncodedData();
    // Frees the "G" units the peer confirms; true when the buffered bytes are below the maximum.
    bool OnRecvAck(unsigned short aAck);
    // After a resume on a new transport: applies the peer's ack, then sends every unit still
    // unconfirmed again, in its first order, before anything queued. The transport's result.
    int OnReconnect(unsigned short aAck);
    // A "D" or "H": behind what is pending (0), or sent at once (the transport's result).
    int SendKeepAlive();
    int SendRtt(unsigned aValue);
    void ReleaseEncodedData();
    // Drops the pending bytes and returns every unit to the pool.
    void Release();

private:
    // Appends a copy of the encoded unit (header and its payload, linked) to the pending chain.
    int AppendEncoded(CRtConnRlbTcpPduData const& aUnit);
    // Appends a copy of aChain (data blocks shared) to the pending chain.
    int AppendChain(CRtMessageBlock const& aChain);
    template <class Pdu>
    int SendControl(Pdu const& aPdu, unsigned aLength);
    void FreeUnit(CRtConnRlbTcpPduData* aUnit);

    IRtConnRlbTcpSendBufferOwner* m_pOwner;
    unsigned m_dwMaxSize = DEFAULT_MAX_SIZE;
    unsigned m_dwBufferedBytes = 0;
    unsigned short m_wSentGCount = 0;
    std::deque<CRtConnRlbTcpPduData*> m_Queue;
    std::deque<CRtConnRlbTcpPduData*> m_Unacked;  // sent "G" units, in sending order
    CRtMessageBlock* m_pEncoded = nullptr;        // DUPLICATED segments
};
