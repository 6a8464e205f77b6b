/*
 * Turns the queued RTP packets of one remote video into frames on a thread of its own.
 * InsertPacket files copies under the queue lock, and OnThreadRun sleeps until HasWork is true,
 * drains the queue through the play channel and reports to the sink. Pause, Resum and Stop set
 * atomic flags for the loop to read and leave the play channel, used without a lock, to the
 * decoder thread. NewThread must come first, because without a queue packets are dropped and the
 * loop returns at once.
 */
#include "VideoDecoderThread.h"

#include "IVideoSink.h"
#include "RTPHeader.h"
#include "RtLog.h"
#include "VPlayChannel.h"
#include "VideoDataQueue.h"

typedef CRtMutexGuardT<CRtMutexThread> CGuard;

namespace {
const unsigned char kNalTypeMask = 0x1F;
const unsigned char kNalSps = 7;
const unsigned char kNalFuA = 28;
// The NAL header, and for FU-A the fragment header, must follow the RTP header.
const unsigned kKeyTestPayload = 2;
}  // namespace

CVideoDecoderThread::CVideoDecoderThread(uint32_t aVideoId, IVideoSink* aSink)
    : m_bPaused(false),
      m_pQueue(nullptr),
      m_pPlayChannel(nullptr),
      m_nLastWidth(0),
      m_nLastHeight(0),
      m_pSink(aSink),
      m_nVideoId(aVideoId),
      m_bNeedPlayChannel(true),
      m_bStopping(false),
      m_bHardDecoding(false),
      m_bReportRelease(false) {}

// OnThreadRun nulls both pointers on its way out, so this frees what is left when the loop did not
// run to its end.
CVideoDecoderThread::~CVideoDecoderThread() {
    DeleteQueue();
    delete m_pPlayChannel;
}

int CVideoDecoderThread::NewThread() {
    RT_INFO_TRACE_THIS("CVideoDecoderThread NewThread, videoId=" << m_nVideoId);
    {
        CGuard guard(m_queueLock);
        delete m_pQueue;
        m_bStopping = false;
        m_bReportRelease = false;
        m_pQueue = new CVideoDataQueue(m_nVideoId);
    }
    return Create(CRtThreadManager::Instance()->GetAndIncreamUserType(), CRtThreadManager::TF_DETACHED);
}

bool CVideoDecoderThread::IsKeyPacket(const unsigned char* aBytes, int aLength) {
    if (!aBytes || aLength <= 0) return false;
    RTPHeader header(const_cast<unsigned char*>(aBytes), static_cast<unsigned>(aLength));
    // At least three payload bytes are needed. A first byte 0x67 masks to 7, an SPS; 0x7C masks to
    // 28, and a following 0x87 masks to 7, a fragment of an SPS.
    if (header.get_payload_size() <= kKeyTestPayload) return false;
    const unsigned char* payload = aBytes + header.get_header_size();
    unsigned char type = payload[0] & kNalTypeMask;
    return type == kNalSps || (type == kNalFuA && (payload[1] & kNalTypeMask) == kNalSps);
}

void CVideoDecoderThread::InsertPacket(uint32_t aVideoId, const unsigned char* aBytes, int aLength) {
    if (m_bPaused || !aBytes || aLength < 1) return;
    bool key = IsKeyPacket(aBytes, aLength);
    {
        CGuard guard(m_queueLock);
        if (m_pQueue && !m_bStopping && !m_bNeedPlayChannel) {
            m_pQueue->InsertPacket(aVideoId, aBytes, static_cast<uint32_t>(aLength), key);
        }
    }
    // Signalled after the queue lock is released, because the wake lock comes first in the lock
    // order.
    m_wakeUp.Signal();
}

void CVideoDecoderThread::Pause() {
    m_bPaused = true;
    {
        CGuard guard(m_queueLock);
        if (m_pQueue) m_pQueue->ClearAllPacket();
    }
    // Set before the signal, so the woken loop sees it.
    m_bReportRelease = true;
    m_wakeUp.Signal();
}

void CVideoDecoderThread::Resum() {
    // With the last size at zero, the next decoded frame reports its size even if it did not
    // change during the pause.
    m_nLastWidth = 0;
    m_nLastHeight = 0;
    m_bPaused = false;
    m_bReportRelease = false;
}

