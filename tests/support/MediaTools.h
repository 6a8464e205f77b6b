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

// An SDP description of one H.264 RTP stream (payload type 98, packetisation mode 1) arriving on
// 127.0.0.1:aPort, for ffmpeg's RTP input.
std::string H264RtpSdp(unsigned short aPort);
// Runs ffmpeg on that stream ("-i <sdp>" then aOutputArgs) and sends it aFrames, each a list of RTP
// packets, over loopback UDP; true when ffmpeg opened its port and ended a second after the last
// packet (aWhy says what went wrong otherwise).
bool RtpToFfmpeg(std::vector<std::vector<std::string>> const& aFrames, std::vector<std::string> const& aOutputArgs,
                 std::string const& aDir, std::string& aWhy);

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
