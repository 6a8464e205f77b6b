// Peers for proxy-connect tests on 127.0.0.1: real HTTP and SOCKS proxies (tinyproxy, microsocks,
// dante) started in the foreground on a free port, a greeting echo server to tunnel to, and a
// scripted proxy that answers byte by byte for replies split over many reads.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace rttest {

// A proxy program run in the foreground from a temporary directory, its output in one log file.
class CProxyProgramPeer {
public:
    unsigned short Port() const { return m_wPort; }
    std::string Log() const;

protected:
    // Runs aArgv and waits until it listens on Port().
    bool Run(std::vector<std::string> const& aArgv);

    CTempDir m_Dir;
    CChildProcess m_Process;
    unsigned short m_wPort = 0;
};

// tinyproxy with an optional Basic user and, when aConnectPort is not 0, CONNECT allowed only to it.
class CTinyproxyPeer : public CProxyProgramPeer {
public:
    bool Start(std::string const& aUser = std::string(), std::string const& aPassword = std::string(),
               unsigned short aConnectPort = 0);
};

// A SOCKS5 proxy (microsocks) or a SOCKS4 and SOCKS5 proxy (dante), without authentication.
class CSocksPeer : public CProxyProgramPeer {
public:
    enum Kind { MICROSOCKS, DANTE };
    bool Start(Kind aKind);
};

// Base of the in-process servers: a listening socket and one thread, stopped on destruction.
class CServerThread {
public:
    CServerThread() = default;
    virtual ~CServerThread();
    CServerThread(CServerThread const&) = delete;
    CServerThread& operator=(CServerThread const&) = delete;

    unsigned short Port() const { return m_wPort; }
    void Stop();

protected:
    // On 127.0.0.1:aPort, a free port when 0.
    bool Listen(unsigned short aPort = 0);
    void Run();
    // Waits until aFd is readable or the server stops: false when stopping.
    bool WaitReadable(int aFd);
    // Echoes until the peer ends or the server stops.
    void Echo(int aFd);
    virtual void Serve(int aFd) = 0;

    std::atomic<bool> m_bStop{false};

private:
    int m_nListen = -1;
    int m_nStopPipe[2] = {-1, -1};
    unsigned short m_wPort = 0;
    std::thread m_Thread;
};

// Greets every connection with a text, then echoes what it is sent; one connection at a time.
class CEchoServer : public CServerThread {
public:
    ~CEchoServer() override { Stop(); }
    bool Start(std::string const& aGreeting);

protected:
    void Serve(int aFd) override;

private:
    std::string m_strGreeting;
};

// A proxy following a script on each connection: every step reads a request (a count of bytes,
// or with kHttpHead an HTTP message) and answers with its reply written one byte per write, the
// last byte together with the tunnel's first bytes; then it echoes.
class CScriptedProxy : public CServerThread {
public:
    static size_t const kHttpHead = 0;
    struct CStep {
        size_t m_nRead;
        std::string m_strReply;
    };

    ~CScriptedProxy() override { Stop(); }
    // aCloseAfter: the connection ends after the script instead of echoing.
    bool Start(std::vector<CStep> const& aSteps, std::string const& aTunnelBytes, bool aCloseAfter = false);
    // Every request read, in order.
    std::vector<std::string> Requests();

protected:
    void Serve(int aFd) override;

private:
    bool WriteSplit(int aFd, std::string const& aReply, std::string const& aTail);

    std::vector<CStep> m_Steps;
    std::string m_strTunnelBytes;
    bool m_bCloseAfter = false;
    std::mutex m_Mutex;
    std::vector<std::string> m_Requests;
};

}  // namespace rttest