int CVideoDecoderThread::Stop(CRtTimeValue*) {
    // Pause also requests the release report, so the sink hears of it before the loop ends. Stop
    // itself does not wait for that end.
    Pause();
    m_bStopping = true;
    m_wakeUp.Signal();
    return 0;
}

void CVideoDecoderThread::OnThreadRun() {
    {
        CGuard guard(m_queueLock);
        if (!m_pQueue) return;
    }
    for (;;) {
        if (m_bNeedPlayChannel) MakePlayChannel();
        m_wakeUp.WaitUntil([this] { return HasWork(); });
        Drain();
        // The exchange reads and clears the flag in one step, so one request gives one report.
        if (m_bReportRelease.exchange(false) && m_pSink) m_pSink->OnDecoderRelease(m_nVideoId, 1);
        if (m_bStopping) break;
    }
    // Raised before anything is freed, so InsertPacket refuses packets from here on.
    m_bNeedPlayChannel = true;
    DeleteQueue();
    delete m_pPlayChannel;
    m_pPlayChannel = nullptr;
}

void CVideoDecoderThread::OnThreadInit() {
    MakePlayChannel();
}

void CVideoDecoderThread::MakePlayChannel() {
    delete m_pPlayChannel;
    m_pPlayChannel = new VPlayChannel();
    m_pPlayChannel->Init(PLAY_CHANNEL_SIZE, PLAY_CHANNEL_SIZE);
    m_bNeedPlayChannel = false;
}

bool CVideoDecoderThread::HasWork() {
    if (m_bStopping || m_bReportRelease) return true;
    CGuard guard(m_queueLock);
    return m_pQueue && m_pQueue->Size() > 0;
}

CVideoData* CVideoDecoderThread::PopFront() {
    // Held for the pop alone; decoding runs unlocked, so the receive path can go on filing.
    CGuard guard(m_queueLock);
    return m_pQueue ? m_pQueue->PopFrontPacket() : nullptr;
}

void CVideoDecoderThread::Drain() {
    while (CVideoData* packet = PopFront()) {
        if (m_pPlayChannel && packet->GetLength() > 0) Decode(*packet);
        delete packet;
    }
}

void CVideoDecoderThread::Decode(CVideoData const& aPacket) {
    if (m_bHardDecoding) {
        DecodeHardware(aPacket);
    } else {
        DecodeSoftware(aPacket);
    }
}

void CVideoDecoderThread::DecodeSoftware(CVideoData const& aPacket) {
    tagH264VideoData frame = {};
    // The packet reaches the play channel before the sink is tested, so decoding follows the
    // stream even without a sink.
    if (!m_pPlayChannel->ReceivePacket(aPacket.GetData(), static_cast<int>(aPacket.GetLength()), frame) || !m_pSink) {
        return;
    }
    ReportSize(frame);
    if (!m_bPaused) m_pSink->OnVideoData(frame.data, frame.length, static_cast<int>(m_nVideoId));
}

void CVideoDecoderThread::DecodeHardware(CVideoData const& aPacket) {
    tagH264VideoData frame = {};
    if (!m_pPlayChannel->ReceivePacketAndGetOneFrameStream(aPacket.GetData(), static_cast<int>(aPacket.GetLength()),
                                                           frame) ||
        m_bPaused || !m_pSink) {
        return;
    }
    // A zero size is not passed on, as it would overwrite the last real one.
    if (frame.width != 0 && frame.height != 0) ReportSize(frame);
    if (frame.length != 0) m_pSink->OnVideoData(frame.data, frame.length, static_cast<int>(m_nVideoId));
}

void CVideoDecoderThread::ReportSize(tagH264VideoData const& aFrame) {
    // Callers have checked the sink. Frames of 640x480, 640x480 and 1280x720 give two reports.
    if (aFrame.width == m_nLastWidth && aFrame.height == m_nLastHeight) return;
    m_nLastWidth = aFrame.width;
    m_nLastHeight = aFrame.height;
    m_pSink->OnDecoderResolutionChanged(m_nVideoId, aFrame.width, aFrame.height);
}

void CVideoDecoderThread::DeleteQueue() {
    CGuard guard(m_queueLock);
    delete m_pQueue;
    m_pQueue = nullptr;
}
