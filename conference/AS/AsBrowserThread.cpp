/*
 * Takes reassembled frames from the process-wide codec queue and gives them to the application.
 * Each cycle sleeps, clears what the previous frame left in the frame area, reads at most one
 * frame with its tag, reports a changed decode method and lets the codec decide whether the frame
 * goes on. Stop uses the same mutex as the cycle, so it sets the stop flag only between two
 * cycles.
 */
#include "AsBrowserThread.h"

#include <string.h>

#include "IAS.h"
#include "RtCodecQueue.h"
#include "RtH264Codec.h"
#include "RtThreadManager.h"

namespace {
typedef CRtMutexGuardT<CRtMutexThread> CGuard;

// Held once per process, like the codec queue; only the viewer thread touches it.
unsigned char* FrameArea() {
    static unsigned char* s_pArea = new unsigned char[AsBrowserThread::FRAME_AREA]();
    return s_pArea;
}
}  // namespace

AsBrowserThread::AsBrowserThread(bool aH323, bool aHardDecode, IASBrowserSink* aSink)
    : m_bHardDecode(aHardDecode),
      m_bH323(aH323),
      m_bLastSoftware(false),
      m_pCodec(CRtH264Codec::GetInstance()),
      m_bRunning(true),
      m_pSink(aSink),
      m_nLastLength(0) {}

AsBrowserThread::~AsBrowserThread() {
    m_bRunning = false;
    SetStopFlag();
}

void AsBrowserThread::OnThreadInit() {
    memset(FrameArea(), 0, FRAME_AREA);
    m_nLastLength = 0;
    m_Est.Reset2CurrentThreadId();
    SetStartFlag();
}

void AsBrowserThread::OnThreadRun() {
    CRtCodecQueue::Instance()->Reset();
    while (!IsFlagStopped() && m_bRunning) CustomProc();
    RT_INFO_TRACE_THIS("[AS]AsBrowserThread::OnThreadRun exit(0)");
}

void AsBrowserThread::CustomProc() {
    CGuard guard(m_mutex);
    CRtThreadManager::SleepMs(CYCLE_MILLISECONDS);
    unsigned char* area = FrameArea();
    // Only what the last frame used can be non-zero.
    memset(area, 0, static_cast<size_t>(m_nLastLength));
    m_nLastLength = 0;
    CRtCodecQueue* queue = CRtCodecQueue::Instance();
    if (queue->GetNodeNum() <= 0) return;
    unsigned tag[2] = {0, 0};
    int length = 0;
    int tagLength = 0;
    if (!queue->Read(area, FRAME_AREA, length, tag, TAG_LENGTH, tagLength) || length <= 0) return;
    m_nLastLength = length;
    bool software = !m_bHardDecode;
    // Starts as false, so hardware decoding is not reported at first, while software decoding is
    // reported with the first frame. Without a sink the old value stays, and the report is tried
    // again with the next frame.
    if (software != m_bLastSoftware) {
        if (m_pSink) {
            m_pSink->OnAsShareChangeDecodeMethod(software);
            m_bLastSoftware = software;
        } else {
            RT_ERROR_TRACE_THIS("[AS]AsBrowserThread::CustomProc m_BrowserSink is NULL");
        }
    }
    char* out = nullptr;
    int outLength = 0;
    int width = 0;
    int height = 0;
    // A tag shorter than 8 bytes counts as no key frame.
    int key = tagLength >= TAG_LENGTH ? static_cast<int>(tag[1]) : 0;
    if (m_pCodec->DecodeFromH264Tag(&out, outLength, nullptr, reinterpret_cast<char*>(area), length, key, width,
                                    height, 0) == 1 &&
        outLength > 0 && m_pSink) {
        // The frame area, not the front's buffer: a stream head may free that one meanwhile.
        m_pSink->OnRecieveData_Browser(area, length, SEND_DATA_TYPE_H264, 0, 0);
    }
}

int AsBrowserThread::Stop(CRtTimeValue*) {
    RT_INFO_TRACE_THIS("[AS]AsBrowserThread::Stop Join");
    {
        CGuard guard(m_mutex);
        SetStopFlag();
    }
    return 0;
}
