/*
 * Launches proxy programs on free ports and runs in-process servers, each with a listening socket
 * and one thread. Listen opens the stop pipe, binds, and starts the thread last; the thread hands
 * each accepted connection to the derived Serve and closes it before taking the next. WaitReadable
 * watches the stop pipe beside the socket, which is how Stop wakes a waiting thread. Since that
 * thread uses derived members, a derived class stores its settings before Listen and calls Stop in
 * its own destructor.
 */
#include "ProxyPeers.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "AcceptorPeers.h"
#include "RawHttpPeer.h"
#include "TcpPeer.h"

namespace rttest {

namespace {

// Long enough for the reader to take each piece on its own.
std::chrono::milliseconds const kPieceGap(5);

}  // namespace

std::string CProxyProgramPeer::Log() const {
    std::string path = m_Dir.Path() + "/proxy.log";
    // The log does not exist until Run has started the program.
    return ::access(path.c_str(), R_OK) == 0 ? ReadFile(path) : std::string();
}

bool CProxyProgramPeer::Run(std::vector<std::string> const& aArgv) {
    std::string log = m_Dir.Path() + "/proxy.log";
    return m_Process.Start(aArgv, log, log) && WaitTcpListening(m_wPort);
}

bool CTinyproxyPeer::Start(std::string const& aUser, std::string const& aPassword, unsigned short aConnectPort) {
    m_wPort = FreeTcpPort();
    std::string conf = "Port " + std::to_string(m_wPort) +
                       "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nLogLevel Info\nAllow 127.0.0.1\n";
    // The password is used only with a user: "u" and "p" give the line "BasicAuth u p".
    if (!aUser.empty()) conf += "BasicAuth " + aUser + " " + aPassword + "\n";
    if (aConnectPort) conf += "ConnectPort " + std::to_string(aConnectPort) + "\n";
    std::string path = m_Dir.Path() + "/tinyproxy.conf";
    WriteFile(path, conf);
    // With -d tinyproxy stays in the foreground, so m_Process holds the proxy itself.
    return Run({"tinyproxy", "-d", "-c", path});
}

bool CSocksPeer::Start(Kind aKind) {
    m_wPort = FreeTcpPort();
    std::string port = std::to_string(m_wPort);
    // microsocks takes its whole setup from the command line; dante needs the file written below.
    if (aKind == MICROSOCKS) return Run({"microsocks", "-i", "127.0.0.1", "-p", port});
    std::string conf = "logoutput: stderr\ninternal: 127.0.0.1 port = " + port +
                       "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n"
                       "user.privileged: root\nuser.unprivileged: nobody\n"
                       "client pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                       "socks pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n protocol: tcp\n command: connect\n}\n";
    std::string path = m_Dir.Path() + "/sockd.conf";
    WriteFile(path, conf);
    return Run({"danted", "-f", path, "-N", "1"});
}

CServerThread::~CServerThread() {
    // By now the derived part is gone, so this call serves only a class whose destructor did not
    // stop the thread. A second Stop finds nothing to join or close.
    Stop();
}

bool CServerThread::Listen(unsigned short aPort) {
    // The failure returns here and below leave descriptors open; Stop closes whichever are not -1.
    if (::pipe(m_nStopPipe) != 0) return false;
    m_nListen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_nListen == -1) return false;
    int on = 1;
    ::setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(aPort);
    if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return false;
    if (::listen(m_nListen, 8) != 0) return false;
    // For aPort 0 the system picks the port at bind, so the real number is read back, before the
    // thread starts.
    m_wPort = BoundPort(m_nListen);
    m_Thread = std::thread([this] { Run(); });
    return true;
}

void CServerThread::Stop() {
    if (m_Thread.joinable()) {
        // The order matters: flag, wake-up byte, join, and only then the closing. Closing first
        // could hand a descriptor number still in use by the thread to some other file.
        m_bStop = true;
        char byte = 0;
        (void)!::write(m_nStopPipe[1], &byte, 1);
        m_Thread.join();
    }
    for (int* fd : {&m_nListen, &m_nStopPipe[0], &m_nStopPipe[1]}) {
        if (*fd != -1) ::close(*fd);
        *fd = -1;
    }
}

