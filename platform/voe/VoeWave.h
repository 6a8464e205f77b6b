// The stand-in engine's WAV files: reading a 16-bit mono 16 kHz capture file whole, and writing a
// play file whose header is completed whenever the writer closes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace voe {

enum { SAMPLE_RATE = 16000, WAVE_HEADER_LENGTH = 44 };

// The samples of a PCM WAV file of one 16-bit channel at 16 kHz; false for any other file, or one
// whose chunks run past its end.
bool ReadCaptureWave(std::string const& aPath, std::vector<int16_t>& aSamples);

class CWaveWriter {
public:
    CWaveWriter() = default;
    ~CWaveWriter() { Close(); }
    CWaveWriter(CWaveWriter const&) = delete;
    CWaveWriter& operator=(CWaveWriter const&) = delete;

    // A first open creates the file; a later one appends to what this writer wrote before.
    bool Open(std::string const& aPath);
    void Append(int16_t const* aSamples, size_t aCount);
    // Writes the header for the samples so far and closes the file.
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

private:
    void WriteHeader();

    FILE* m_file = nullptr;
    bool m_created = false;
    uint32_t m_dataBytes = 0;
};

}  // namespace voe
