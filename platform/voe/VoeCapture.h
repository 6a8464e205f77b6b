// CVoeCapture: the stand-in engine's capture thread: the capture samples, looped, cut into 20 ms
// frames, Speex-wideband encoded behind a 12-byte RTP header and handed on in real time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CVoeCapture {
public:
    enum { FRAME_SAMPLES = 320, RTP_HEADER_LENGTH = 12, PAYLOAD_TYPE = 97 };
    // One frame: the RTP packet, its energy (the mean absolute sample), the frame's PCM bytes.
    typedef std::function<void(unsigned char* aPacket, int aLength, short aEnergy, unsigned char* aPcm,
                               int aPcmLength)>
        FrameSink;

    CVoeCapture() = default;
    ~CVoeCapture() { Stop(); }
    CVoeCapture(CVoeCapture const&) = delete;
    CVoeCapture& operator=(CVoeCapture const&) = delete;

    // False when already running or without samples.
    bool Start(std::vector<int16_t> aSamples, FrameSink aSink);
    // Ends the thread and waits for it; called on the thread itself it only lets it end.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // The mean absolute value of the samples, at most 32767.
    static short Energy(int16_t const* aSamples, size_t aCount);

private:
    void Run(std::vector<int16_t> aSamples, FrameSink aSink);
    bool WaitUntil(std::chrono::steady_clock::time_point aTime);

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
};
