// CPyHttpPeer: a small Python http.server peer for the HTTP cases a stock web server does not
// produce. Paths: /close (no length, the body ends with the connection), /split and
// /split-chunked (responses sent one byte per segment), /basic and /digest (401 challenges,
// answered with 200 for user "user", password "pass"), /echo (the request head as the body),
// /status/<n> (an empty response with that status).
#pragma once

#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace rttest {

class CPyHttpPeer {
public:
    static bool IsInstalled();

    CPyHttpPeer() = default;
    ~CPyHttpPeer() { Stop(); }

    // False when the peer did not come up.
    bool Start();
    void Stop() { m_Process.Stop(); }
    unsigned short Port() const { return m_wPort; }
    // The peer's output, for failure messages.
    std::string Log() const;

    static char const* const s_pszUser;
    static char const* const s_pszPassword;

private:
    CTempDir m_Dir;
    CChildProcess m_Process;
    unsigned short m_wPort = 0;
};

}  // namespace rttest
