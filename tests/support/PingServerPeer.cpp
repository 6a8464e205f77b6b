/*
 * Takes connections one after another: reads the probe, holds the echo until the test allows it,
 * then collects what follows. The test and server threads share the counters, the release state
 * and m_After under m_Mutex, and every change to them notifies m_Changed, on which the waiting
 * calls sleep.
 */
#include "PingServerPeer.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "TcpPeer.h"

namespace rttest {

bool CFakePingServer::Start(unsigned short aPort, bool aSplit) {
    // Set before Listen, which starts the thread that reads it.
    m_bSplit = aSplit;
    return Listen(aPort);
}

void CFakePingServer::AnswerAtOnce() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_bAtOnce = true;
    m_Changed.notify_all();
}

void CFakePingServer::Release() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    // Counted rather than flagged, so a release given before the probe arrives is kept for it.
    ++m_nReleases;
    m_Changed.notify_all();
}

std::string CFakePingServer::Address() const {
    return "127.0.0.1:" + std::to_string(Port());
}

template <class Pred>
bool CFakePingServer::WaitFor(Pred aDone) {
    // aDone runs with m_Mutex held, so it must not lock it again.
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::seconds(10), aDone);
}

bool CFakePingServer::WaitProbes(size_t aCount) {
    return WaitFor([&] { return m_nProbes >= aCount; });
}

bool CFakePingServer::WaitAfter(size_t aConnection, size_t aBytes) {
    return WaitFor([&] { return m_After.size() > aConnection && m_After[aConnection].size() >= aBytes; });
}

size_t CFakePingServer::Probes() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_nProbes;
}

std::vector<std::string> CFakePingServer::After() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_After;
}

bool CFakePingServer::WaitRelease(int aFd) {
    while (!m_bStop) {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Stop does not notify m_Changed, so the wait is cut into 20 ms slices to look at
            // m_bStop and the socket.
            if (m_Changed.wait_for(lock, std::chrono::milliseconds(20),
                                   [&] { return m_bAtOnce || m_nReleases > 0; })) {
                if (!m_bAtOnce) --m_nReleases;
                return true;
            }
        }
        // A client that ended its pass closes the connection: nothing to answer.
        pollfd fd = {aFd, POLLIN, 0};
        if (::poll(&fd, 1, 0) > 0) return false;
    }
    return false;
}

void CFakePingServer::Serve(int aFd) {
    std::string const probe = ReadExactly(aFd, PROBE_LENGTH);
    size_t index = 0;
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (probe.size() != PROBE_LENGTH) return;
        // Indexes follow the order of complete probes; a short probe has returned above and takes
        // no slot.
        index = m_After.size();
        m_After.emplace_back();
        ++m_nProbes;
        m_Changed.notify_all();
    }
    if (!WaitRelease(aFd)) return;
    if (m_bSplit) {
        if (!WriteAll(aFd, probe.substr(0, PROBE_LENGTH / 2))) return;
        // Lets the client read the first 16 bytes before the other 16 arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (!WriteAll(aFd, probe.substr(PROBE_LENGTH / 2))) return;
    } else if (!WriteAll(aFd, probe)) {
        return;
    }
    char buf[512];
    while (WaitReadable(aFd)) {
        ssize_t n = ::recv(aFd, buf, sizeof(buf), 0);
        if (n <= 0) return;
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_After[index].append(buf, static_cast<size_t>(n));
        m_Changed.notify_all();
    }
}

}  // namespace rttest
