// CVoePlayChannel: one play channel of the stand-in engine: while playing, each packet's Speex
// wideband payload is decoded and appended to the channel's WAV file.
#pragma once

#include <speex/speex.h>

#include <string>

#include "VoeWave.h"

class CVoePlayChannel {
public:
    explicit CVoePlayChannel(std::string aPath);
    ~CVoePlayChannel();
    CVoePlayChannel(CVoePlayChannel const&) = delete;
    CVoePlayChannel& operator=(CVoePlayChannel const&) = delete;

    bool Start();
    // Completes the file's header.
    void Stop();
    bool IsPlaying() const { return m_writer.IsOpen(); }
    // False when not playing or when the packet holds no decodable frame.
    bool Input(unsigned char const* aPacket, int aLength);

private:
    std::string m_path;
    void* m_decoder;
    SpeexBits m_bits;
    voe::CWaveWriter m_writer;
};
