// CLogCapture: points the process logger at a fresh home while it lives and reads back every line
// it wrote there.
#pragma once

#include <stdlib.h>

#include <string>

#include "RtLog.h"
#include "TestSupport.h"

namespace rttest {

class CLogCapture {
public:
    // Build it before the first log line of the test program. A logger that a thread of an earlier
    // test made again after its capture ended still writes to that test's home: it is let go, so
    // that the next line opens a logger here.
    CLogCapture() {
        setenv("QXNOR_RT_HOME", (m_home.Path() + "/").c_str(), 1);
        CRtLog::Destroy();
    }
    ~CLogCapture() { CRtLog::Destroy(); }
    CLogCapture(CLogCapture const&) = delete;
    CLogCapture& operator=(CLogCapture const&) = delete;

    // The home directory (a test may put its settings file under conf/ there).
    std::string const& Home() const { return m_home.Path(); }

    // All files so far; the logger is closed first so that its buffers reach them.
    std::string Text() {
        CRtLog::Destroy();
        std::string dir = m_home.Path() + "/logs";
        std::string text;
        for (std::string const& name : ListDir(dir)) text += ReadFile(dir + "/" + name);
        return text;
    }

private:
    CTempDir m_home;
};

}  // namespace rttest
