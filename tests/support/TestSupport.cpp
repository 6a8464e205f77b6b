/*
 * Gives tests throwaway directories, whole-file reads and writes, and a clock moved by hand. The
 * fake time is one process-wide atomic count of microseconds, shared by all CFakeClock objects,
 * and destroying one of them removes the clock source, so their lifetimes should not overlap.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rttest {

CTempDir::CTempDir() {
    // mkdtemp replaces the X's in place, so the array then holds the real path.
    char pattern[] = "/tmp/rttest.XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

CTempDir::~CTempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFile(std::string const& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(std::string const& aPath, std::string const& aContent) {
    std::filesystem::create_directories(std::filesystem::path(aPath).parent_path());
    std::ofstream out(aPath, std::ios::binary | std::ios::trunc);
    out << aContent;
}

std::vector<std::string> ListDir(std::string const& aPath) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec given, a directory that cannot be opened yields an empty list instead of an
    // exception.
    for (auto const& entry : std::filesystem::directory_iterator(aPath, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::atomic<long long> g_fakeNowUsec{0};

void ReadFakeClock(timeval* aTv) {
    long long now = g_fakeNowUsec.load();
    // A count of 1500000 becomes 1 s and 500000 usec.
    aTv->tv_sec = static_cast<time_t>(now / 1000000);
    aTv->tv_usec = static_cast<suseconds_t>(now % 1000000);
}

}  // namespace

CFakeClock::CFakeClock(CRtTimeValue aStart) {
    // Set first, so that no reader sees the time an earlier clock left behind.
    Set(aStart);
    CRtTimeValue::SetClockSource(&ReadFakeClock);
}

CFakeClock::~CFakeClock() {
    CRtTimeValue::SetClockSource(nullptr);
}

void CFakeClock::Set(CRtTimeValue const& aNow) {
    g_fakeNowUsec.store(aNow.GetTotalInUsec());
}

void CFakeClock::Advance(CRtTimeValue const& aStep) {
    g_fakeNowUsec.fetch_add(aStep.GetTotalInUsec());
}

CRtTimeValue CFakeClock::Now() const {
    long long now = g_fakeNowUsec.load();
    return CRtTimeValue(static_cast<long>(now / 1000000), static_cast<long>(now % 1000000));
}

}  // namespace rttest
