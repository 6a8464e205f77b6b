/*
 * Keeps copies of video packets in order of arrival, with a mutex so that threads can insert and
 * take them. Inserting allocates a CVideoData, and popping hands it over to the caller, who must
 * delete it. Clear_l takes no lock itself, so its callers hold the mutex, except the destructor,
 * which must run after all other use has ended.
 */
#include "VideoDataQueue.h"

#include <string.h>

#include <new>

typedef CRtMutexGuardT<CRtMutexThread> CGuard;

CVideoData::CVideoData(const unsigned char* aBytes, uint32_t aLength, uint32_t aPriority)
    : m_nLength(0), m_pData(nullptr), m_nPriority(aPriority) {
    if (!aBytes || aLength == 0) return;
    m_pData = new (std::nothrow) unsigned char[aLength];
    if (!m_pData) return;
    ::memcpy(m_pData, aBytes, aLength);
    // Set only after the copy, so a length above 0 means there is data.
    m_nLength = aLength;
}

CVideoData::~CVideoData() {
    delete[] m_pData;
}

CVideoDataQueue::~CVideoDataQueue() {
    Clear_l();
}

void CVideoDataQueue::InsertPacket(uint32_t aChannelId, const unsigned char* aBytes, uint32_t aLength, bool aKey) {
    if (aChannelId != m_nChannelId) return;
    CGuard guard(m_mutex);
    // A key packet arriving at a long backlog discards everything older and becomes the first in
    // the queue.
    if (aKey && m_packets.size() >= KEY_BACKLOG_LIMIT) Clear_l();
    m_packets.push_back(new CVideoData(aBytes, aLength, 0));
}

// The channel id is ignored here, and the priority is only stored; it does not change the order.
void CVideoDataQueue::InsertRtpPacket(uint32_t, const unsigned char* aBytes, uint32_t aLength, uint32_t aPriority) {
    CGuard guard(m_mutex);
    m_packets.push_back(new CVideoData(aBytes, aLength, aPriority));
}

CVideoData* CVideoDataQueue::PopFrontPacket() {
    CGuard guard(m_mutex);
    if (m_packets.empty()) return nullptr;
    CVideoData* front = m_packets.front();
    m_packets.pop_front();
    return front;
}

// The count may be out of date once the lock is released, so test PopFrontPacket for null instead.
uint32_t CVideoDataQueue::Size() {
    CGuard guard(m_mutex);
    return static_cast<uint32_t>(m_packets.size());
}

void CVideoDataQueue::ClearAllPacket() {
    CGuard guard(m_mutex);
    Clear_l();
}

void CVideoDataQueue::Clear_l() {
    for (CVideoData* packet : m_packets) delete packet;
    m_packets.clear();
}
