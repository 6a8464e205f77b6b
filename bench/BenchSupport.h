// What the benchmark programs share: CPU seconds read from a clock, a call run on the network
// thread (or another thread's queue) while the caller waits for it, a reporter keeping the times that
// a program's closing ratio compares, and the ffmpeg tool's own timing.
#pragma once

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "RtEvent.h"
#include "RtThreadManager.h"

namespace rtbench {

// A console reporter that keeps the seconds per iteration of each benchmark for the closing ratio.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& aRuns) override {
        for (Run const& run : aRuns)
            if (!run.error_occurred && run.iterations > 0)
                m_seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(aRuns);
    }
    std::map<std::string, double> m_seconds;
};


inline double CpuSeconds(clockid_t aClock) {
    timespec ts;
    ::clock_gettime(aClock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double ThreadCpuSeconds() {
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Returns once aCall has run on the thread of aQueue.
inline void RunOnQueue(IRtEventQueue* aQueue, std::function<void()> aCall) {
    struct CCall : IRtEvent {
        explicit CCall(std::function<void()> aCall) : m_Call(std::move(aCall)) {}
        int OnEventFire() override {
            m_Call();
            return 0;
        }
        std::function<void()> m_Call;
    };
    aQueue->SendEvent(new CCall(std::move(aCall)));
}

// Returns once aCall has run on the network thread.
inline void RunOnNetwork(std::function<void()> aCall) {
    RunOnQueue(CRtThreadManager::Instance()->GetThreadEventQueue(CRtThreadManager::TT_NETWORK), std::move(aCall));
}

// ffmpeg's own real time ("bench: ... rtime=<seconds>s") for "ffmpeg -benchmark <aArguments>",
// best of three; 0 when it could not be run.
inline double FfmpegBenchSeconds(std::string const& aArguments) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        std::string command = "ffmpeg -hide_banner -nostats -benchmark " + aArguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return 0;
        char line[512];
        double seconds = 0;
        while (fgets(line, sizeof(line), pipe)) {
            char const* at = strstr(line, "rtime=");
            if (at) seconds = atof(at + 6);
        }
        pclose(pipe);
        if (seconds > 0 && (best == 0 || seconds < best)) best = seconds;
    }
    return best;
}

}  // namespace rtbench
