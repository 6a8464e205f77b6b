/*
 * Reads and writes PCM WAV data byte by byte in little-endian order, whatever the order of the
 * host. Reading loads the file whole, walks its chunks and takes the samples of the first data
 * chunk, provided a fitting format chunk came before it. Writing puts a header with a zero length
 * first, appends samples behind it and writes the header again on Close with the count in
 * m_dataBytes. That count outlives a Close, so a reopened file goes on growing under a correct
 * header.
 */
#include "VoeWave.h"

#include <cstring>

namespace voe {

namespace {

// Capture files are a few seconds long; anything larger is not one.
const long MAX_CAPTURE_FILE_BYTES = 64L << 20;

uint32_t Le32(unsigned char const* aBytes) {
    // The top byte is cast first because a byte of 0x80 or more shifted by 24 does not fit an int.
    // The bytes 80 3E 00 00 give 16000.
    return aBytes[0] | (aBytes[1] << 8) | (aBytes[2] << 16) | (static_cast<uint32_t>(aBytes[3]) << 24);
}
uint16_t Le16(unsigned char const* aBytes) { return static_cast<uint16_t>(aBytes[0] | (aBytes[1] << 8)); }

void PutLe32(unsigned char* aOut, uint32_t aValue) {
    for (int i = 0; i < 4; ++i) aOut[i] = static_cast<unsigned char>(aValue >> (8 * i));
}
void PutLe16(unsigned char* aOut, uint16_t aValue) {
    aOut[0] = static_cast<unsigned char>(aValue);
    aOut[1] = static_cast<unsigned char>(aValue >> 8);
}

bool ReadWhole(std::string const& aPath, std::vector<unsigned char>& aBytes) {
    FILE* file = std::fopen(aPath.c_str(), "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(file) : -1;
    // An empty file, one over the limit and a failed size query, which yields -1, all end here as
    // failure.
    ok = size > 0 && size <= MAX_CAPTURE_FILE_BYTES && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        aBytes.resize(static_cast<size_t>(size));
        ok = std::fread(aBytes.data(), 1, aBytes.size(), file) == aBytes.size();
    }
    std::fclose(file);
    return ok;
}

bool IsCaptureFormat(unsigned char const* aFmt, uint32_t aLength) {
    // The length is tested first because the fields read reach up to byte 16. The byte rate and
    // block size in between are not compared.
    return aLength >= 16 && Le16(aFmt) == 1 && Le16(aFmt + 2) == 1 && Le32(aFmt + 4) == SAMPLE_RATE &&
           Le16(aFmt + 14) == 16;
}

}  // namespace

bool ReadCaptureWave(std::string const& aPath, std::vector<int16_t>& aSamples) {
    std::vector<unsigned char> bytes;
    if (!ReadWhole(aPath, bytes) || bytes.size() < 12) return false;
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) return false;
    bool formatSeen = false;
    size_t pos = 12;
    while (bytes.size() - pos >= 8) {
        unsigned char const* chunk = bytes.data() + pos;
        uint32_t length = Le32(chunk + 4);
        if (length > bytes.size() - pos - 8) return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!IsCaptureFormat(chunk + 8, length)) return false;
            formatSeen = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!formatSeen) return false;
            // An odd last byte is dropped: 7 bytes give 3 samples.
            aSamples.resize(length / 2);
            for (size_t i = 0; i < aSamples.size(); ++i) aSamples[i] = static_cast<int16_t>(Le16(chunk + 8 + 2 * i));
            return !aSamples.empty();
        }
        // Chunks are padded to an even length.
        pos += 8 + static_cast<size_t>(length) + (length & 1);
    }
    return false;
}

bool CWaveWriter::Open(std::string const& aPath) {
    if (m_file) return true;
    // "wb" would empty the file, so a reopen uses "r+b", which keeps the content and still lets
    // the header be overwritten.
    m_file = std::fopen(aPath.c_str(), m_created ? "r+b" : "wb");
    if (!m_file) return false;
    if (!m_created) {
        m_dataBytes = 0;
        WriteHeader();
        m_created = true;
    }
    // "r+b" starts at the beginning, where new samples would overwrite the header.
    std::fseek(m_file, 0, SEEK_END);
    return true;
}

void CWaveWriter::Append(int16_t const* aSamples, size_t aCount) {
    if (!m_file) return;
    unsigned char buffer[2];
    for (size_t i = 0; i < aCount; ++i) {
        PutLe16(buffer, static_cast<uint16_t>(aSamples[i]));
        if (std::fwrite(buffer, 1, 2, m_file) != 2) return;
        // Counted after the write succeeded, so the header does not claim samples that failed to
        // reach the file.
        m_dataBytes += 2;
    }
}

void CWaveWriter::Close() {
    if (!m_file) return;
    WriteHeader();
    std::fclose(m_file);
    m_file = nullptr;
}

void CWaveWriter::WriteHeader() {
    unsigned char header[WAVE_HEADER_LENGTH];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes, hence 44 - 8 = 36 plus the data. One frame
    // of 320 samples is 640 bytes and gives 676.
    PutLe32(header + 4, 36 + m_dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);
    PutLe16(header + 20, 1);
    PutLe16(header + 22, 1);
    PutLe32(header + 24, SAMPLE_RATE);
    PutLe32(header + 28, SAMPLE_RATE * 2);
    PutLe16(header + 32, 2);
    PutLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, m_dataBytes);
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof(header), m_file);
    std::fflush(m_file);
}

}  // namespace voe
