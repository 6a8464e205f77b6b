/*
 * One thread polls the listener, a wake pipe and both ends of every link, and moves the bytes
 * across. Other threads leave the links alone while it runs: they set flags under m_Mutex, write
 * to the pipe when the thread must notice at once, and wait on m_Changed for the counts of links
 * and cuts. The destructor joins the thread before it closes the descriptors that thread polls.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "AcceptorPeers.h"

namespace rttest {

namespace {

size_t const kReadSize = 65536;

// Small writes leave at once; a stuck peer fails the link instead of stalling the relay for good.
void Tune(int aFd) {
    int on = 1;
    ::setsockopt(aFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    timeval limit = {5, 0};
    ::setsockopt(aFd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

bool SendAll(int aFd, char const* aData, size_t aSize) {
    while (aSize) {
        ssize_t n = ::send(aFd, aData, aSize, MSG_NOSIGNAL);
        if (n <= 0) return false;
        aData += n;
        aSize -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CTcpRelay::CTcpRelay(unsigned short aTargetPort) : m_nTarget(aTargetPort) {
    if (::pipe(m_Wake) == -1) return;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = sockaddr_in();
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd == -1 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == -1 ||
        ::listen(fd, 16) == -1 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == -1) {
        if (fd != -1) ::close(fd);
        return;
    }
    // Set only after every step has succeeded, so IsOk covers the pipe too. The thread starts last
    // because it uses these members at once.
    m_nListener = fd;
    m_nPort = ntohs(addr.sin_port);
    m_Thread = std::thread([this] { Run(); });
}

CTcpRelay::~CTcpRelay() {
    if (m_Thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            m_bStop = true;
        }
        Wake();
        m_Thread.join();
    }
    CloseLinks();
    for (int fd : {m_nListener, m_Wake[0], m_Wake[1]}) {
        if (fd != -1) ::close(fd);
    }
}

void CTcpRelay::SetTarget(unsigned short aPort) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_nTarget = aPort;
}

void CTcpRelay::Cut() {
    int cuts = 0;
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_bCutNow = true;
        // With two cuts made so far, this waits for the third. The number is taken under the same
        // lock as the request, so a cut made before WaitCuts begins still counts.
        cuts = m_nCuts + 1;
    }
    Wake();
    WaitCuts(cuts);
}

// A second call replaces a cut that is armed but not yet made.
void CTcpRelay::CutAfter(Direction aDirection, size_t aBytes) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_bCutArmed = true;
    m_CutDirection = aDirection;
    m_nCutBudget = aBytes;
}

bool CTcpRelay::WaitCuts(int aCount, int aMsec) {
    return WaitFor(aMsec, [&] { return m_nCuts >= aCount; });
}

bool CTcpRelay::WaitLinks(int aCount, int aMsec) {
    return WaitFor(aMsec, [&] { return m_nLinks >= aCount; });
}

template <class Pred>
bool CTcpRelay::WaitFor(int aMsec, Pred aPred) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The predicate runs under m_Mutex before the first sleep too, so a count already reached
    // returns at once.
    return m_Changed.wait_for(lock, std::chrono::milliseconds(aMsec), aPred);
}

void CTcpRelay::Wake() {
    // The byte stays in the pipe until it is read, so a wake sent while the thread is busy ends
    // its next poll.
    char byte = 0;
    (void)!::write(m_Wake[1], &byte, 1);
}

void CTcpRelay::Hold(bool aHold) {
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_bHeld = aHold;
    }
    Wake();
}

void CTcpRelay::Run() {
    std::vector<pollfd> fds;
    for (;;) {
        // Slots 0 and 1 are the listener and the pipe, and each link adds two in the order of
        // Direction. ServeLinks finds its entries by this layout.
        fds.assign({{m_nListener, POLLIN, 0}, {m_Wake[0], POLLIN, 0}});
        bool held = false;
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            held = m_bHeld;
        }
        for (CLink const& link : m_Links) {
            // A held end keeps its slot, with no events asked for, so that the layout stays the
            // same.
            fds.push_back({link.m_Fds[TO_TARGET], static_cast<short>(held ? 0 : POLLIN), 0});
            fds.push_back({link.m_Fds[FROM_TARGET], POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) == -1) continue;
        if (fds[1].revents) {
            // One read can take several wakes together; bytes left over only cause another pass.
            char drain[64];
            (void)!::read(m_Wake[0], drain, sizeof(drain));
        }
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            if (m_bStop) return;
            if (m_bCutNow) {
                m_bCutNow = false;
                CutLinks();
                // The poll results refer to links that are now closed, so they must not be served.
                continue;
            }
        }
        if (fds[0].revents) Accept();
        ServeLinks(fds);
    }
}

// A cut or an end changes m_Links: the rest waits for the next pass, which polls anew. Links
// accepted in this pass come after the polled ones.
void CTcpRelay::ServeLinks(std::vector<pollfd> const& aFds) {
    // With two links there are six entries, so polled is (6 - 2) / 2 = 2, and the second link's
    // FROM_TARGET slot is 2 + 2 * 1 + 1 = 5.
    size_t const polled = (aFds.size() - 2) / 2;
    for (size_t i = 0; i < polled; ++i) {
        for (int direction = TO_TARGET; direction <= FROM_TARGET; ++direction) {
            if (!aFds[2 + 2 * i + direction].revents) continue;
            size_t const before = m_Links.size();
            if (!Forward(m_Links[i], static_cast<Direction>(direction))) {
                for (int fd : m_Links[i].m_Fds) ::close(fd);
                m_Links.erase(m_Links.begin() + static_cast<long>(i));
            }
            // A cut inside Forward empties m_Links yet returns true, so the size, not the result,
            // tells whether i is still valid.
            if (m_Links.size() != before) return;
        }
    }
}

void CTcpRelay::Accept() {
    int accepted = ::accept(m_nListener, nullptr, nullptr);
    if (accepted == -1) return;
    unsigned short target = 0;
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        target = m_nTarget;
    }
    // Connects with the lock released, so that callers of the other methods need not wait for it.
    int onward = ConnectTcp(target);
    if (onward == -1) {
        ::close(accepted);
        return;
    }
    Tune(accepted);
    Tune(onward);
    m_Links.push_back({{accepted, onward}});
    // Counted after the link is stored, so a Cut that follows a successful WaitLinks covers this
    // link.
    std::lock_guard<std::mutex> guard(m_Mutex);
    ++m_nLinks;
    m_Changed.notify_all();
}

bool CTcpRelay::Forward(CLink& aLink, Direction aDirection) {
    char buf[kReadSize];
    ssize_t n = ::recv(aLink.m_Fds[aDirection], buf, sizeof(buf), 0);
    if (n <= 0) return false;
    size_t length = static_cast<size_t>(n);
    bool cut = false;
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (m_bCutArmed && m_CutDirection == aDirection) {
            // With a budget of 100, a read of 60 leaves 40; a following read of 50 then sends 40
            // bytes, drops 10 and cuts.
            cut = length >= m_nCutBudget;
            if (cut) length = m_nCutBudget;
            m_nCutBudget -= length;
        }
    }
    // Sent without the lock, as a full peer can block this until the send time-out.
    if (!SendAll(aLink.m_Fds[1 - aDirection], buf, length)) return false;
    if (!cut) return true;
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_bCutArmed = false;
    CutLinks();
    // True although aLink is gone: false would make ServeLinks close and erase an entry that
    // CutLinks has already removed.
    return true;
}

void CTcpRelay::CutLinks() {
    CloseLinks();
    ++m_nCuts;
    m_Changed.notify_all();
}

void CTcpRelay::CloseLinks() {
    for (CLink const& link : m_Links) {
        for (int fd : link.m_Fds) ::close(fd);
    }
    m_Links.clear();
}

}  // namespace rttest
