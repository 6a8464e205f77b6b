// CUdpRelay: a UDP relay on 127.0.0.1 between one client and a server port that loses, duplicates
// and reorders datagrams with a fixed seed (a CLossyLink on real time), on a thread of its own.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "LossyLink.h"
#include "UdpPeer.h"

namespace rttest {

class CUdpRelay {
public:
    // The client sends to Port(); the relay passes its datagrams on to 127.0.0.1:aServerPort from a
    // port of its own and the server's answers back to the client that spoke last.
    CUdpRelay(unsigned short aServerPort, CLinkFaults const& aFaults);
    ~CUdpRelay();
    CUdpRelay(CUdpRelay const&) = delete;
    CUdpRelay& operator=(CUdpRelay const&) = delete;

    bool IsOk() const { return m_ClientSide.IsOk() && m_ServerSide.IsOk(); }
    unsigned short Port() const { return m_ClientSide.Port(); }
    // Datagrams the relay took in, and of those lost on the way.
    unsigned Sent() const;
    unsigned Lost() const;
    // Changes the loss of both directions for the datagrams taken in from now on.
    void SetLoss(double aLoss);

private:
    void Run();
    void ReceiveFrom(CUdpPeer const& aPeer, int aSide, uint64_t aNow);
    void DeliverDue(uint64_t aNow);
    static uint64_t NowUs();

    unsigned short m_wServerPort;
    unsigned short m_wClientPort = 0;
    CUdpPeer m_ClientSide;
    CUdpPeer m_ServerSide;
    mutable std::mutex m_Mutex;  // guards the link's counters for readers on other threads
    CLossyLink m_Link;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

}  // namespace rttest
