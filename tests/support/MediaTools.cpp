/*
 * Runs sox and ffmpeg as outside programs and cuts Annex-B byte streams at their start codes. The
 * sox and encoding helpers go through RunShell and take exit status 0 as success. SplitNalUnits is
 * the base of the stream helpers: SplitAccessUnits slices the original bytes by its offsets, while
 * WithLongStartCodes rebuilds a stream from its units. RtpToFfmpeg starts ffmpeg as a child
 * process and sends only once its port is taken, since UDP packets sent earlier would be lost.
 */
#include "MediaTools.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "UdpPeer.h"

namespace rttest {

bool HaveTool(char const* aName) {
    return RunShell(std::string("command -v ") + aName + " >/dev/null 2>&1") == 0;
}

int RunShell(std::string const& aCommand) {
    int status = system(aCommand.c_str());
    // A command ended by a signal has no exit status and gives -1 too; one the shell cannot find
    // exits normally with 127.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool MakeToneWave(std::string const& aPath, int aHertz, int aSeconds) {
    return RunShell("sox -n -r 16000 -c 1 -b 16 '" + aPath + "' synth " + std::to_string(aSeconds) + " sine " +
                    std::to_string(aHertz)) == 0;
}

double SoxRoughFrequency(std::string const& aPath) {
    // stat writes its report to standard error.
    std::string report = aPath + ".stat";
    if (RunShell("sox '" + aPath + "' -n stat 2> '" + report + "'") != 0) return -1;
    std::string text = ReadFile(report);
    size_t found = text.find("Rough   frequency:");
    if (found == std::string::npos) return -1;
    // sizeof counts the terminating zero, hence the minus 1; atof skips the blanks before the
    // number.
    return std::atof(text.c_str() + found + sizeof("Rough   frequency:") - 1);
}

std::string MakeX264Stream(std::string const& aPath, std::string const& aSource, int aWidth, int aHeight,
                           int aFrames) {
    std::string command = "ffmpeg -v error -y -f lavfi -i " + aSource + "=size=" + std::to_string(aWidth) + "x" +
                          std::to_string(aHeight) + ":rate=15 -frames:v " + std::to_string(aFrames) +
                          " -c:v libx264 -bf 0 -threads 1 -pix_fmt yuv420p -f h264 " + aPath;
    if (RunShell(command) != 0) return std::string();
    return ReadFile(aPath);
}

std::vector<CNalUnit> SplitNalUnits(std::string const& aStream) {
    std::vector<CNalUnit> units;
    std::vector<std::pair<size_t, size_t>> starts;  // start code offset, first byte after it
    for (size_t i = 0; i + 2 < aStream.size(); ++i) {
        if (aStream[i] == 0 && aStream[i + 1] == 0 && aStream[i + 2] == 1) {
            // A zero in front makes it a 4-byte start code: for 00 00 00 01 at offset 10 the match
            // comes at i = 11, begin is 10 and the unit's bytes start at 14.
            size_t begin = (i > 0 && aStream[i - 1] == 0) ? i - 1 : i;
            starts.emplace_back(begin, i + 3);
            i += 2;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1].first : aStream.size();
        units.push_back({starts[k].first, aStream.substr(starts[k].second, end - starts[k].second)});
    }
    return units;
}

std::vector<std::string> SplitAccessUnits(std::string const& aStream) {
    std::vector<std::string> pieces;
    std::vector<CNalUnit> units = SplitNalUnits(aStream);
    size_t begin = units.empty() ? aStream.size() : units.front().m_nOffset;
    for (size_t k = 0; k < units.size(); ++k) {
        // Parameter sets and other non-slice units leave begin alone, so they lead the piece of
        // the next slice: types 7, 8, 5, 1 give two pieces, 7 8 5 and 1. Units behind the last
        // slice go into no piece.
        if (units[k].Type() != 1 && units[k].Type() != 5) continue;
        size_t end = k + 1 < units.size() ? units[k + 1].m_nOffset : aStream.size();
        pieces.push_back(aStream.substr(begin, end - begin));
        begin = end;
    }
    return pieces;
}

std::string WithLongStartCodes(std::string const& aStream) {
    std::string out;
    // The explicit length is needed because the literal starts with zero bytes, which would
    // otherwise end the string at once.
    for (CNalUnit const& unit : SplitNalUnits(aStream)) out += std::string("\0\0\0\1", 4) + unit.m_bytes;
    return out;
}

std::string H264RtpSdp(unsigned short aPort) {
    return "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=video\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=video " +
           std::to_string(aPort) +
           " RTP/AVP 98\r\na=rtpmap:98 H264/90000\r\n"
           "a=fmtp:98 packetization-mode=1\r\n";
}

bool RtpToFfmpeg(std::vector<std::vector<std::string>> const& aFrames, std::vector<std::string> const& aOutputArgs,
                 std::string const& aDir, std::string& aWhy) {
    unsigned short port = FreeEvenUdpPortPair();
    if (!port) return aWhy = "no free port pair", false;
    std::string sdp = aDir + "/in.sdp";
    WriteFile(sdp, H264RtpSdp(port));
    // ffmpeg opens the udp and rtp inputs named by an SDP file only when the whitelist allows
    // them.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-protocol_whitelist", "file,udp,rtp",
                                     "-listen_timeout", "1", "-i", sdp};
    argv.insert(argv.end(), aOutputArgs.begin(), aOutputArgs.end());
    CChildProcess receiver;
    if (!receiver.Start(argv)) return aWhy = "ffmpeg did not start", false;
    // Polls for about 10 seconds (500 times 20 ms) until ffmpeg has bound the port.
    for (int i = 0; i < 500 && !UdpPortTaken(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!UdpPortTaken(port)) return aWhy = "ffmpeg did not open its RTP port", false;
    CUdpPeer sender;
    if (!sender.IsOk()) return aWhy = "no sending socket", false;
    for (std::vector<std::string> const& frame : aFrames) {
        for (std::string const& packet : frame)
            if (!sender.SendTo(port, packet)) return aWhy = "a packet was refused", false;
        // The pause spreads the frames out, so the receiver's socket buffer does not have to hold
        // the whole stream.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // UDP carries no end of stream, so ffmpeg must stop by its own timeout; it gets about 30
    // seconds, including the time to finish its output.
    for (int i = 0; i < 1500 && receiver.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (receiver.IsRunning()) return aWhy = "ffmpeg did not end after the stream", false;
    return true;
}

}  // namespace rttest
