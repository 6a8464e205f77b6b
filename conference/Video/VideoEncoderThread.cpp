/*
 * Decouples encoding from sending: SendVideoRtpPacket copies packets into a queue, and the loop in
 * OnThreadRun passes them to the sink one at a time. SendOne keeps the queue lock during the sink
 * call, so callers that add packets, and Stop, wait for the packet in flight. NewThread must run
 * before packets are accepted.
 */
#include "VideoEncoderThread.h"

#include "RtLog.h"
#include "VideoDataQueue.h"

typedef CRtMutexGuardT<CRtMutexThread> CGuard;

CVideoEncoderThread::CVideoEncoderThread(uint32_t aChannelId, CaptureChannelSink* aSink)
    : m_bStop(false), m_pQueue(nullptr), m_nChannelId(aChannelId), m_pSink(aSink) {}

CVideoEncoderThread::~CVideoEncoderThread() {
    Stop();
    CGuard guard(m_queueLock);
    delete m_pQueue;
    m_pQueue = nullptr;
}

int CVideoEncoderThread::NewThread() {
    RT_INFO_TRACE_THIS("CVideoEncoderThread NewThread");
    {
        CGuard guard(m_queueLock);
        delete m_pQueue;
        m_pQueue = new CVideoDataQueue(0);
    }
    // Cleared before Create, or a restarted loop would end at once.
    m_bStop = false;
    return Create(THREAD_TYPE, CRtThreadManager::TF_DETACHED);
}

void CVideoEncoderThread::SendVideoRtpPacket(const void* aPacket, int aLength, SCALABILITY_PRIORITY aPriority) {
    if (!aPacket || aLength <= 0) return;
    {
        CGuard guard(m_queueLock);
        if (!m_pQueue) return;
        m_pQueue->InsertRtpPacket(m_nChannelId, static_cast<const unsigned char*>(aPacket),
                                  static_cast<uint32_t>(aLength), static_cast<uint32_t>(aPriority));
    }
    m_wakeUp.Signal();
}

int CVideoEncoderThread::Stop(CRtTimeValue*) {
    // Set before the queue is emptied, so the loop does not start another wait.
    m_bStop = true;
    {
        CGuard guard(m_queueLock);
        if (m_pQueue) m_pQueue->ClearAllPacket();
    }
    m_wakeUp.Signal();
    return 0;
}

void CVideoEncoderThread::OnThreadRun() {
    {
        CGuard guard(m_queueLock);
        if (!m_pQueue) return;
    }
    while (!m_bStop) {
        m_wakeUp.WaitUntil([this] { return HasWork(); });
        // Stop also makes HasWork true, so the flag is tested again before sending.
        if (m_bStop) break;
        SendOne();
    }
}

bool CVideoEncoderThread::HasWork() {
    if (m_bStop) return true;
    CGuard guard(m_queueLock);
    return m_pQueue && m_pQueue->Size() > 0;
}

void CVideoEncoderThread::SendOne() {
    CGuard guard(m_queueLock);
    CVideoData* packet = m_pQueue ? m_pQueue->PopFrontPacket() : nullptr;
    // The queue can be emptied between the wake-up and this pop.
    if (!packet) return;
    if (m_pSink && packet->GetLength() > 0) {
        m_pSink->SendVideoRtpPacket(packet->GetData(), static_cast<int>(packet->GetLength()),
                                    static_cast<SCALABILITY_PRIORITY>(packet->GetPriority()));
    }
    delete packet;
}
