// A bare share-data member with settable reachability, counted on any thread, for the owner and
// retrieve bookkeeping of blocks (the recording members of the group tests are in tests/support).
#pragma once

#include <pthread.h>

#include <atomic>

#include "ISDUser.h"

namespace fmtest {

class CStubSDUser : public ISDUser {
public:
    CStubSDUser(unsigned aNode, int aP2P, int aPublic, unsigned aExternalIP = 0, char const* aHost = "")
        : m_node(aNode), m_p2p(aP2P), m_public(aPublic), m_externalIP(aExternalIP) {
        m_address.ip = aHost;
        m_address.port = static_cast<unsigned short>(9000 + (aNode & 0xFF));
        m_address.protocol = NET_PROTOCOL_TCP;
    }
    ~CStubSDUser() override = default;

    unsigned AddReference() override { return ++m_refs; }
    unsigned ReleaseReference() override {
        m_lastReleaseThread = ::pthread_self();
        return --m_refs;
    }
    COrvoSID const& GetNodeID() const override { return m_node; }
    int SendData(CSDPduBase*) override { return 0; }
    int IsSupportP2P() const override { return m_p2p; }
    int IsPublic() const override { return m_public; }
    int IsAuthorized() const override { return 1; }
    unsigned GetExternalIP() const override { return m_externalIP; }
    TransportAddress const& GetAddress() const override { return m_address; }

    // References held by others (the test's own object is not counted).
    unsigned Refs() const { return m_refs.load(); }
    pthread_t LastReleaseThread() const { return m_lastReleaseThread.load(); }

private:
    COrvoSID m_node;
    int m_p2p;
    int m_public;
    unsigned m_externalIP;
    TransportAddress m_address;
    std::atomic<unsigned> m_refs{0};
    std::atomic<pthread_t> m_lastReleaseThread{pthread_t()};
};

}  // namespace fmtest
