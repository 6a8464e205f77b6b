// CVoeCallLog: the stand-in engine's record of every call, one line each in <folder>/calls.log;
// lines written before the folder is known are kept and written first once it is.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class CVoeCallLog {
public:
    CVoeCallLog() = default;
    ~CVoeCallLog();
    CVoeCallLog(CVoeCallLog const&) = delete;
    CVoeCallLog& operator=(CVoeCallLog const&) = delete;

    // Appends to <aFolder>/calls.log from now on (aFolder ends with a slash or gets one).
    void SetFolder(std::string const& aFolder);
    void Write(std::string const& aLine);

private:
    void WriteLocked(std::string const& aLine);

    std::mutex m_lock;
    FILE* m_file = nullptr;
    std::vector<std::string> m_pending;
};
