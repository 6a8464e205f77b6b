// CTcpRelay: a cuttable TCP relay for link-loss tests. It listens on 127.0.0.1, forwards every
// connection it accepts to a target port on 127.0.0.1 from its own thread, and cuts all its current
// links on demand, at once or once a given number of bytes has been forwarded one way.
#pragma once

#include <poll.h>
#include <stddef.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace rttest {

class CTcpRelay {
public:
    enum Direction { TO_TARGET = 0, FROM_TARGET = 1 };

    explicit CTcpRelay(unsigned short aTargetPort);
    // Stops the thread and closes every socket.
    ~CTcpRelay();
    CTcpRelay(CTcpRelay const&) = delete;
    CTcpRelay& operator=(CTcpRelay const&) = delete;

    bool IsOk() const { return m_nListener != -1; }
    // Host order.
    unsigned short Port() const { return m_nPort; }
    // Links accepted from now on go to aPort; the current ones stay as they are.
    void SetTarget(unsigned short aPort);
    // Closes both ends of every current link before it returns; the relay keeps listening.
    void Cut();
    // Once aBytes more bytes have gone aDirection (counted over all links), the rest of that read
    // is dropped and every link is cut, so a cut can fall inside a unit.
    void CutAfter(Direction aDirection, size_t aBytes);
    // While held, nothing is read from the accepted ends, so that their senders block once the
    // socket buffers are full; released, forwarding goes on.
    void Hold(bool aHold);
    // Cuts made so far, by Cut or CutAfter; waits up to aMsec for at least aCount of them.
    bool WaitCuts(int aCount, int aMsec = 10000);
    // Waits up to aMsec until at least aCount links have been accepted and connected to their
    // target in all.
    bool WaitLinks(int aCount, int aMsec = 10000);

private:
    struct CLink {
        int m_Fds[2];  // [TO_TARGET] reads the accepted end, [FROM_TARGET] the target's end
    };

    void Run();
    void Accept();
    void ServeLinks(std::vector<pollfd> const& aFds);
    // Forwards one read of the link in aDirection; false when the link ended.
    bool Forward(CLink& aLink, Direction aDirection);
    // Relay thread, m_Mutex held: closes every link and counts the cut.
    void CutLinks();
    void CloseLinks();
    void Wake();
    template <class Pred>
    bool WaitFor(int aMsec, Pred aPred);

    int m_nListener = -1;
    unsigned short m_nPort = 0;
    int m_Wake[2] = {-1, -1};
    std::vector<CLink> m_Links;  // relay thread only

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    unsigned short m_nTarget;
    bool m_bStop = false;
    bool m_bCutNow = false;
    bool m_bHeld = false;
    bool m_bCutArmed = false;
    Direction m_CutDirection = TO_TARGET;
    size_t m_nCutBudget = 0;
    int m_nCuts = 0;
    int m_nLinks = 0;
    std::thread m_Thread;
};

}  // namespace rttest
