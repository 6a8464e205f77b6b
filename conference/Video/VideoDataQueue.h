// CVideoData and CVideoDataQueue: one queued video packet (an owned copy with its send priority)
// and the locked first-in first-out list of them that a send or decoder thread drains.
#pragma once

#include <stdint.h>

#include <deque>

#include "RtMutex.h"

class CVideoData {
public:
    // Copies aLength bytes; no bytes, a length of 0 or no memory gives an empty record.
    CVideoData(const unsigned char* aBytes, uint32_t aLength, uint32_t aPriority);
    ~CVideoData();
    CVideoData(CVideoData const&) = delete;
    CVideoData& operator=(CVideoData const&) = delete;

    const unsigned char* GetData() const { return m_pData; }
    uint32_t GetLength() const { return m_nLength; }
    uint32_t GetPriority() const { return m_nPriority; }

private:
    uint32_t m_nLength;
    unsigned char* m_pData;
    uint32_t m_nPriority;
};

class CVideoDataQueue {
public:
    // A backlog this long is dropped when a key packet arrives.
    enum { KEY_BACKLOG_LIMIT = 50 };

    explicit CVideoDataQueue(uint32_t aChannelId) : m_nChannelId(aChannelId) {}
    ~CVideoDataQueue();
    CVideoDataQueue(CVideoDataQueue const&) = delete;
    CVideoDataQueue& operator=(CVideoDataQueue const&) = delete;

    // A received packet of this queue's channel; a key packet first drops a long backlog.
    void InsertPacket(uint32_t aChannelId, const unsigned char* aBytes, uint32_t aLength, bool aKey);
    // A packet to send, appended without any check.
    void InsertRtpPacket(uint32_t aChannelId, const unsigned char* aBytes, uint32_t aLength, uint32_t aPriority);
    // The oldest record or null; the caller deletes it.
    CVideoData* PopFrontPacket();
    uint32_t Size();
    void ClearAllPacket();
    uint32_t GetChannelId() const { return m_nChannelId; }

private:
    void Clear_l();

    CRtMutexThread m_mutex;
    std::deque<CVideoData*> m_packets;
    uint32_t const m_nChannelId;
};
