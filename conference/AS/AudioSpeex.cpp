/*
 * Encodes and decodes sharing sound with Speex, one frame per call. The constructor creates both
 * codec states once and the calls reuse them; as Speex predicts from earlier frames, each
 * direction needs the frames of one stream in order.
 */
#include "AudioSpeex.h"

#include <string.h>

#include <algorithm>

CAudioSpeex::CAudioSpeex() : m_nEncFrameSize(0), m_nDecFrameSize(0) {
    speex_bits_init(&m_encBits);
    speex_bits_init(&m_decBits);
    m_pEncoder = speex_encoder_init(&speex_uwb_mode);
    m_pDecoder = speex_decoder_init(&speex_uwb_mode);
    int bitRate = BIT_RATE;
    // A state is null when its init failed; EncodeData or DecodeData then returns BAD_ARGUMENT.
    if (m_pEncoder) {
        speex_encoder_ctl(m_pEncoder, SPEEX_SET_BITRATE, &bitRate);
        speex_encoder_ctl(m_pEncoder, SPEEX_GET_FRAME_SIZE, &m_nEncFrameSize);
    }
    if (m_pDecoder) speex_decoder_ctl(m_pDecoder, SPEEX_GET_FRAME_SIZE, &m_nDecFrameSize);
}

CAudioSpeex::~CAudioSpeex() {
    speex_bits_destroy(&m_encBits);
    speex_bits_destroy(&m_decBits);
    if (m_pDecoder) speex_decoder_destroy(m_pDecoder);
    if (m_pEncoder) speex_encoder_destroy(m_pEncoder);
}

int CAudioSpeex::EncodeData(const short* aPcm, int aCount, int aCapacity, char* aOut) {
    if (!aPcm || !aOut || aCount < 0 || aCapacity < 0 || !m_pEncoder) return BAD_ARGUMENT;
    // speex_encode_int takes a writable frame; the caller's samples stay untouched.
    short frame[FRAME_SAMPLES];
    memcpy(frame, aPcm, sizeof(frame));
    // Without the reset, the previous frame's bits would be written out again ahead of this one's.
    speex_bits_reset(&m_encBits);
    speex_encode_int(m_pEncoder, frame, &m_encBits);
    return speex_bits_write(&m_encBits, aOut, std::min<int>(aCapacity, MAX_ENCODED));
}

int CAudioSpeex::DecodeData(const char* aData, int aLength, int aCount, short* aPcm) {
    // The length test has to come before the copy, since the local buffer holds 1024 bytes.
    if (!aData || !aPcm || aLength < 0 || aCount < 0 || aLength > MAX_DECODE_INPUT || !m_pDecoder)
        return BAD_ARGUMENT;
    char input[MAX_DECODE_INPUT];
    memcpy(input, aData, static_cast<size_t>(aLength));
    speex_bits_read_from(&m_decBits, input, aLength);
    speex_decode_int(m_pDecoder, &m_decBits, aPcm);
    return FRAME_SAMPLES;
}
