/*
 * Drives the share-data service singleton through group creation, its tick, the peer-to-peer
 * listener and block storage after a stop. Calls that change the service run inside OnUser, and
 * results are read straight after it, so each lambda must have finished when OnUser returns. The
 * listener tests open real loopback sockets: Listen starts the service on a free port, fake peers
 * connect, and WaitUntil polls until the service has counted the link. Timeouts are tested by
 * handing seconds to Elapse.
 */
#include "sdservice.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ConnectorListener.h"
#include "IFileManager.h"
#include "SDClientRig.h"

namespace {

using namespace rttest;

class SDServiceTest : public CSDClientFixture {
protected:
    CSDService* Service() { return CSDService::Instance(); }

    // The protocol is left as the default constructor sets it; a later test expects the listening
    // address to report TCP.
    TransportAddress Loopback(unsigned short aPort) {
        TransportAddress address;
        address.ip = "127.0.0.1";
        address.port = aPort;
        return address;
    }

    // Listening on a free loopback port; the port.
    unsigned short Listen() {
        // Asking for a new port on each call keeps a test clear of ports that other listeners
        // hold.
        unsigned short const port = FreeTcpPort();
        int rv = -1;
        OnUser([&] { rv = Service()->StartP2P(Loopback(port)); });
        EXPECT_EQ(RT_OK, rv);
        return port;
    }

