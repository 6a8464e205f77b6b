// CRtRudpEngine: the reliability machinery of one reliable-UDP connection: user messages become
// packets and datagrams, reliable packets are kept and resent until acknowledged, the round-trip
// time is measured, and received packets are acknowledged, deduplicated, sequenced, ordered and
// joined before their connection handles them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <map>
#include <vector>

#include "RtBitStream.h"
#include "RtMemoryPool.h"
#include "RtRudpAckList.h"
#include "RtRudpPacket.h"
#include "RtRudpReceiveWindow.h"
#include "RtRudpSplitList.h"

class CRtMessageBlock;

// The connection's state word.
enum {
    RT_RUDP_STATE_MADE = 0,
    RT_RUDP_STATE_CLOSED = 1,
    RT_RUDP_STATE_SYNC_SENT = 2,
    RT_RUDP_STATE_SYNC_ANSWERED = 3,
    RT_RUDP_STATE_CONNECTING = 4,
    RT_RUDP_STATE_CONNECTED = 5,
};

// The reason a connection ends with when nothing was acknowledged (or received) for too long.
constexpr int RT_RUDP_REASON_CONNECTION_LOST = 20024;
// SendPdu on a closed connection.
constexpr int RT_RUDP_ERROR_CLOSED = 20003;

typedef CRtMemoryPoolT<RtRudpPacket> RtRudpPacketPool;
// Free packets the shared pool keeps when a connection releases its state.
constexpr unsigned RT_RUDP_POOL_MAX_FREE = 128;

// What the engine needs of its connection. Every call comes on the network thread from within an
// engine call; the connection may Release the engine from any of them.
class IRtRudpEngineSink {
public:
    // The connection's state word (RT_RUDP_STATE_*).
    virtual unsigned short GetRudpState() const = 0;
    // One datagram for the UDP transport: its result, 10005 when there is none.
    virtual int SendRudpDatagram(CRtMessageBlock& aDatagram) = 0;
    // A whole packet, deduplicated, sequenced or ordered and joined; lent for the call.
    virtual void HandleReceivedPacket(RtRudpPacket& aPacket) = 0;
    // Room is back after a 10013 (the upper OnSend).
    virtual void OnRudpSendReady() = 0;

protected:
    virtual ~IRtRudpEngineSink() = default;
};

// Network thread only; no locks. Times are microseconds, passed in by the caller: the receive
// path takes the start of the last send cycle as its "now".
class CRtRudpEngine {
public:
    enum {
        DEFAULT_MAX_SEND_BUFFER = 8192,
        INITIAL_RTT_MS = 100,
        INITIAL_RESEND_INTERVAL_US = 240000,
        // Ordered packets one channel holds back before it is reset.
        MAX_HELD_ORDERED = 8192,
    };
    static constexpr uint64_t CONNECTION_TIMEOUT_US = 180ull * 1000 * 1000;

    CRtRudpEngine(IRtRudpEngineSink* aSink, RtRudpPacketPool& aPool);
    ~CRtRudpEngine();
    CRtRudpEngine(CRtRudpEngine const&) = delete;
    CRtRudpEngine& operator=(CRtRudpEngine const&) = delete;

    // Reliability, priority and channel out of range are taken as 4, 2 and 0.
    // A user send: 0, 10009 unless connected, 10013 when the buffer is full (then OnRudpSendReady
    // follows once room is back), 10008 for a message beyond the largest one the peer joins.
    // With aTake the chain (DUPLICATED segments) is the engine's on 0, else it is copied.
    int SendBuffered(uint8_t aType, CRtMessageBlock& aMessage, unsigned aReliability, unsigned aPriority,
                     unsigned aChannel, int aResendBudget, bool aTake);
    // A packet made at once (handshake, shutdown, keep-alive); aMessage may be null. 20003 when
    // the connection is closed. With aCopy the chain is copied, else taken.
    int SendPdu(uint8_t aType, CRtMessageBlock* aMessage, unsigned aReliability, unsigned aPriority,
                unsigned aChannel, int aResendBudget, bool aCopy);
    // One send cycle: RT_RUDP_REASON_CONNECTION_LOST when nothing was acknowledged for too long,
    // else the result of sending.
    int RunSendCycle(uint64_t aNow);
    // Builds and sends datagrams now; a failed send is kept for the next call.
    int UpdateSending(uint64_t aNow, bool aWithResends);
    // Turns every buffered user send into packets.
    void FlushSendRing();
    // One data datagram from the UDP transport.
    void OnReceive_i(CRtMessageBlock& aDatagram);
    // Returns every packet to the pool and forgets everything; a second call does nothing.
    void Release();

    // Capped to RT_RUDP_MIN_MTU .. RT_RUDP_MAX_MTU.
    void SetMtu(unsigned aMtu);
    unsigned GetMtu() const { return m_dwMtu; }
    void SetMaxSendBufferSize(unsigned aSize) { m_dwMaxSendBuffer = aSize; }
    unsigned GetMaxSendBufferSize() const { return m_dwMaxSendBuffer; }
    unsigned GetBufferedBytes() const { return m_dwBytesAdded - m_dwBytesReleased; }

