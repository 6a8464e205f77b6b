// What the encoding benchmarks share: raw I420 pictures of a moving test card (ffmpeg's testsrc2),
// written once to a temporary file for the x264 tool and held in memory for our code, and the CPU
// seconds of one run of the tool on them.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace rtbench {

class CRawPictures {
public:
    CRawPictures(int aWidth, int aHeight, int aFps, int aFrames)
        : m_nWidth(aWidth), m_nHeight(aHeight), m_nFps(aFps), m_nFrames(aFrames),
          m_nPictureSize(size_t(aWidth) * aHeight * 3 / 2) {
        char pattern[] = "/tmp/rawpictures.XXXXXX";
        if (!mkdtemp(pattern)) return;
        m_dir = pattern;
        m_path = m_dir + "/in.yuv";
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + Size() + ":rate=" +
                              std::to_string(aFps) + " -frames:v " + std::to_string(aFrames) +
                              " -pix_fmt yuv420p -f rawvideo " + m_path;
        if (system(command.c_str()) != 0) return;
        std::ifstream in(m_path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~CRawPictures() {
        if (m_dir.empty()) return;
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    CRawPictures(CRawPictures const&) = delete;
    CRawPictures& operator=(CRawPictures const&) = delete;

    bool Ready() const { return m_bytes.size() == m_nPictureSize * m_nFrames; }
    unsigned char* Picture(int aIndex) {
        return reinterpret_cast<unsigned char*>(&m_bytes[0]) + m_nPictureSize * aIndex;
    }
    size_t PictureSize() const { return m_nPictureSize; }
    int Frames() const { return m_nFrames; }

    // CPU seconds of one whole run of the tool with aSettings, start-up and reading its input
    // included; 0 when it did not run.
    double X264CpuSeconds(std::string const& aSettings) const {
        std::string command = "x264 --quiet --no-progress --demuxer raw --input-res " + Size() + " --fps " +
                              std::to_string(m_nFps) + aSettings + " --muxer raw -o /dev/null " + m_path;
        rusage before, after;
        getrusage(RUSAGE_CHILDREN, &before);
        if (system(command.c_str()) != 0) return 0;
        getrusage(RUSAGE_CHILDREN, &after);
        return Seconds(after) - Seconds(before);
    }

private:
    std::string Size() const { return std::to_string(m_nWidth) + "x" + std::to_string(m_nHeight); }
    static double Seconds(rusage const& aUsage) {
        return aUsage.ru_utime.tv_sec + aUsage.ru_stime.tv_sec +
               (aUsage.ru_utime.tv_usec + aUsage.ru_stime.tv_usec) * 1e-6;
    }

    int m_nWidth;
    int m_nHeight;
    int m_nFps;
    int m_nFrames;
    size_t m_nPictureSize;
    std::string m_dir;
    std::string m_path;
    std::string m_bytes;
};

}  // namespace rtbench