    size_t TmpUsers() {
        size_t count = 0;
        OnUser([&] { count = Service()->GetTmpUserCount(); });
        return count;
    }
};

TEST_F(SDServiceTest, ASecondGroupOfOneIDIsTheFirstWithAnotherReference) {
    CSDCliGroup* first = MakeGroup();
    OnUser([&] {
        unsigned const before = first->GetReference();
        ISDGroup* again = nullptr;
        // RT_ERROR_FOUND is not a plain failure here: the out pointer is still filled with the
        // existing group and carries one more reference, which the caller has to give back.
        EXPECT_EQ(RT_ERROR_FOUND, Service()->CreateGroup(kGroupID, CCmUserID(7, 1002), nullptr, again));
        EXPECT_EQ(static_cast<ISDGroup*>(first), again);
        EXPECT_EQ(before + 1, first->GetReference());
        // The first caller's user stays.
        EXPECT_EQ(1001u, again->GetUserID().GetUserId());
        again->ReleaseReference();
        EXPECT_EQ(1u, Service()->GetGroupCount());
    });
}

TEST_F(SDServiceTest, TheTickRunsWhileAGroupExists) {
    OnUser([&] { EXPECT_FALSE(Service()->IsTicking()); });
    CSDCliGroup* a = MakeGroup("a");
    CSDCliGroup* b = MakeGroup("b");
    OnUser([&] {
        EXPECT_TRUE(Service()->IsTicking());
        Service()->DestoryGroup(a);
        EXPECT_TRUE(Service()->IsTicking());
        Service()->DestoryGroup(b);
        EXPECT_FALSE(Service()->IsTicking());
        // Finding a destroyed group must leave the smart pointer null as well as return the error.
        CRtAutoPtr<CSDCliGroup> gone;
        EXPECT_EQ(RT_ERROR_NOT_FOUND, Service()->FindGroup("a", gone, 0));
        EXPECT_EQ(nullptr, gone.Get());
    });
    // The tick stopped with the last group, so a third one shows that it can start again.
    MakeGroup("c");
    OnUser([&] { EXPECT_TRUE(Service()->IsTicking()); });
}

TEST_F(SDServiceTest, StartP2PRefusesBadAddressesAndASecondStart) {
    struct Case {
        char const* m_ip;
        unsigned short m_port;
    };
    // Each row breaks one half of the address check: port 0 with a good IP, then an empty IP with
    // a good port.
    Case const bad[] = {{"127.0.0.1", 0}, {"", 4000}};
    OnUser([&] {
        for (Case const& c : bad) {
            SCOPED_TRACE(std::string(c.m_ip) + ":" + std::to_string(c.m_port));
            TransportAddress address = Loopback(c.m_port);
            address.ip = c.m_ip;
            EXPECT_EQ(RT_ERROR_INVALID_ARG, Service()->StartP2P(address));
            EXPECT_FALSE(Service()->IsSupportP2P());
        }
        // Without a listener, stopping changes nothing.
        Service()->StoppP2P();
        EXPECT_FALSE(Service()->IsSupportP2P());
    });
    unsigned short const port = Listen();
    OnUser([&] {
        EXPECT_TRUE(Service()->IsSupportP2P());
        EXPECT_EQ("127.0.0.1", Service()->GetLocalAddress().ip);
        EXPECT_EQ(port, Service()->GetLocalAddress().port);
        EXPECT_EQ(NET_PROTOCOL_TCP, Service()->GetLocalAddress().protocol);
        // The second start gets a free port of its own, so the refusal can only come from the
        // listener already running, whose port must survive.
        EXPECT_EQ(RT_ERROR_INVALID_STATE, Service()->StartP2P(Loopback(FreeTcpPort())));
        EXPECT_EQ(port, Service()->GetLocalAddress().port);
        Service()->StoppP2P();
        EXPECT_FALSE(Service()->IsSupportP2P());
        EXPECT_TRUE(Service()->GetLocalAddress().ip.empty());
    });
    EXPECT_TRUE(Logged("addr.nPort && !addr.strIP.empty()"));
    EXPECT_TRUE(Logged("!m_listenInit"));
}

TEST_F(SDServiceTest, ATakenPortGivesTheProvidersErrorAndCanBeRetried) {
    // Holds its port until the test ends, so the service cannot bind to it.
    CConnectorListener taken;
    ASSERT_TRUE(taken.IsOk());
    OnUser([&] {
        int const rv = Service()->StartP2P(Loopback(taken.Port()));
        EXPECT_NE(RT_OK, rv);
        EXPECT_FALSE(Service()->IsSupportP2P());
        EXPECT_TRUE(Service()->GetLocalAddress().ip.empty());
    });
    EXPECT_TRUE(Logged("CSDService::Start, start listen failed! ret="));
    // Succeeds only if the failed start left no listener behind; otherwise this would be refused
    // as a second start.
    Listen();
}

TEST_F(SDServiceTest, ThirtyLiveLinksStillTakeOneMoreButThirtyOneDoNot) {
    CSDCliGroup* group = MakeGroup();
    unsigned short const port = Listen();
    std::vector<CRtAutoPtr<CSDCliUser> > links;
    OnUser([&] {
        // Fills up by the live count, not by the size of the vector, so users that already exist
        // count towards the limit. The limit is compared before a new link is added: at 30 live
        // the next is accepted and makes 31, and at 31 the next is refused.
        while (CSDCliUser::GetLiveCount() < CSDService::MAX_P2P)
            links.push_back(CRtAutoPtr<CSDCliUser>(new CSDCliUser(COrvoSID(0x03000100 + links.size()), group)));
    });
    CFakePeerClient accepted;
    ASSERT_TRUE(accepted.Connect(port));
    ASSERT_TRUE(WaitUntil([&] { return Service()->GetTmpUserCount() == 1; }));
    OnUser([&] { EXPECT_EQ(CSDService::MAX_P2P + 1, CSDCliUser::GetLiveCount()); });

    CFakePeerClient refused;
    // Connecting still succeeds for the refused peer, because the service turns it away only once
    // the connection is ready; the refusal shows as a close.
    ASSERT_TRUE(refused.Connect(port));
    EXPECT_TRUE(refused.WaitClosed());
    EXPECT_FALSE(accepted.IsClosed());
    EXPECT_EQ(1u, TmpUsers());
    EXPECT_TRUE(Logged("CSDService::OnConnectionReady, reach max p2p connection. maxp2p=30"));
    OnUser([&] {
        for (auto& link : links) link->Destory();
        links.clear();
    });
}

TEST_F(SDServiceTest, ASilentAcceptedLinkGoesAfterFourMinutes) {
    MakeGroup();
    unsigned short const port = Listen();
    CFakePeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(WaitUntil([&] { return Service()->GetTmpUserCount() == 1; }));
    unsigned short live = 0;
    // Taken as a baseline, so the last check proves that the timed-out user was really freed and
    // not just dropped from the list.
    OnUser([&] { live = CSDCliUser::GetLiveCount(); });
    // Four minutes are 240 seconds: 239 must keep the link, and 239 + 2 = 241 must end it.
    Elapse(239);
    EXPECT_EQ(1u, TmpUsers());
    Elapse(2);
    EXPECT_EQ(0u, TmpUsers());
    EXPECT_TRUE(peer.WaitClosed());
    OnUser([&] { EXPECT_EQ(live - 1, CSDCliUser::GetLiveCount()); });
}

TEST_F(SDServiceTest, StoppingP2PEndsTheAcceptedLinks) {
    MakeGroup();
    unsigned short const port = Listen();
    CFakePeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(WaitUntil([&] { return Service()->GetTmpUserCount() == 1; }));
    OnUser([&] { Service()->StoppP2P(); });
    EXPECT_EQ(0u, TmpUsers());
    EXPECT_TRUE(peer.WaitClosed());
    CFakePeerClient late;
    EXPECT_FALSE(late.Connect(port));
}

// StopService ends the block store; a later meeting's group must find it running again, or its
// completed blocks would never reach the disk.
TEST_F(SDServiceTest, AGroupAfterStopServiceStoresItsBlocksOnDisk) {
    MakeGroup("first");
    OnUser([&] { Service()->StopService(); });
    // Empties the fixture's list of the group made before the stop, so later loops over the list
    // do not touch it.
    m_groups.clear();
    CSDCliGroup* group = MakeGroup("second");
    tagFileInfo file;
    file.fileHandle = 0x02000301;
    CoCreateFMFileID(file.fileID);
    file.fileName = "doc";
    file.flag = tagFileInfo::FILE_FLAG_TEMPORARY;
    file.blockBeg = 1;
    file.num = 4;
    std::string const data(3000, 'x');
    OnUser([&] {
        group->OnUpdateFileInfo({file});
        // With 1 as the last argument a block comes back although nothing has been written yet;
        // the polling below passes 0.
        IFMBlock* block = group->GetFMBlock(file.fileHandle, 1, 1);
        ASSERT_NE(nullptr, block);
        CRtMessageBlock bytes(static_cast<unsigned>(data.size()), data.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                              static_cast<unsigned>(data.size()));
        EXPECT_EQ(RT_OK, block->WriteData(static_cast<unsigned>(data.size()), 0, bytes));
        EXPECT_TRUE(block->IsComplete());
    });
    bool onDisk = false;
    for (int i = 0; i < 3000 && !onDisk; ++i) {
        Elapse(241);
        OnUser([&] {
            IFMBlock* block = group->GetFMBlock(file.fileHandle, 1, 0);
            // Being on disk is inferred: the block is still found, FreeMemory returns zero, and
            // only then is it no longer in memory. The order matters, as IsInMemory is read after
            // the attempt to free.
            onDisk = block && !block->FreeMemory() && !block->IsInMemory();
        });
        if (!onDisk) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(onDisk);
    EXPECT_FALSE(Logged("Assert failed: m_init"));
}

}  // namespace
