/*
 * Decodes one Speex frame per packet to 16-bit samples through libspeex. Create picks the mode
 * from the sample rate, asks libspeex for the frame size and sizes the output buffer by it; Decode
 * fills that buffer and hands out a pointer to it. A non-null m_pState marks a decoder whose bits
 * and buffer are ready, and the other methods go by it. Destroy returns the object to its state
 * before Create, so it can be created again. No lock is taken, so calls on one decoder must not
 * overlap.
 */
#include "QvSpeexDecoder.h"

#include <limits.h>
#include <speex/speex.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include <android/log.h>

namespace {

char const kLogTag[] = "QvSpeex";
const int kMaxSampleRate = 48000;
const int kWidebandFrom = 12501;
const int kUltraWidebandFrom = 25001;
// Spare samples beyond the caller's frames, as the output buffer has always had.
const uint64_t kSpareSamples = 1000;

// 8000 is narrowband, 16000 wideband and 32000 ultra-wideband. Zero and negative rates end up as
// narrowband too.
SpeexMode const* ModeForRate(int aSampleRate) {
    if (aSampleRate >= kUltraWidebandFrom) return speex_lib_get_mode(SPEEX_MODEID_UWB);
    if (aSampleRate >= kWidebandFrom) return speex_lib_get_mode(SPEEX_MODEID_WB);
    return speex_lib_get_mode(SPEEX_MODEID_NB);
}

void LogError(char const* aText) {
    __android_log_write(ANDROID_LOG_ERROR, kLogTag, aText);
}

}  // namespace

CQvSpeexDecoder::CQvSpeexDecoder()
    : m_pState(nullptr), m_nFrameSize(0), m_nFramesPerPacket(1), m_pOutput(nullptr), m_pLog(nullptr) {
    // Zeroed bits own no buffer, so Destroy is safe before Create and twice over.
    memset(&m_bits, 0, sizeof(m_bits));
}

CQvSpeexDecoder::~CQvSpeexDecoder() {
    Destroy();
}

int CQvSpeexDecoder::Create(_SpeexDecConfig* aConfig, ISpeexLogCallBack* aLog) {
    if (!aConfig || m_pState) {
        LogError(
            "QVSpeexDecoder::Create, Create QVSpeexDecoder Error, DecConfig is NULL or already created!");
        return 0;
    }
    m_pLog = aLog;
    if (aConfig->nSampleRate > kMaxSampleRate) {
        LogError("QVSpeexDecoder::Create, SampleRate is out of the range!");
        return 0;
    }
    m_pState = speex_decoder_init(ModeForRate(aConfig->nSampleRate));
    if (!m_pState) return 0;
    int enhance = 1;
    speex_decoder_ctl(m_pState, SPEEX_SET_ENH, &enhance);
    speex_decoder_ctl(m_pState, SPEEX_GET_FRAME_SIZE, &m_nFrameSize);
    // Needs m_nFrameSize from the call above. On failure the state is freed and nulled, so Decode
    // keeps refusing and Create may be tried again.
    if (!AllocateOutput(aConfig->nMaxFrameCount)) {
        speex_decoder_destroy(m_pState);
        m_pState = nullptr;
        return 0;
    }
    speex_bits_init(&m_bits);
    return 1;
}

bool CQvSpeexDecoder::AllocateOutput(int aMaxFrameCount) {
    // A negative count would leave less room than the one frame every packet decodes to.
    uint64_t frames = aMaxFrameCount > 0 ? static_cast<uint64_t>(aMaxFrameCount) : 0;
    // Three wideband frames of 320 take 960 + 1000 = 1960 samples. With a count of 0 the 1000
    // spare ones still hold one frame of any mode, the largest being 640.
    uint64_t samples = static_cast<uint64_t>(m_nFrameSize) * frames + kSpareSamples;
    // Computed in 64 bits and checked here, since the byte size could exceed what a 32-bit size_t
    // holds.
    if (samples > SIZE_MAX / sizeof(short)) return false;
    delete[] m_pOutput;
    m_pOutput = new (std::nothrow) short[static_cast<size_t>(samples)];
    return m_pOutput != nullptr;
}

int CQvSpeexDecoder::Decode(unsigned char* aInput, unsigned long aLength, unsigned char*& aOutput,
                            unsigned long& aOutputLength) {
    // Cleared first, so every failure below leaves the caller with null and 0 and not with an
    // older frame.
    aOutput = nullptr;
    aOutputLength = 0;
    if (!aInput || aLength == 0) {
        LogError("QVSpeexDecoder::Decode, !pInput || nInputLen <= 0!");
        return 0;
    }
    // libspeex takes the length as an int, so a larger one would be cut by the cast.
    if (!m_pState || aLength > static_cast<unsigned long>(INT_MAX)) return 0;
    speex_bits_read_from(&m_bits, reinterpret_cast<char*>(aInput), static_cast<int>(aLength));
    for (int i = 0; i < m_nFramesPerPacket; ++i) {
        int result = speex_decode_int(m_pState, &m_bits, m_pOutput + i * m_nFrameSize);
        // -1 is the end of the stream and -2 a corrupt one.
        if (result == -1 || result == -2) return 0;
        // A negative rest means the frame needed more bits than the packet held, so its samples
        // are not handed out.
        if (speex_bits_remaining(&m_bits) < 0) return 0;
    }
    aOutput = reinterpret_cast<unsigned char*>(m_pOutput);
    // In bytes, not samples: one wideband frame gives 1 * 320 * 2 = 640.
    aOutputLength = static_cast<unsigned long>(m_nFramesPerPacket) * m_nFrameSize * sizeof(short);
    return 1;
}

int CQvSpeexDecoder::Destroy() {
    if (m_pState) {
        speex_decoder_destroy(m_pState);
        m_pState = nullptr;
    }
    speex_bits_destroy(&m_bits);
    // speex_bits_destroy frees the buffer the bits own; zeroing drops the stale pointer so that a
    // second Destroy frees nothing.
    memset(&m_bits, 0, sizeof(m_bits));
    delete[] m_pOutput;
    m_pOutput = nullptr;
    return 1;
}

int CreateSpeexDecoder(ISpeexDecoder** aOut) {
    if (!aOut || *aOut) return 0;
    *aOut = new (std::nothrow) CQvSpeexDecoder();
    return *aOut ? 1 : 0;
}

void DestroySpeexDecoder(ISpeexDecoder* aDecoder) {
    delete aDecoder;
}
