// CVideoDecoderThread: the decoder thread of one opened remote video. The receive path files the
// video's RTP packets here; the thread rebuilds and decodes frames with its own VPlayChannel and
// reports them, and size changes, to the IVideoSink on this thread.
#pragma once

#include <stdint.h>

#include <atomic>

#include "RtMutex.h"
#include "RtThread.h"
#include "VideoWakeUp.h"

class CVideoData;
class CVideoDataQueue;
class IVideoSink;
class VPlayChannel;
struct tagH264VideoData;

class CVideoDecoderThread : public CRtThread {
public:
    enum { PLAY_CHANNEL_SIZE = 300 };

    CVideoDecoderThread(uint32_t aVideoId, IVideoSink* aSink);

    // A fresh queue, then the detached thread is started. The registry keeps one thread a type,
    // so each decoder thread takes a user type of its own.
    int NewThread();
    // Files a copy of a received packet (key packets cut a long backlog); dropped while paused,
    // stopping or before the play channel is made.
    void InsertPacket(uint32_t aVideoId, const unsigned char* aBytes, int aLength);
    // Drops every packet from now on; the next pass reports the release.
    void Pause();
    void Resum();
    // Pauses and ends the loop at its next wake-up.
    int Stop(CRtTimeValue* aTimeout = nullptr) override;
    void SetHardDecoder(bool aHard) { m_bHardDecoding = aHard; }
    // The first play channel is made before Create returns, so packets filed right after the
    // start are kept.
    void OnThreadInit() override;
    void OnThreadRun() override;

    // An SPS unit, or an FU-A fragment of one, right behind the RTP header.
    static bool IsKeyPacket(const unsigned char* aBytes, int aLength);

protected:
    ~CVideoDecoderThread() override;

private:
    void MakePlayChannel();
    bool HasWork();
    CVideoData* PopFront();
    void Drain();
    void Decode(CVideoData const& aPacket);
    void DecodeSoftware(CVideoData const& aPacket);
    void DecodeHardware(CVideoData const& aPacket);
    // Stores and reports a size other than the last one.
    void ReportSize(tagH264VideoData const& aFrame);
    void DeleteQueue();

    std::atomic<bool> m_bPaused;
    CVideoDataQueue* m_pQueue;
    VPlayChannel* m_pPlayChannel;
    std::atomic<int> m_nLastWidth;
    std::atomic<int> m_nLastHeight;
    IVideoSink* const m_pSink;
    uint32_t const m_nVideoId;
    // Lock order: the wake lock, then the queue lock, then the queue's own mutex.
    CVideoWakeUp m_wakeUp;
    CRtMutexThread m_queueLock;
    std::atomic<bool> m_bNeedPlayChannel;
    std::atomic<bool> m_bStopping;
    std::atomic<bool> m_bHardDecoding;
    std::atomic<bool> m_bReportRelease;
};
