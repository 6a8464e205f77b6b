// The fixture of the share-data client tests: the service, its groups and links on one user thread
// with a timer queue for the program (as on the main worker thread), timers on the fake clock with the threads kicked
// after each step, the real connection provider on loopback, the block store under a temporary root,
// and a recording group sink. The fake controllers, share-data servers and peers are made on demand.
// Header only: the test support library does not see sharedata.
#pragma once

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeController.h"
#include "FakeSDPeers.h"
#include "LogCapture.h"
#include "PduWire.h"
#include "RtAutoPtr.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"
#include "filemanager.h"
#include "sdcligroup.h"
#include "sdcliuser.h"
#include "sdservice.h"

namespace rttest {

// The join outcomes a group reported, in order.
class CSDGroupSinkRecorder : public ISDGroupSink {
public:
    void OnJoinSDGroup(CRtString const&, int aResult) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_results.push_back(aResult);
        m_cv.notify_all();
    }
    std::vector<int> Results() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_results;
    }
    bool WaitResults(size_t aCount) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_results.size() >= aCount; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<int> m_results;
};

// The file-service confirmations a group gave, in order; called and read on the user thread.
class CSDFileSinkRecorder : public ISDFileServiceSink {
public:
    struct CShare {
        uint32_t session;
        unsigned fileHandle;
        unsigned blockID;
        int result;
        bool operator==(CShare const& aOther) const {
            return session == aOther.session && fileHandle == aOther.fileHandle && blockID == aOther.blockID &&
                   result == aOther.result;
        }
    };
    struct CRetrieve {
        uint32_t session;
        unsigned fileHandle;
        unsigned blockID;
        std::string data;
        bool withData;
    };

    void OnShareBlockConfirm(ISDFileService*, COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID,
                             int aResult) override {
        m_shares.push_back({aSession.GetBuffer(), aFileHandle, aBlockID, aResult});
    }
    void OnRetrieveBlockConfirm(ISDFileService*, COrvoSID const& aSession, unsigned aFileHandle, unsigned aBlockID,
                                unsigned aLength, unsigned char* aData) override {
        std::string bytes = aData ? std::string(reinterpret_cast<char const*>(aData), aLength) : std::string();
        m_retrieves.push_back({aSession.GetBuffer(), aFileHandle, aBlockID, std::move(bytes), aData != nullptr});
    }

    std::vector<CShare> m_shares;
    std::vector<CRetrieve> m_retrieves;
};

// 10114: two strings, the servers (u16 port, host, u32 protocol each), the top server, the result,
// the server ID.
inline std::string SDGroupPingAnswer(int aResult, std::vector<TransportAddress> const& aServers = {}) {
    CWireBytes wire;
    wire.U16(10114).Str("").Str("").U32(static_cast<uint32_t>(aServers.size()));
    for (TransportAddress const& server : aServers) wire.U16(server.port).Str(server.ip).U32(server.protocol);
    return wire.U16(0).Str("").U32(0).I32(aResult).U32(9);
}

inline CControllerAction SDGroupPingReply(int aResult, std::vector<TransportAddress> const& aServers = {}) {
    return CControllerAction::Reply({SDGroupPingAnswer(aResult, aServers)});
}

class CSDClientFixture : public ::testing::Test, public CSDNodes {
public:
    // The conference's group ID.
    static constexpr char const* kGroupID = "conf-42";

    static CSDGroupInfo Info(CRtString const& aGroupID = kGroupID, unsigned aP2P = 1) {
        CSDGroupInfo info(aGroupID);
        info.name = "weekly";
        info.area = "north";
        info.p2p = aP2P;
        return info;
    }

    static COrvoRosterInfo User() {
        COrvoRosterInfo user;
        user.SetArea("area-7");
        return user;
    }

