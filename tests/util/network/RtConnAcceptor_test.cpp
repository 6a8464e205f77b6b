#include "RtConnAcceptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A listed server: counts its references; when deleted, records how its OnDisconnect calls went.
class CFakeServer {
public:
    struct CEnds {
        int m_nCalls = 0;
        int m_nReason = 0;
        // Whether the transport named was the server's own.
        bool m_bOwnTransport = false;
    };

    CFakeServer(std::vector<CEnds>* aDeleted, int* aAlive) : m_pDeleted(aDeleted), m_pAlive(aAlive) {
        ++*m_pAlive;
    }
    ~CFakeServer() {
        --*m_pAlive;
        m_pDeleted->push_back(m_Ends);
    }

    unsigned AddReference() { return ++m_nReference; }
    unsigned ReleaseReference() {
        unsigned count = --m_nReference;
        if (count == 0) delete this;
        return count;
    }
    // A distinct address per server stands for its transport.
    IRtTransport* GetLowerTransport() { return reinterpret_cast<IRtTransport*>(&m_cTransportTag); }
    void OnDisconnect(int aReason, IRtTransport* aTrpt) {
        ++m_Ends.m_nCalls;
        m_Ends.m_nReason = aReason;
        m_Ends.m_bOwnTransport = aTrpt == GetLowerTransport();
    }

private:
    std::vector<CEnds>* m_pDeleted;
    int* m_pAlive;
    unsigned m_nReference = 0;
    CEnds m_Ends;
    char m_cTransportTag = 0;
};

TEST(ServerListTest, ChannelsFollowTheLastOneGivenAndWrapAround) {
    std::vector<CFakeServer::CEnds> deleted;
    int alive = 0;
    auto pList = std::make_unique<ServerListT<CFakeServer> >();
    auto add = [&] { return pList->AddServer(new CFakeServer(&deleted, &alive)); };

    EXPECT_EQ(nullptr, pList->GetServer(1));
    EXPECT_EQ(1, add());
    EXPECT_EQ(2, add());
    EXPECT_EQ(3, add());
    pList->RemoveServer(2);
    EXPECT_EQ(nullptr, pList->GetServer(2));
    // A freed channel is not given again before the others.
    EXPECT_EQ(4, add());
    for (unsigned channel = 5; channel <= 65535; ++channel) ASSERT_EQ(channel, add());
    // After 65535 the search goes on at 1 and finds the freed slot.
    EXPECT_EQ(2, add());
    // Full: the server is not taken.
    CFakeServer* pRefused = new CFakeServer(&deleted, &alive);
    EXPECT_EQ(0, pList->AddServer(pRefused));
    delete pRefused;
    deleted.clear();
    EXPECT_EQ(65535, alive);

    // Channel 0 and free slots are left alone.
    pList->RemoveServer(0);
    ASSERT_NE(nullptr, pList->GetServer(7));
    pList->RemoveServer(7);
    pList->RemoveServer(7);
    EXPECT_EQ(65534, alive);
    // Removed, a server is only dropped.
    ASSERT_EQ(1u, deleted.size());
    EXPECT_EQ(0, deleted[0].m_nCalls);
    deleted.clear();

    // Going, the list tells every server still in it, once, that its transport ended.
    pList.reset();
    EXPECT_EQ(0, alive);
    ASSERT_EQ(65534u, deleted.size());
    for (CFakeServer::CEnds const& ends : deleted) {
        ASSERT_EQ(1, ends.m_nCalls);
        EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_CLOSE, ends.m_nReason);
        EXPECT_TRUE(ends.m_bOwnTransport);
    }
}

}  // namespace