    // For the connection's keep-alive tick.
    bool TakeSentFlag();
    uint16_t TakeReceiveDrops();
    uint16_t TakeSendDrops();
    uint16_t GetExtraResendCount() const { return m_wExtraResend; }
    void SetExtraResendCount(uint16_t aCount) { m_wExtraResend = aCount; }
    size_t GetHeldOrderedCount(unsigned aChannel) const;
    uint64_t GetLastReceiveTime() const { return m_LastReceiveTime; }
    uint64_t GetLastCycleTime() const { return m_LastCycleTime; }

    int64_t GetRttMs() const { return m_RttMs; }
    int64_t GetResendIntervalUs() const { return m_ResendIntervalUs; }
    size_t GetAwaitingAckCount() const { return m_ResendMap.size(); }
    uint64_t GetNoAckStart() const { return m_NoAckStart; }

private:
    struct CSendRecord {
        uint8_t m_cType;
        CRtMessageBlock* m_pPayload;
        unsigned m_dwReliability;  // above 4 taken as 4
        unsigned m_dwPriority;
        unsigned m_dwChannel;
        int m_nResendBudget;
    };
    struct COrderingChannel {
        uint16_t m_wSequencedWrite = 0;
        uint16_t m_wOrderedWrite = 0;
        uint16_t m_wSequencedRead = 0;
        uint16_t m_wOrderedRead = 0;
        std::map<uint16_t, RtRudpPacket*> m_Held;  // ordered packets by ordering index
    };

    int MakePacket(CSendRecord const& aRecord);
    int QueueSplit(RtRudpPacket* aPacket);
    size_t GenerateDatagram(uint64_t aNow, bool aWithResends);
    void WriteAcks();
    bool WriteResends(uint64_t aNow);
    void WriteNewPackets(uint64_t aNow);
    bool Fits(RtRudpPacket const& aPacket) const;
    void WritePacket(RtRudpPacket const& aPacket);
    void DropResend(RtRudpPacket* aPacket);
    int SendDatagram();
    void CheckOnSend();

    void ApplyAcks(std::vector<RtRudpAckRange> const& aRanges, uint64_t aNow);
    void UpdateRtt(int64_t aSum, unsigned aSamples);
    void ProcessPacket(RtRudpPacket* aPacket, uint64_t aNow);
    void ProcessSequenced(RtRudpPacket* aPacket, uint64_t aNow);
    void ProcessOrdered(RtRudpPacket* aPacket);
    void HoldOrdered(COrderingChannel& aChannel, RtRudpPacket* aPacket);
    void ResetOrdered(COrderingChannel& aChannel, RtRudpPacket* aPacket);
    void Handle(RtRudpPacket* aPacket);
    void FreePacket(RtRudpPacket* aPacket);
    void FreeAll(std::deque<RtRudpPacket*>& aQueue);

    IRtRudpEngineSink* m_pSink;
    RtRudpPacketPool& m_Pool;
    bool m_bReleased = false;

    unsigned m_dwMtu = RT_RUDP_DEFAULT_MTU;
    unsigned m_dwMaxSendBuffer = DEFAULT_MAX_SEND_BUFFER;

    std::deque<CSendRecord> m_SendRing;
    std::deque<RtRudpPacket*> m_SendQueues[RT_RUDP_PRIORITY_COUNT];
    std::deque<RtRudpPacket*> m_ResendQueue;        // by last transmission
    std::map<uint16_t, RtRudpPacket*> m_ResendMap;  // not yet acknowledged, by packet number
    CRtRudpAckList m_AckList;
    CRtRudpReceiveWindow m_Window;
    COrderingChannel m_Channels[RT_RUDP_CHANNEL_COUNT];
    CRtRudpSplitList m_SplitList;

    uint16_t m_wNextPacketNo = 0;
    uint16_t m_wNextSplitId = 0;
    uint32_t m_dwBytesAdded = 0;
    uint32_t m_dwBytesReleased = 0;
    bool m_bBlocked = false;
    bool m_bAcksSentLast = false;
    bool m_bSent = false;
    uint16_t m_wReceiveDrops = 0;
    uint16_t m_wSendDrops = 0;
    uint16_t m_wExtraResend = 0;

    uint64_t m_LastCycleTime = 0;
    uint64_t m_LastReceiveTime = 0;
    uint64_t m_NoAckStart = 0;
    int64_t m_RttMs = INITIAL_RTT_MS;
    int64_t m_ResendIntervalUs = INITIAL_RESEND_INTERVAL_US;

    CRtBitStream m_OutStream;
    bool m_bDatagramPending = false;
    bool m_bHasAcksBitWritten = false;  // in the datagram being generated
};
