/*
 * Plays a sample buffer out at the pace of a live microphone. Start moves the samples and the sink
 * to a new thread, where Run cuts a frame, measures it, encodes it and calls the sink about every
 * 20 ms. The thread owns samples, encoder and buffers; the stop flag is shared, guarded by m_lock,
 * with m_wake to cut a wait short. The sink runs on that thread and gets pointers into Run's stack
 * buffers, valid for the length of the call.
 */
#include "VoeCapture.h"

#include <speex/speex.h>

#include <cstdlib>

namespace {

// Quality 8 gives about 70 bytes a frame, far below what one packet may carry.
const int SPEEX_QUALITY = 8;
const int MAX_PAYLOAD = 1024;
const uint32_t CAPTURE_SSRC = 0x51560001;

void PutBe16(unsigned char* aOut, unsigned aValue) {
    aOut[0] = static_cast<unsigned char>(aValue >> 8);
    aOut[1] = static_cast<unsigned char>(aValue);
}
void PutBe32(unsigned char* aOut, uint32_t aValue) {
    for (int i = 0; i < 4; ++i) aOut[i] = static_cast<unsigned char>(aValue >> (24 - 8 * i));
}

// One Speex wideband encoder for the life of the thread.
class CSpeexEncoder {
public:
    CSpeexEncoder() : m_state(speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB))) {
        speex_bits_init(&m_bits);
        int quality = SPEEX_QUALITY;
        if (m_state) speex_encoder_ctl(m_state, SPEEX_SET_QUALITY, &quality);
    }
    ~CSpeexEncoder() {
        speex_bits_destroy(&m_bits);
        if (m_state) speex_encoder_destroy(m_state);
    }
    CSpeexEncoder(CSpeexEncoder const&) = delete;
    CSpeexEncoder& operator=(CSpeexEncoder const&) = delete;

    // The encoded frame's length in aOut, 0 on failure.
    int Encode(int16_t* aFrame, unsigned char* aOut, int aMax) {
        if (!m_state) return 0;
        // Without the reset the bits of earlier frames would stay in front and the packet would
        // hold more than one frame.
        speex_bits_reset(&m_bits);
        speex_encode_int(m_state, aFrame, &m_bits);
        return speex_bits_write(&m_bits, reinterpret_cast<char*>(aOut), aMax);
    }

private:
    void* m_state;
    SpeexBits m_bits;
};

}  // namespace

// The division truncates: -300, 100 and 201 sum to 601 and give 200. A run of -32768 has the mean
// 32768, one more than a short holds, hence the cap.
short CVoeCapture::Energy(int16_t const* aSamples, size_t aCount) {
    if (!aCount) return 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < aCount; ++i) sum += static_cast<unsigned>(std::abs(static_cast<int>(aSamples[i])));
    uint64_t mean = sum / aCount;
    return static_cast<short>(mean > 32767 ? 32767 : mean);
}

bool CVoeCapture::Start(std::vector<int16_t> aSamples, FrameSink aSink) {
    // The thread stays joinable until Stop, so a second Start is refused until then. Empty samples
    // would make Run index nothing and divide by zero in its modulo.
    if (m_thread.joinable() || aSamples.empty() || !aSink) return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = false;
    }
    m_thread = std::thread(&CVoeCapture::Run, this, std::move(aSamples), std::move(aSink));
    return true;
}

void CVoeCapture::Stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under the lock, so that the change cannot fall between the waiter's check of the
        // flag and its sleep and be missed.
        m_stop = true;
    }
    m_wake.notify_all();
    // A thread cannot join itself, which is the case when the sink calls Stop from within a frame.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

bool CVoeCapture::WaitUntil(std::chrono::steady_clock::time_point aTime) {
    std::unique_lock<std::mutex> lock(m_lock);
    // True when the time came, false once a stop is asked for. The predicate also absorbs spurious
    // wakeups.
    return !m_wake.wait_until(lock, aTime, [this] { return m_stop; });
}

void CVoeCapture::Run(std::vector<int16_t> aSamples, FrameSink aSink) {
    CSpeexEncoder encoder;
    int16_t frame[FRAME_SAMPLES];
    unsigned char packet[RTP_HEADER_LENGTH + MAX_PAYLOAD];
    size_t position = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    auto next = std::chrono::steady_clock::now();
    while (WaitUntil(next)) {
        // Counted from the last due time and not from now, so encoding and sink time do not add up
        // to drift; after a late frame the next waits are shorter.
        next += std::chrono::milliseconds(20);
        for (int i = 0; i < FRAME_SAMPLES; ++i) {
            frame[i] = aSamples[position];
            // With 500 samples the second frame takes 320 to 499 and then 0 to 139, and the third
            // starts at 140.
            position = (position + 1) % aSamples.size();
        }
        short energy = Energy(frame, FRAME_SAMPLES);
        // The encoder may change the frame; the PCM handed on is the captured one.
        int16_t pcm[FRAME_SAMPLES];
        std::copy(frame, frame + FRAME_SAMPLES, pcm);
        int payload = encoder.Encode(frame, packet + RTP_HEADER_LENGTH, MAX_PAYLOAD);
        if (payload <= 0) continue;
        // RTP version 2 without padding, extension or contributing sources.
        packet[0] = 0x80;
        packet[1] = PAYLOAD_TYPE;
        PutBe16(packet + 2, sequence++);
        PutBe32(packet + 4, timestamp);
        PutBe32(packet + 8, CAPTURE_SSRC);
        // RTP time counts samples, so successive packets carry 0, 320, 640 and so on.
        timestamp += FRAME_SAMPLES;
        aSink(packet, RTP_HEADER_LENGTH + payload, energy, reinterpret_cast<unsigned char*>(pcm),
              static_cast<int>(sizeof(pcm)));
    }
}
