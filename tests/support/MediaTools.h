// Media test support: running the ffmpeg tools and sox, and cutting Annex-B H.264 streams into units.
#pragma once

#include <string>
#include <vector>

namespace rttest {

// True when the named program is on the PATH.
bool HaveTool(char const* aName);
// Runs a shell command line; its exit status (-1 when it could not run).
int RunShell(std::string const& aCommand);

// A 16-bit mono 16 kHz WAV file of a full-scale sine tone made by sox; false when sox failed.
bool MakeToneWave(std::string const& aPath, int aHertz, int aSeconds);
// The "Rough frequency" sox's stat effect reads in a WAV file; -1 when sox failed or gave none.
double SoxRoughFrequency(std::string const& aPath);
// Encodes aFrames pictures of an ffmpeg test source ("testsrc", "mandelbrot", ...) with libx264
// (baseline-like: no B frames, one thread) into the Annex-B file aPath; its bytes, empty on failure.
std::string MakeX264Stream(std::string const& aPath, std::string const& aSource, int aWidth, int aHeight,
                           int aFrames);

// One NAL unit of an Annex-B stream: where its start code begins, and its bytes after the start code.
struct CNalUnit {
    size_t m_nOffset;
    std::string m_bytes;
    int Type() const { return m_bytes.empty() ? -1 : (m_bytes[0] & 0x1F); }
};
// Units found at every 3- or 4-byte start code.
std::vector<CNalUnit> SplitNalUnits(std::string const& aStream);
// The stream's bytes cut after every slice unit (types 1 and 5): one access unit per piece for
// streams with one slice per picture, each piece as it stands in the stream.
std::vector<std::string> SplitAccessUnits(std::string const& aStream);
// The same units, each behind a 4-byte start code.
std::string WithLongStartCodes(std::string const& aStream);

}  // namespace rttest
