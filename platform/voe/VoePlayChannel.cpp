/*
 * Turns voice packets into a WAV file: Input skips the RTP header, decodes the Speex payload and
 * appends the frame to the writer. The open writer is the playing state, so packets are refused
 * before Start and after Stop. The header's sequence number and timestamp are not looked at:
 * frames land in order of arrival.
 */
#include "VoePlayChannel.h"

#include <cstdint>

#include "VoeCapture.h"

namespace {
// Longer payloads than an engine packet may carry are not voice.
const int MAX_PAYLOAD = 1140;
}  // namespace

CVoePlayChannel::CVoePlayChannel(std::string aPath)
    : m_path(std::move(aPath)), m_decoder(speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB))) {
    speex_bits_init(&m_bits);
}

CVoePlayChannel::~CVoePlayChannel() {
    Stop();
    speex_bits_destroy(&m_bits);
    if (m_decoder) speex_decoder_destroy(m_decoder);
}

// Without a decoder the writer is not opened, so Input's IsPlaying check also covers a null
// decoder.
bool CVoePlayChannel::Start() { return m_decoder && m_writer.Open(m_path); }

void CVoePlayChannel::Stop() { m_writer.Close(); }

// One frame per packet, as the capture side makes them.
bool CVoePlayChannel::Input(unsigned char const* aPacket, int aLength) {
    if (!IsPlaying() || !aPacket || aLength <= CVoeCapture::RTP_HEADER_LENGTH) return false;
    int payload = aLength - CVoeCapture::RTP_HEADER_LENGTH;
    if (payload > MAX_PAYLOAD) return false;
    speex_bits_read_from(&m_bits, reinterpret_cast<char*>(const_cast<unsigned char*>(aPacket)) +
                                      CVoeCapture::RTP_HEADER_LENGTH,
                         payload);
    int16_t frame[CVoeCapture::FRAME_SAMPLES];
    if (speex_decode_int(m_decoder, &m_bits, frame) != 0) return false;
    m_writer.Append(frame, CVoeCapture::FRAME_SAMPLES);
    return true;
}