bool CServerThread::WaitReadable(int aFd) {
    // Nobody reads the byte Stop writes, so the pipe stays readable and every later wait ends at
    // once too.
    pollfd fds[2] = {{aFd, POLLIN, 0}, {m_nStopPipe[0], POLLIN, 0}};
    while (!m_bStop) {
        int n = ::poll(fds, 2, 100);
        // Stopping wins when both are ready. A hang-up or error on aFd also counts as readable;
        // the following recv then reports it.
        if (n > 0) return !(fds[1].revents & POLLIN);
    }
    return false;
}

void CServerThread::Run() {
    while (WaitReadable(m_nListen)) {
        int fd = ::accept(m_nListen, nullptr, nullptr);
        if (fd == -1) continue;
        // Without TCP_NODELAY the kernel could gather small writes into one segment, and the split
        // replies would arrive joined.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        Serve(fd);
        ::close(fd);
    }
}

void CServerThread::Echo(int aFd) {
    char buf[4096];
    while (WaitReadable(aFd)) {
        ssize_t n = ::recv(aFd, buf, sizeof(buf), 0);
        // n is tested before the cast: -1 as a size_t would be a huge length.
        if (n <= 0 || !WriteAll(aFd, std::string(buf, static_cast<size_t>(n)))) return;
    }
}

bool CEchoServer::Start(std::string const& aGreeting) {
    m_strGreeting = aGreeting;
    return Listen();
}

void CEchoServer::Serve(int aFd) {
    if (!m_strGreeting.empty() && !WriteAll(aFd, m_strGreeting)) return;
    Echo(aFd);
}

bool CScriptedProxy::Start(std::vector<CStep> const& aSteps, std::string const& aTunnelBytes, bool aCloseAfter) {
    // The script is stored before Listen and not changed afterwards, so Serve reads it without the
    // lock; m_Requests grows while the test looks on and needs it.
    m_Steps = aSteps;
    m_strTunnelBytes = aTunnelBytes;
    m_bCloseAfter = aCloseAfter;
    return Listen();
}

std::vector<std::string> CScriptedProxy::Requests() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Requests;
}

bool CScriptedProxy::WriteSplit(int aFd, std::string const& aReply, std::string const& aTail) {
    // Reply "abc" with tail "T" goes out as "a", "b", "cT". Writing i + 1 < size instead of i <
    // size - 1 keeps an empty reply from wrapping around; it sends the tail alone.
    for (size_t i = 0; i + 1 < aReply.size(); ++i) {
        if (!WriteAll(aFd, aReply.substr(i, 1))) return false;
        std::this_thread::sleep_for(kPieceGap);
    }
    std::string last = aReply.empty() ? std::string() : aReply.substr(aReply.size() - 1);
    return WriteAll(aFd, last + aTail);
}

void CScriptedProxy::Serve(int aFd) {
    for (size_t i = 0; i < m_Steps.size(); ++i) {
        CStep const& step = m_Steps[i];
        if (!WaitReadable(aFd)) return;
        std::string request = step.m_nRead == kHttpHead ? ReadHttpMessage(aFd) : ReadExactly(aFd, step.m_nRead);
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            // Recorded before the answer is written, so a client that has its reply can count on
            // finding its request here. A request cut short by the peer is recorded as far as it
            // came.
            m_Requests.push_back(request);
        }
        // The tunnel bytes ride on the last step's reply, so an empty script never sends them.
        bool last = i + 1 == m_Steps.size();
        if (!WriteSplit(aFd, step.m_strReply, last ? m_strTunnelBytes : std::string())) return;
    }
    if (!m_bCloseAfter) Echo(aFd);
}

}  // namespace rttest