    // aServer accepts a join with kServerNode and kLocalNode; aController names aServer.
    static void ScriptJoin(CFakeSDServer& aServer, CFakeController& aController) {
        aServer.On(413, CServerAction::Reply({CSDJoinAnswer::Accepting(kServerNode, kLocalNode).Bytes()}));
        aController.Then(SDGroupPingReply(0, {aServer.Address()}));
    }

protected:
    void SetUp() override {
        // Lines written between two tests reopened the log under the last test's home.
        CRtLog::Destroy();
        // One root for the program: the store keeps the first directory it was given.
        static CTempDir s_root;
        CFileManager::SetDefaultDataRoot(s_root.Path().c_str());
        // One thread for the program: the service is a process singleton whose tick stays with the
        // timer queue it was first scheduled on, as on the main worker thread.
        static CRtThread* s_user = nullptr;
        if (!s_user) {
            ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(s_user));
        }
        m_pUser = s_user;
        OnUser([] { CSDService::Instance(); });
    }

    void TearDown() override {
        OnUser([this] {
            CSDService::Instance()->StopService();
            m_groups.clear();
            CRtIMConnProvider::Instance()->UnInitialize();
        });
        m_controllers.clear();
        m_servers.clear();
        // Deletions hop between the two threads; let them finish before the user thread stops.
        for (int i = 0; i < 3; ++i) Kick();
        RunOnNet([] { OPENSSL_thread_stop(); });
    }

    void OnUser(std::function<void()> aCall) { RunOn(m_pUser->GetEventQueue(), std::move(aCall)); }

    // Both threads have run what was due by now.
    void Kick() {
        for (int i = 0; i < 2; ++i) {
            OnUser([] {});
            RunOnNet([] {});
        }
    }
    void Elapse(long aSeconds) {
        m_clock.Advance(CRtTimeValue(aSeconds, 0));
        Kick();
    }
    // Steps of one second: the timers due on the way fire in order.
    void ElapseSteps(long aSeconds) {
        for (long i = 0; i < aSeconds; ++i) Elapse(1);
    }
    // Lets fake seconds pass, one at a time, until aDone holds on the user thread (at most aSeconds).
    bool ElapseUntil(std::function<bool()> aDone, long aSeconds = 10) {
        for (long i = 0; i <= aSeconds; ++i) {
            if (WaitUntil(aDone, 100)) return true;
            Elapse(1);
        }
        return false;
    }
    // Waits (at most aMsec, in kicks) until aDone holds on the user thread.
    bool WaitUntil(std::function<bool()> aDone, int aMsec = 10000) {
        for (int i = 0; i < aMsec / 10; ++i) {
            bool done = false;
            OnUser([&] { done = aDone(); });
            if (done) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    CFakeController& NewController() {
        m_controllers.emplace_back(new CFakeController());
        EXPECT_TRUE(m_controllers.back()->IsListening());
        return *m_controllers.back();
    }
    CFakeSDServer& NewServer() { return Listening(new CFakeSDServer()); }
    CFakeSDBlockServer& NewBlockServer() { return Listening(new CFakeSDBlockServer()); }

    template <class Server>
    Server& Listening(Server* aServer) {
        m_servers.emplace_back(aServer);
        EXPECT_TRUE(aServer->IsListening());
        return *aServer;
    }

    // A group made by the service on the user thread, held by the fixture as the conference would.
    CSDCliGroup* MakeGroup(CRtString const& aGroupID = kGroupID) {
        CSDCliGroup* made = nullptr;
        OnUser([&] {
            ISDGroup* group = nullptr;
            EXPECT_EQ(RT_OK, CSDService::Instance()->CreateGroup(aGroupID, CCmUserID(7, 1001), &m_sink, group));
            made = static_cast<CSDCliGroup*>(group);
            m_groups.push_back(CRtAutoPtr<CSDCliGroup>(made));
            group->ReleaseReference();
        });
        return made;
    }

    int Join(CSDCliGroup* aGroup, std::vector<std::string> const& aControllers, CSDGroupInfo const& aInfo = Info()) {
        std::vector<CRtString> texts(aControllers.begin(), aControllers.end());
        int rv = -1;
        OnUser([&] {
            rv = aGroup->JoinGroup(aInfo, User(), static_cast<unsigned short>(texts.size()), texts.data(), 0);
        });
        return rv;
    }

    // A group joined through a fake controller naming a fake server that accepts with kServerNode
    // and kLocalNode.
    CSDCliGroup* Joined(CFakeSDServer& aServer, CSDGroupInfo const& aInfo = Info()) {
        CFakeController& controller = NewController();
        ScriptJoin(aServer, controller);
        CSDCliGroup* group = MakeGroup(aInfo.groupID);
        EXPECT_EQ(0, Join(group, {controller.Text()}, aInfo));
        EXPECT_TRUE(m_sink.WaitResults(1));
        Kick();
        return group;
    }

    bool Logged(std::string const& aLine) { return m_log.Text().find(aLine) != std::string::npos; }

    // First: it must see the first log line.
    CLogCapture m_log;
    CFakeClock m_clock;
    CRtThread* m_pUser = nullptr;
    CSDGroupSinkRecorder m_sink;
    std::vector<CRtAutoPtr<CSDCliGroup> > m_groups;
    std::vector<std::unique_ptr<CFakeController> > m_controllers;
    std::vector<std::unique_ptr<CFakeSDServer> > m_servers;
};

}  // namespace rttest
