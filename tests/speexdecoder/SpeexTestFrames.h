// Speech test material for the decoder tests: PCM tones, packets from libspeex's own encoder, WAV
// files, and the audio packets of a Speex-in-Ogg file as speexenc writes it.
#pragma once

#include <math.h>
#include <speex/speex.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "ISpeexDecoder.h"

namespace speextest {

// A tone gliding upwards, loud enough to exercise every layer of the codec.
inline std::vector<short> Tone(int aRate, int aSamples) {
    std::vector<short> pcm(aSamples);
    for (int i = 0; i < aSamples; ++i) {
        double t = static_cast<double>(i) / aRate;
        pcm[i] = static_cast<short>(8000 * sin(2 * M_PI * (300 + 400 * t) * t));
    }
    return pcm;
}

inline SpeexMode const* ModeFor(int aRate) {
    if (aRate > 25000) return speex_lib_get_mode(SPEEX_MODEID_UWB);
    if (aRate > 12500) return speex_lib_get_mode(SPEEX_MODEID_WB);
    return speex_lib_get_mode(SPEEX_MODEID_NB);
}

// One packet per frame from libspeex's encoder in the mode of aRate.
inline std::vector<std::string> EncodePackets(int aRate, int aFrames) {
    void* state = speex_encoder_init(ModeFor(aRate));
    int frameSize = 0;
    speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
    std::vector<short> pcm = Tone(aRate, frameSize * aFrames);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<std::string> packets;
    for (int f = 0; f < aFrames; ++f) {
        speex_bits_reset(&bits);
        speex_encode_int(state, &pcm[f * frameSize], &bits);
        char buffer[2000];
        int n = speex_bits_write(&bits, buffer, sizeof(buffer));
        packets.emplace_back(buffer, n);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(state);
    return packets;
}

// A decoder from aCreate (the factory, linked or loaded) made ready for aRate; null on failure.
inline ISpeexDecoder* ReadyDecoder(int (*aCreate)(ISpeexDecoder**), int aRate, int aFrames = 1) {
    ISpeexDecoder* decoder = nullptr;
    if (aCreate(&decoder) != 1) return nullptr;
    _SpeexDecConfig config = {aRate, aFrames};
    if (decoder->Create(&config, nullptr) == 1) return decoder;
    delete decoder;
    return nullptr;
}

// Bytes of output one packet decodes to, 0 when Decode refused it (the output pointer then null).
inline unsigned long DecodedBytes(ISpeexDecoder* aDecoder, std::string aPacket) {
    unsigned char* out = nullptr;
    unsigned long length = 0;
    int result = aDecoder->Decode(reinterpret_cast<unsigned char*>(&aPacket[0]), aPacket.size(), out, length);
    if (result != 1 || !out) return 0;
    return length;
}

inline void PutLe(std::string& aOut, uint32_t aValue, int aBytes) {
    for (int i = 0; i < aBytes; ++i) aOut.push_back(static_cast<char>((aValue >> (8 * i)) & 0xFF));
}

// A mono 16-bit PCM WAV file.
inline std::string Wav(int aRate, std::vector<short> const& aPcm) {
    uint32_t dataBytes = static_cast<uint32_t>(aPcm.size() * 2);
    std::string out = "RIFF";
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 1, 2);  // mono
    PutLe(out, aRate, 4);
    PutLe(out, aRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, dataBytes, 4);
    for (short s : aPcm) PutLe(out, static_cast<uint16_t>(s), 2);
    return out;
}

inline uint32_t GetLe(std::string const& aIn, size_t aAt, int aBytes) {
    uint32_t value = 0;
    for (int i = aBytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(aIn[aAt + i]);
    return value;
}

// The samples of a WAV file's data chunk; empty when the file has none.
inline std::vector<short> WavSamples(std::string const& aWav) {
    size_t at = 12;
    while (at + 8 <= aWav.size()) {
        uint32_t size = GetLe(aWav, at + 4, 4);
        if (aWav.compare(at, 4, "data") == 0) {
            size_t bytes = std::min<size_t>(size, aWav.size() - at - 8);
            std::vector<short> pcm(bytes / 2);
            memcpy(pcm.data(), aWav.data() + at + 8, pcm.size() * 2);
            return pcm;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Every packet of a single-stream Ogg file, header packets included, in order.
inline std::vector<std::string> OggPackets(std::string const& aOgg) {
    std::vector<std::string> packets;
    std::string current;
    size_t at = 0;
    while (at + 27 <= aOgg.size() && aOgg.compare(at, 4, "OggS") == 0) {
        size_t segments = static_cast<unsigned char>(aOgg[at + 26]);
        size_t body = at + 27 + segments;
        if (body > aOgg.size()) break;
        for (size_t s = 0; s < segments; ++s) {
            size_t lace = static_cast<unsigned char>(aOgg[at + 27 + s]);
            if (body + lace > aOgg.size()) return packets;
            current.append(aOgg, body, lace);
            body += lace;
            if (lace < 255) packets.push_back(std::move(current)), current.clear();
        }
        at = body;
    }
    return packets;
}

}  // namespace speextest
