// CNginxPeer: a real nginx web server for HTTP client tests, on 127.0.0.1 on a free port, serving
// files from a temporary document root with extra server-block directives of the test's choice.
#pragma once

#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace rttest {

class CNginxPeer {
public:
    static bool IsInstalled();

    CNginxPeer() = default;
    ~CNginxPeer() { Stop(); }

    // aServerLines go inside the server block. False when nginx did not come up.
    bool Start(std::string const& aServerLines = std::string());
    void Stop() { m_Process.Stop(); }

    unsigned short Port() const { return m_wPort; }
    // Where files to serve are written.
    std::string Root() const { return m_Dir.Path() + "/www"; }
    void AddFile(std::string const& aName, std::string const& aContent);
    // The error log, for failure messages.
    std::string ErrorLog() const;

private:
    CTempDir m_Dir;
    CChildProcess m_Process;
    unsigned short m_wPort = 0;
};

}  // namespace rttest
