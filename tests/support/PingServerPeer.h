// CFakePingServer: a ping server for speed-ping tests on 127.0.0.1. Each connection's 32-byte probe
// is read and answered (echoed back, optionally in two writes) when the test releases an answer or
// at once; whatever the client sends afterwards (its speed record) is kept per connection.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ProxyPeers.h"

namespace rttest {

class CFakePingServer : public CServerThread {
public:
    enum { PROBE_LENGTH = 32 };

    ~CFakePingServer() override { Stop(); }
    // aPort 0: a free port. aSplit: the answer goes out in two writes, read by the client apart.
    bool Start(unsigned short aPort = 0, bool aSplit = false);
    // Answers without waiting for Release.
    void AnswerAtOnce();
    // Lets one held answer go.
    void Release();
    // "127.0.0.1:<port>".
    std::string Address() const;

    // Wait in real time, at most 10 s.
    bool WaitProbes(size_t aCount);
    bool WaitAfter(size_t aConnection, size_t aBytes);
    size_t Probes();
    // What each connection sent after its probe.
    std::vector<std::string> After();

protected:
    void Serve(int aFd) override;

private:
    // A release, or false when the client went away or the server stops.
    bool WaitRelease(int aFd);
    template <class Pred>
    bool WaitFor(Pred aDone);

    bool m_bSplit = false;
    bool m_bAtOnce = false;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    size_t m_nReleases = 0;
    size_t m_nProbes = 0;
    std::vector<std::string> m_After;
};

}  // namespace rttest
