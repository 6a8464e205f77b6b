// CApachePeer: a real Apache web server for HTTP authentication tests, on 127.0.0.1 on a free
// port, serving a temporary document root whose /private/ part asks for Digest credentials.
#pragma once

#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace rttest {

class CApachePeer {
public:
    static bool IsInstalled();

    CApachePeer() = default;
    ~CApachePeer() { Stop(); }

    // Digest (MD5, qop auth) on /private/ for one user of the realm "private area".
    bool Start(std::string const& aUser, std::string const& aPassword);
    void Stop() { m_Process.Stop(); }

    unsigned short Port() const { return m_wPort; }
    void AddFile(std::string const& aName, std::string const& aContent);
    std::string ErrorLog() const;

    static char const* const s_pszRealm;

private:
    CTempDir m_Dir;
    CChildProcess m_Process;
    unsigned short m_wPort = 0;
};

}  // namespace rttest
