// AsBrowserThread: the viewer thread: every 2 ms it takes one reassembled frame from the codec
// queue into the process-wide frame area, passes it through the codec front's key-frame gate and
// hands it to the application.
#pragma once

#include <atomic>

#include "RtEnsureSingleThread.h"
#include "RtMutex.h"
#include "RtThread.h"

class CRtH264Codec;
class IASBrowserSink;

class AsBrowserThread : public CRtThread, public CRtStopFlag {
public:
    enum {
        FRAME_AREA = 1 << 20,
        TAG_LENGTH = 8,
        CYCLE_MILLISECONDS = 2,
    };

    AsBrowserThread(bool aH323, bool aHardDecode, IASBrowserSink* aSink);

    void SetRunning(bool aRunning) { m_bRunning = aRunning; }
    void SetH323UserInside(bool aInside) { m_bH323 = aInside; }
    void SetHardDecodeSuport(bool aHard) { m_bHardDecode = aHard; }
    // Waits for the current cycle, then ends the loop and joins the thread.
    int Stop(CRtTimeValue* aTimeout = nullptr) override;

    void OnThreadInit() override;
    void OnThreadRun() override;

    // One cycle; the thread's own loop calls it, so do tests.
    void CustomProc();

protected:
    ~AsBrowserThread() override;

private:
    std::atomic<bool> m_bHardDecode;
    std::atomic<bool> m_bH323;
    bool m_bLastSoftware;
    CRtMutexThread m_mutex;
    CRtH264Codec* m_pCodec;
    std::atomic<bool> m_bRunning;
    IASBrowserSink* m_pSink;
    int m_nLastLength;
};
