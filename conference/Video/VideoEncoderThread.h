// CVideoEncoderThread: the video send thread. The capture channel queues each RTP packet here on
// the encoding thread; this thread hands them, in order, to the component's send path.
#pragma once

#include <stdint.h>

#include <atomic>

#include "CaptureChannelSink.h"
#include "RtMutex.h"
#include "RtThread.h"
#include "VideoWakeUp.h"

class CVideoDataQueue;

class CVideoEncoderThread : public CRtThread, public CaptureChannelSink {
public:
    enum { THREAD_TYPE = 5488 };

    CVideoEncoderThread(uint32_t aChannelId, CaptureChannelSink* aSink);

    // A fresh queue, then the detached thread is started.
    int NewThread();
    // Queues a copy; waits while the packet in flight is being sent.
    void SendVideoRtpPacket(const void* aPacket, int aLength, SCALABILITY_PRIORITY aPriority) override;
    // Ends the loop and drops every waiting packet.
    int Stop(CRtTimeValue* aTimeout = nullptr) override;
    void OnThreadRun() override;

protected:
    ~CVideoEncoderThread() override;

private:
    bool HasWork();
    // Sends the oldest packet, if any, with the queue lock held.
    void SendOne();

    std::atomic<bool> m_bStop;
    CVideoDataQueue* m_pQueue;
    uint32_t const m_nChannelId;
    CaptureChannelSink* const m_pSink;
    // Lock order: the wake lock, then the queue lock, then the queue's own mutex.
    CRtMutexThread m_queueLock;
    CVideoWakeUp m_wakeUp;
};
