/*
 * Relays datagrams between one client and a server port on a single thread, which runs from
 * construction to destruction. Each pass of the loop sleeps until a socket has data or the link
 * has something due, hands what arrived to the link, then sends what the link releases. The link
 * decides what is lost and when the rest leaves, so a datagram never goes straight from one socket
 * to the other. The mutex covers the link alone; the client's port is touched only by the relay
 * thread.
 */
#include "UdpRelay.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace rttest {

namespace {

// Side 0 is the client, side 1 the server.
constexpr int kClient = 0;
constexpr int kServer = 1;
// The longest the relay sleeps, so that it notices a stop soon.
constexpr int kMaxWaitMs = 5;

}  // namespace

CUdpRelay::CUdpRelay(unsigned short aServerPort, CLinkFaults const& aFaults)
    : m_wServerPort(aServerPort), m_Link(aFaults) {
    // Without both sockets no thread starts, which is why the destructor checks joinable().
    if (IsOk()) m_Thread = std::thread(&CUdpRelay::Run, this);
}

CUdpRelay::~CUdpRelay() {
    m_bStop = true;
    if (m_Thread.joinable()) m_Thread.join();
}

unsigned CUdpRelay::Sent() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Link.Sent();
}

unsigned CUdpRelay::Lost() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Link.Lost();
}

void CUdpRelay::SetLoss(double aLoss) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Link.SetLoss(aLoss);
}

uint64_t CUdpRelay::NowUs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void CUdpRelay::Run() {
    while (!m_bStop) {
        uint64_t now = NowUs();
        int waitMs = kMaxWaitMs;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // UINT64_MAX means nothing is waiting. The division rounds down: 3500 us ahead sleeps
            // 3 ms, and under 1000 us polls without sleeping, so a delivery is not overslept by
            // rounding.
            uint64_t due = m_Link.NextDue();
            if (due != UINT64_MAX)
                waitMs =
                    due <= now ? 0 : static_cast<int>(std::min<uint64_t>((due - now) / 1000, kMaxWaitMs));
        }
        pollfd fds[2] = {{m_ClientSide.Fd(), POLLIN, 0}, {m_ServerSide.Fd(), POLLIN, 0}};
        ::poll(fds, 2, waitMs);
        // Read again because poll may have slept: arrivals get their real time, and what came due
        // meanwhile leaves in this pass.
        now = NowUs();
        if (fds[0].revents & POLLIN) ReceiveFrom(m_ClientSide, kClient, now);
        if (fds[1].revents & POLLIN) ReceiveFrom(m_ServerSide, kServer, now);
        DeliverDue(now);
    }
}

void CUdpRelay::ReceiveFrom(CUdpPeer const& aPeer, int aSide, uint64_t aNow) {
    std::string data;
    unsigned short from = 0;
    // Takes one datagram per pass; if more are queued, the next poll returns at once.
    if (!aPeer.Recv(data, &from, 0)) return;
    if (aSide == kClient) m_wClientPort = from;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Link.Send(aSide, data, aNow);
}

void CUdpRelay::DeliverDue(uint64_t aNow) {
    std::vector<CLinkDatagram> due;
    {
        // The lock is released before sending, so callers of Sent() or SetLoss() do not wait for
        // socket calls.
        std::lock_guard<std::mutex> lock(m_Mutex);
        due = m_Link.TakeDue(aNow);
    }
    // Until a client has spoken its port is 0, and datagrams meant for it are dropped here.
    for (CLinkDatagram const& d : due) {
        if (d.m_nTo == kServer)
            m_ServerSide.SendTo(m_wServerPort, d.m_Data);
        else if (m_wClientPort != 0)
            m_ClientSide.SendTo(m_wClientPort, d.m_Data);
    }
}

}  // namespace rttest
