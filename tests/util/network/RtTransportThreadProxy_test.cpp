/*
 * Checks a proxy between a user thread and a transport on the network thread, with a fake inner
 * transport that records each send and its thread. User sends travel as events to the fake; what
 * the fake raises travels back as events to the sink on the user thread. Data the fake will not
 * take yet waits in the proxy, which refuses further sends until that has drained. Both directions
 * are asynchronous, so tests run an empty call on a thread to know that earlier events there are
 * done, or hold a thread in a gate to let events pile up.
 */
#include "RtTransportThreadProxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DeletionWatch.h"
#include "FakeTransport.h"
#include "RtConditionVariable.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"

namespace {

using rttest::CCallEvent;
using rttest::CFakeSend;
using rttest::CFakeTransport;
using rttest::CFakeTransportSink;
using Kind = CFakeTransportSink::CEvent;

// Every bit of this value has to be set for the reliable form: 0x120003 still counts, 0x020002
// does not.
constexpr unsigned kRudpType = 0x120002;

// Gives up after 20 seconds, so that a lost signal fails a check instead of hanging the whole run.
bool WaitSignal(CRtEventThread& aEvent) {
    CRtTimeValue limit(20, 0);
    return aEvent.Wait(&limit) == RT_OK;
}

bool IsThread(pthread_t aThread, CRtThread* aExpected) {
    return ::pthread_equal(aThread, aExpected->GetThreadId()) != 0;
}

// A heap chain of its own, as a sender that hands its chain over makes it.
CRtMessageBlock* NewChain(std::string const& aText) {
    // The block lies on aText and ends with this function. The duplicate is the caller's, to hand
    // over with take 1 or to destroy.
    CRtMessageBlock block(static_cast<unsigned>(aText.size()), aText.data(), 0,
                          static_cast<unsigned>(aText.size()));
    return block.DuplicateChained();
}

using rttest::CDeletion;
using rttest::CDeletionSignal;

// Bases are destroyed in reverse order, so CDeletionSignal goes last, when the proxy's own
// destructor has already finished with the inner transport.
class CWatchedProxy : private CDeletionSignal, public CRtTransportThreadProxy {
public:
    CWatchedProxy(IRtTransport* aTransport, CRtThread* aNetwork, CRtThread* aUser, unsigned aType,
                  CDeletion* aDeletion)
        : CDeletionSignal(aDeletion), CRtTransportThreadProxy(aTransport, aNetwork, aUser, aType) {}
};

// Holds a thread inside one event until opened, so that posts pile up behind it; aThen runs in
// that event once it is opened.
class CGate {
public:
    // Returns once the thread is inside the event, so whatever is posted afterwards is sure to
    // queue up behind it. That wait also keeps the local entered alive for as long as the event
    // uses it.
    void Close(CRtThread* aThread, std::function<void()> aThen = nullptr) {
        CRtEventThread entered;
        aThread->GetEventQueue()->PostEvent(new CCallEvent([&entered, this, aThen] {
            entered.Signal();
            // This wait is bounded too: a gate that is not opened lets its thread go on after 20
            // seconds.
            WaitSignal(m_Open);
            if (aThen) aThen();
        }));
        WaitSignal(entered);
    }
    void Open() { m_Open.Signal(); }

private:
    CRtEventThread m_Open;
};

// With take 0 the chain lies on a buffer that is overwritten as soon as the call returns; with
// take 1 it is a heap chain handed over.
int SendText(IRtTransport* aProxy, std::string const& aText, int aTake = 0) {
    // The chain is not kept here, so take 1 suits calls in which the proxy keeps or frees it, not
    // those refused with RT_ERROR_PARTIAL_DATA.
    if (aTake) return aProxy->SendData(*NewChain(aText), 0, 1);
    std::string buffer = aText;
    CRtMessageBlock block(static_cast<unsigned>(buffer.size()), buffer.data(), 0,
                          static_cast<unsigned>(buffer.size()));
    int rv = aProxy->SendData(block);
    // A proxy that kept a pointer instead of a copy would now send '#' characters, which the text
    // comparisons catch.
    buffer.assign(buffer.size(), '#');
    return rv;
}

// The fixture holds one reference to the fake and an attached proxy holds another. GetReference is
// therefore 2 while a proxy is attached and 1 after it has let go, and the tests rely on these
// numbers.
class TransportThreadProxyTest : public ::testing::Test {
protected:
    using CRun = std::function<void(std::function<void()>)>;

    void SetUp() override {
        CRtThreadManager* pManager = CRtThreadManager::Instance();
        ASSERT_NE(nullptr, pManager);
        m_pNetwork = pManager->GetThread(CRtThreadManager::TT_NETWORK);
        ASSERT_NE(nullptr, m_pNetwork);
        ASSERT_EQ(RT_OK, pManager->CreateUserTaskThread(m_pUser));
        OnNetwork([&] {
            m_pFake = new CFakeTransport([this] { m_FakeDeleted.Signal(); });
            m_pFake->AddReference();
        });
    }

    void TearDown() override {
        // The order matters: the release runs on the user thread and the proxy's end still calls
        // the fake, so the proxy goes first, then the fake, and the user thread stops last.
        if (m_pProxy) Release(m_pProxy, m_Deletion, m_pUser);
        OnNetwork([&] { m_pFake->ReleaseReference(); });
        // A reference to the fake that a proxy failed to give back shows up here as a timeout.
        EXPECT_TRUE(WaitSignal(m_FakeDeleted));
        m_pUser->Stop();
        m_pUser->Join();
        m_pUser->Destory(RT_OK);
    }

    void OnNetwork(std::function<void()> aCall) {
        rttest::RunOn(m_pNetwork->GetEventQueue(), std::move(aCall));
    }
    void OnUser(std::function<void()> aCall) { rttest::RunOn(m_pUser->GetEventQueue(), std::move(aCall)); }
    // Whatever the network thread posted to the user thread so far has run once this returns.
    void DrainToUser() {
        // The network thread goes first, since it posts to the user thread while it works off its
        // events. The other way round, those late posts would be missed.
        OnNetwork([] {});
        OnUser([] {});
    }

    // As the connector thread proxy does: made on the network thread as the fake's sink, opened by
    // the user on its own thread. The caller holds one reference.
    CRtTransportThreadProxy* NewProxy(CDeletion& aDeletion, CFakeTransportSink& aSink, unsigned aType = 0) {
        CRtTransportThreadProxy* pProxy = nullptr;
        OnNetwork([&] {
            pProxy = new CWatchedProxy(m_pFake, m_pNetwork, m_pUser, aType, &aDeletion);
            pProxy->AddReference();
            // From here on the fake reports to the proxy. This is also done on the network thread,
            // where the fake makes its calls.
            EXPECT_EQ(RT_OK, m_pFake->OpenWithSink(pProxy));
        });
        OnUser([&] { EXPECT_EQ(RT_OK, pProxy->OpenWithSink(&aSink)); });
        return pProxy;
    }
    void MakeProxy(unsigned aType = 0) { m_pProxy = NewProxy(m_Deletion, m_Sink, aType); }

    // Drops the caller's reference on aThread and waits until the proxy is gone.
    void Release(CRtTransportThreadProxy*& aProxy, CDeletion& aDeletion, CRtThread* aThread) {
        rttest::RunOn(aThread->GetEventQueue(), [&] { aProxy->ReleaseReference(); });
        // The proxy may be gone from here on, so the caller's pointer is cleared through the
        // reference.
        aProxy = nullptr;
        EXPECT_TRUE(WaitSignal(aDeletion.m_Done));
    }

    int SendFromUser(std::string const& aText, int aTake = 0) {
        int rv = -1;
        OnUser([&] { rv = SendText(m_pProxy, aText, aTake); });
        return rv;
    }

    // The bytes of the sink's receive events, in order.
    static std::vector<std::string> Received(CFakeTransportSink& aSink) {
        std::vector<std::string> data;
        for (Kind const& event : aSink.Events())
            if (event.m_Kind == Kind::RECEIVE) data.push_back(event.m_Data);
        return data;
    }

    CRtThread* m_pNetwork = nullptr;
    CRtThread* m_pUser = nullptr;
    CFakeTransport* m_pFake = nullptr;
    CRtEventThread m_FakeDeleted;
    CFakeTransportSink m_Sink;
    CDeletion m_Deletion;
    CRtTransportThreadProxy* m_pProxy = nullptr;
};

TEST_F(TransportThreadProxyTest, UserSendReachesInnerOnNetworkThread) {
    MakeProxy();
    for (int take : {0, 1}) {
        SCOPED_TRACE(take);
        std::string const text = take ? "handed over" : "copied";
        // Both rounds use the same fake, so each looks only at what was added after this point.
        size_t const before = m_pFake->Taken().size();
        EXPECT_EQ(RT_OK, SendFromUser(text, take));
        // SendFromUser returns when the event is posted, not when it has run, hence the wait.
        ASSERT_TRUE(m_pFake->WaitTaken(before + text.size()));
        EXPECT_EQ(text, m_pFake->Taken().substr(before));
        CFakeSend const send = m_pFake->Sends().back();
        EXPECT_TRUE(IsThread(send.m_Thread, m_pNetwork));
        EXPECT_EQ(1, send.m_nTake);  // the event's own chain goes on to the inner transport
    }

    // Two borrowed segments, arguments passed through.
    OnUser([&] {
        std::string head = "two ", tail = "segments";
        CRtMessageBlock block(4, head.data(), 0, 4);
        CRtMessageBlock next(8, tail.data(), 0, 8);
        block.Append(&next);
        EXPECT_EQ(RT_OK, m_pProxy->SendData(block, 1, 0, IRtTransport::DP_HIGH, 1));
        // Both segments are overwritten while the send may still be waiting, so the whole chain
        // has to be copied and not just its first block.
        head.assign(4, '#');
        tail.assign(8, '#');
    });
    // Two sends come from the loop above, and this is the third.
    ASSERT_TRUE(m_pFake->WaitSends(3));
    CFakeSend const send = m_pFake->Sends().back();
    EXPECT_EQ("two segments", send.m_Data);
    EXPECT_EQ(1, send.m_nFlush);
    EXPECT_EQ(IRtTransport::DP_HIGH, send.m_nPriority);
    EXPECT_EQ(1, send.m_nNeedAck);
    EXPECT_FALSE(send.m_bRudp);
}

TEST_F(TransportThreadProxyTest, WouldBlockFromUserThreadIsFollowedByOneOnSend) {
    MakeProxy();
    OnNetwork([&] { m_pFake->Limit(3); });
    // RT_OK comes back before the fake has seen the data. Of the six bytes it then takes three,
    // and the block shows only at the user's next send.
    EXPECT_EQ(RT_OK, SendFromUser("abcdef"));
    OnNetwork([] {});  // the send event has run: "def" waits in the proxy
    EXPECT_EQ("abc", m_pFake->Taken());

    // Refused by the proxy itself; the fake's count of one send below proves it. Such a refusal is
    // what entitles the user to an OnSend later.
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, SendFromUser("refused"));
    OnUser([&] {
        CRtMessageBlock* pChain = NewChain("still the caller's");
        EXPECT_EQ(RT_ERROR_PARTIAL_DATA, m_pProxy->SendData(*pChain, 0, 1));
        // A refused chain stays the caller's even with take 1.
        pChain->DestroyChained();
    });
    DrainToUser();
    EXPECT_EQ(1u, m_pFake->Sends().size());

    // Still full: nothing drains, so nothing is reported yet.
    OnNetwork([&] {
        m_pFake->Limit(0);
        // The proxy tries the rest again, but the fake takes 0 bytes, so "def" stays queued.
        m_pFake->RaiseSend();
    });
    DrainToUser();
    EXPECT_EQ(0u, m_Sink.Count(Kind::SEND));

    OnNetwork([&] {
        m_pFake->Unlimit();
        m_pFake->RaiseSend();
        // The second one finds the queue empty and no OnSend owed, so it is not passed on; the
        // count below is 1.
        m_pFake->RaiseSend();
    });
    DrainToUser();
    EXPECT_EQ("abcdef", m_pFake->Taken());
    ASSERT_EQ(1u, m_Sink.Count(Kind::SEND));
    Kind const onSend = m_Sink.Events().back();
    EXPECT_TRUE(IsThread(onSend.m_Thread, m_pUser));
    EXPECT_EQ(m_pProxy, onSend.m_pTransport);

    EXPECT_EQ(RT_OK, SendFromUser("again"));
    // The six bytes from before and the five of "again".
    ASSERT_TRUE(m_pFake->WaitTaken(11));
    EXPECT_EQ("abcdefagain", m_pFake->Taken());
}

TEST_F(TransportThreadProxyTest, QueuedSendsGoOutInOrderAndOnSendWaitsForAllOfThem) {
    MakeProxy();
    CGate gate;
    // With the network thread held, all three sends are accepted before the fake can refuse
    // anything.
    gate.Close(m_pNetwork);
    for (char const* text : {"aaa", "bbb", "ccc"}) EXPECT_EQ(RT_OK, SendFromUser(text, 1));
    // Set from the test thread, which works because the network thread stands still in the gate.
    m_pFake->Limit(1);
    gate.Open();
    OnNetwork([] {});
    EXPECT_EQ("a", m_pFake->Taken());
    EXPECT_EQ(1u, m_pFake->Sends().size());  // the later ones queued behind without being offered
    // This refusal makes an OnSend due, and it must not come before the whole queue is empty.
    EXPECT_EQ(RT_ERROR_PARTIAL_DATA, SendFromUser("late"));

    // Room for "aa" and one byte of "bbb": the rest stays at the head.
    OnNetwork([&] {
        m_pFake->Limit(3);
        m_pFake->RaiseSend();
    });
    DrainToUser();
    // The "aa" left over goes first, then one byte of "bbb". "bb" and "ccc" still wait, so the
    // user hears nothing yet.
    EXPECT_EQ("aaab", m_pFake->Taken());
    EXPECT_EQ(0u, m_Sink.Count(Kind::SEND));

    OnNetwork([&] {
        m_pFake->Unlimit();
        m_pFake->RaiseSend();
    });
    DrainToUser();
    EXPECT_EQ("aaabbbccc", m_pFake->Taken());
    EXPECT_EQ(1u, m_Sink.Count(Kind::SEND));
    // Chains sent from the queue are handed over as well, whether whole or partly sent before.
    for (CFakeSend const& send : m_pFake->Sends()) EXPECT_EQ(1, send.m_nTake);
}

TEST_F(TransportThreadProxyTest, WouldBlockOnNetworkThreadIsTakenOverAndSentLater) {
    MakeProxy();
    for (int take : {0, 1}) {
        SCOPED_TRACE(take);
        size_t const before = m_pFake->Taken().size();
        OnNetwork([&] {
            m_pFake->Limit(2);
            // On the network thread the call goes straight to the fake: "wx" leaves at once and
            // "yz" is queued. RT_OK means that the proxy has taken over the rest. With take 0 it
            // needs a copy, as SendText overwrites its buffer.
            EXPECT_EQ(RT_OK, SendText(m_pProxy, "wxyz", take));
            // The queue is not empty, so this is refused, and the refusal is what brings the
            // OnSend counted below.
            EXPECT_EQ(RT_ERROR_PARTIAL_DATA, SendText(m_pProxy, "not queued", 0));
            m_pFake->Unlimit();
            m_pFake->RaiseSend();
        });
        DrainToUser();
        EXPECT_EQ("wxyz", m_pFake->Taken().substr(before));
    }
    // Each refusal owed the user one OnSend, delivered on its thread.
    EXPECT_EQ(2u, m_Sink.Count(Kind::SEND));
    for (Kind const& event : m_Sink.Events()) EXPECT_TRUE(IsThread(event.m_Thread, m_pUser));
}

TEST_F(TransportThreadProxyTest, InnerFailuresDropOrHoldTheData) {
    MakeProxy();
    OnNetwork([&] { m_pFake->FailWith(RT_ERROR_NETWORK_SOCKET_ERROR); });
    // RT_OK only says that the event was posted. The failure comes later on the network thread,
    // where no one is left to tell, and the data is dropped.
    EXPECT_EQ(RT_OK, SendFromUser("lost", 1));
    EXPECT_EQ(RT_OK, SendFromUser("lost too", 0));
    // Here the call is direct, so the error of the fake comes back to the sender.
    OnNetwork([&] { EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, SendText(m_pProxy, "refused")); });
    EXPECT_EQ(3u, m_pFake->Sends().size());

    // A queued item that fails stays at the head until the next OnSend.
    OnNetwork([&] {
        m_pFake->FailWith(RT_OK);
        m_pFake->Limit(0);
        // Limited to 0 bytes, the fake takes nothing and the whole text is queued. This is the
        // fourth send it sees.
        EXPECT_EQ(RT_OK, SendText(m_pProxy, "held"));
        m_pFake->Unlimit();
        m_pFake->FailWith(RT_ERROR_NETWORK_SOCKET_ERROR);
        // The fifth send fails. Unlike a fresh send, queued data is kept, and the next RaiseSend
        // delivers it with the sixth.
        m_pFake->RaiseSend();
        m_pFake->FailWith(RT_OK);
        m_pFake->RaiseSend();
    });
    EXPECT_EQ("held", m_pFake->Taken());
    EXPECT_EQ(6u, m_pFake->Sends().size());
}

TEST_F(TransportThreadProxyTest, ReceivedDataReachesUserThreadAsCopy) {
    MakeProxy();
    OnNetwork([&] {
        // The fake's blocks lie on these temporaries, gone when the calls return.
        m_pFake->RaiseReceive(std::string("first"));
        m_pFake->RaiseReceive(std::string("second"));
    });
    DrainToUser();
    // Two separate events in the order they were raised, not joined into one.
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Received(m_Sink));
    for (Kind const& event : m_Sink.Events()) {
        EXPECT_TRUE(IsThread(event.m_Thread, m_pUser));
        EXPECT_EQ(m_pProxy, event.m_pTransport);
    }
}

TEST_F(TransportThreadProxyTest, DisconnectByUserDeliversNothingMore) {
    for (bool inFlight : {true, false}) {
        SCOPED_TRACE(inFlight ? "events already posted to the user" : "events raised after the disconnect");
        CFakeTransportSink sink;
        CDeletion deletion;
        CRtTransportThreadProxy* pProxy = NewProxy(deletion, sink);
        CRtMessageBlock late(4, "late", 0, 4);
        // Calls the proxy's sink methods directly instead of going through the fake.
        auto raiseLate = [&] {
            pProxy->OnReceive(late, m_pFake, nullptr);
            pProxy->OnDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR, m_pFake);
        };
        auto disconnect = [&] { EXPECT_EQ(RT_OK, pProxy->Disconnect(7)); };
        // The fake is shared by both rounds, so each compares only the disconnects added after
        // this count.
        size_t const disconnectsBefore = m_pFake->Disconnects().size();
        CGate gate;  // outlives the drain below, which waits for its event to finish
        if (inFlight) {
            // Disconnect runs at the end of the gate's event, ahead of the two events raised
            // meanwhile. They still reach the user thread, but must find the proxy stopped.
            gate.Close(m_pUser, disconnect);
            OnNetwork(raiseLate);
            gate.Open();
        } else {
            OnUser(disconnect);
            // Disconnect goes down as an event of its own. Waiting for it ensures that the late
            // events really come after it.
            ASSERT_TRUE(m_pFake->WaitDisconnects(disconnectsBefore + 1));
            EXPECT_EQ(7, m_pFake->Disconnects().back());
            OnNetwork(raiseLate);
        }
        DrainToUser();
        EXPECT_TRUE(sink.Events().empty());
        OnUser([&] {
            EXPECT_EQ(nullptr, pProxy->GetSink());
            EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, pProxy->SendData(late));
            EXPECT_EQ(RT_OK, pProxy->Disconnect(8));  // already stopped: nothing goes down
        });
        Release(pProxy, deletion, m_pUser);
        // In flight, the end from below had already let go of the inner transport; otherwise the
        // user's reason went down, and the proxy's end once more.
        std::vector<int> const disconnects = m_pFake->Disconnects();
        EXPECT_EQ(inFlight ? std::vector<int>{} : (std::vector<int>{7, 0}),
                  std::vector<int>(disconnects.begin() + disconnectsBefore, disconnects.end()));
    }
}

TEST_F(TransportThreadProxyTest, DisconnectFromBelowReachesUserOnceAndStops) {
    MakeProxy();
    OnNetwork([&] {
        m_pFake->RaiseDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR);
        // A second end from below must not reach the user again; one event is expected.
        m_pProxy->OnDisconnect(RT_ERROR_NETWORK_SOCKET_ERROR, m_pFake);
        EXPECT_EQ(1u, m_pFake->GetReference());  // the proxy let go of the inner transport
    });
    DrainToUser();
    std::vector<Kind> const events = m_Sink.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(Kind::DISCONNECT, events[0].m_Kind);
    EXPECT_EQ(RT_ERROR_NETWORK_SOCKET_ERROR, events[0].m_nReason);
    EXPECT_EQ(m_pProxy, events[0].m_pTransport);
    EXPECT_TRUE(IsThread(events[0].m_Thread, m_pUser));

    EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, SendFromUser("after the end"));
    OnUser([&] {
        // Still RT_OK, although no inner transport is left to disconnect; the empty list at the
        // end shows that nothing went down.
        EXPECT_EQ(RT_OK, m_pProxy->Disconnect(0));
        unsigned type = 0;
        // With the inner transport gone there is nothing to ask, so the option fails instead of
        // answering with a default.
        EXPECT_EQ(RT_ERROR_NULL_POINTER, m_pProxy->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
    });
    // Runs whatever the Disconnect might have posted to the network thread, before the fake's list
    // is checked.
    DrainToUser();
    EXPECT_TRUE(m_pFake->Disconnects().empty());
}

TEST_F(TransportThreadProxyTest, LastReleaseDeletesOnNetworkThread) {
    CRtThread* pNoTimers = nullptr;
    // One of the releasing threads has no timers, so that the move to the network thread is shown
    // not to depend on them.
    ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(pNoTimers,
                                                                        CRtThreadManager::TF_JOINABLE, 0));
    struct CCase {
        char const* m_Name;
        CRun m_Run;
    };
    std::vector<CCase> const cases = {
        {"user thread", [&](std::function<void()> aCall) { OnUser(aCall); }},
        {"network thread", [&](std::function<void()> aCall) { OnNetwork(aCall); }},
        {"thread without timers",
         [&](std::function<void()> aCall) { rttest::RunOn(pNoTimers->GetEventQueue(), aCall); }},
        {"foreign thread", [](std::function<void()> aCall) { std::thread(aCall).join(); }},
    };
    for (CCase const& c : cases) {
        SCOPED_TRACE(c.m_Name);
        CFakeTransportSink sink;
        CDeletion deletion;
        CRtTransportThreadProxy* pProxy = NewProxy(deletion, sink);
        // NewProxy's reference is the last one here, so this call starts the deletion from the
        // thread under test.
        c.m_Run([&] { pProxy->ReleaseReference(); });
        ASSERT_TRUE(WaitSignal(deletion.m_Done));
        // The destructor has to run on the network thread wherever the last reference was dropped,
        // because it calls the inner transport.
        EXPECT_TRUE(IsThread(deletion.m_Thread, m_pNetwork));
        // The proxy ended the inner transport and gave back its reference.
        EXPECT_EQ(0, m_pFake->Disconnects().back());
        OnNetwork([&] { EXPECT_EQ(1u, m_pFake->GetReference()); });
    }
    // Each proxy has disconnected the fake exactly once.
    EXPECT_EQ(cases.size(), m_pFake->Disconnects().size());
    pNoTimers->Stop();
    pNoTimers->Join();
    pNoTimers->Destory(RT_OK);
}

TEST_F(TransportThreadProxyTest, PendingEventKeepsReleasedProxyAlive) {
    MakeProxy();
    CGate gate;
    gate.Close(m_pUser);
    OnNetwork([&] {
        // Posted to the held user thread, this event takes a reference of its own to the proxy.
        m_pFake->RaiseReceive("for a released proxy");
        m_pProxy->ReleaseReference();
        // What is left is the event's reference, so the proxy outlives the release by its owner.
        EXPECT_EQ(1u, m_pProxy->GetReference());
    });
    // The reference is already given back, so TearDown must not release the proxy again.
    m_pProxy = nullptr;
    gate.Open();
    // The opened gate lets the event deliver its data and drop the last reference on the user
    // thread. The deletion still moves to the network thread, and the sink is complete by then.
    ASSERT_TRUE(WaitSignal(m_Deletion.m_Done));
    EXPECT_TRUE(IsThread(m_Deletion.m_Thread, m_pNetwork));
    EXPECT_EQ((std::vector<std::string>{"for a released proxy"}), Received(m_Sink));
}

TEST_F(TransportThreadProxyTest, LowerTransportOptionHandsOutAndDetachesInner) {
    std::vector<std::pair<char const*, CRun>> const callers = {
        {"network thread", [&](std::function<void()> aCall) { OnNetwork(aCall); }},
        {"user thread", [&](std::function<void()> aCall) { OnUser(aCall); }},
    };
    for (auto const& caller : callers) {
        SCOPED_TRACE(caller.first);
        CFakeTransportSink sink;
        CDeletion deletion;
        CRtTransportThreadProxy* pProxy = NewProxy(deletion, sink);
        size_t const optionsBefore = m_pFake->Options().size();
        OnNetwork([&] {
            IRtTransport* pInner = nullptr;
            EXPECT_EQ(RT_OK, pProxy->GetOption(RT_OPT_LOWER_TRANSPORT, &pInner));
            EXPECT_EQ(m_pFake, pInner);
            EXPECT_EQ(2u, m_pFake->GetReference());  // none added for the caller
            unsigned type = 0;
            EXPECT_EQ(RT_OK, pProxy->GetOption(RT_OPT_TRANSPORT_TRAN_TYPE, &type));
        });
        // Null detaches the inner transport: the proxy gives back its reference without
        // disconnecting it.
        caller.second([&] { EXPECT_EQ(RT_OK, pProxy->SetOption(RT_OPT_LOWER_TRANSPORT, nullptr)); });
        OnNetwork([&] { EXPECT_EQ(1u, m_pFake->GetReference()); });
        caller.second([&] {
            IRtTransport* pInner = nullptr;
            unsigned keepAlive = 0;
            EXPECT_EQ(RT_ERROR_NULL_POINTER, pProxy->GetOption(RT_OPT_LOWER_TRANSPORT, &pInner));
            EXPECT_EQ(RT_ERROR_NULL_POINTER, pProxy->SetOption(RT_OPT_TRANSPORT_TCP_KEEPALIVE, &keepAlive));
            EXPECT_EQ(RT_ERROR_NOT_AVAILABLE, SendText(pProxy, "detached"));
        });
        std::vector<unsigned> const options = m_pFake->Options();
        // Only the type question went down. The proxy answered for the lower transport itself, and
        // after the detachment the keepalive option had nowhere to go.
        EXPECT_EQ((std::vector<unsigned>{RT_OPT_TRANSPORT_TRAN_TYPE}),
                  std::vector<unsigned>(options.begin() + optionsBefore, options.end()));
        size_t const disconnectsBefore = m_pFake->Disconnects().size();
        Release(pProxy, deletion, m_pUser);
        // The new owner keeps the inner transport running.
        EXPECT_EQ(disconnectsBefore, m_pFake->Disconnects().size());
        EXPECT_TRUE(m_pFake->Sends().empty());
    }
}

TEST_F(TransportThreadProxyTest, ReliableUdpTypeSendsThroughNetworkThreadInReliableForm) {
    struct CCase {
        char const* m_Name;
        unsigned m_dwType;
        bool m_bSevenArgs;  // else the five-argument form with flush 1, priority 1, needAck 1
        CFakeSend m_Expected;
    };
    // Builds the send the fake should have recorded, with the arguments in the order of the table
    // below.
    auto expect = [](bool aRudp, int aReliability, int aBudget, int aChannel, int aPriority, int aFlush,
                     int aNeedAck) {
        CFakeSend send;
        send.m_bRudp = aRudp;
        send.m_nReliability = aReliability;
        send.m_nResendBudget = aBudget;
        send.m_nChannel = aChannel;
        send.m_nPriority = aPriority;
        send.m_nFlush = aFlush;
        send.m_nNeedAck = aNeedAck;
        return send;
    };
    // With five arguments the reliable form is ordered, on channel 0, with a resend budget of -1,
    // and the needAck of 1 arrives as 0. With seven, budget 5 and channel 3 pass through
    // unchanged. When a type bit is missing, the same seven-argument call arrives in the plain
    // form with needAck 1, and the other settings are not compared.
    std::vector<CCase> const cases = {
        {"reliable UDP, five arguments", kRudpType, false,
         expect(true, RTRUDP_RELIABLE_ORDERED, -1, 0, 2, 1, 0)},
        {"more type bits", kRudpType | 0x1, false, expect(true, RTRUDP_RELIABLE_ORDERED, -1, 0, 2, 1, 0)},
        {"reliable UDP, seven arguments", kRudpType, true, expect(true, RTRUDP_RELIABLE, 5, 3, 3, 0, 0)},
        // Not reliable UDP: an acknowledged send, as the transport interface's own default.
        {"one type bit missing", kRudpType & ~0x100000u, true, expect(false, 0, 0, 0, 3, 0, 1)},
    };
    for (CCase const& c : cases) {
        SCOPED_TRACE(c.m_Name);
        CFakeTransportSink sink;
        CDeletion deletion;
        CRtTransportThreadProxy* pProxy = NewProxy(deletion, sink, c.m_dwType);
        size_t const first = m_pFake->Sends().size();
        // Refused at first, so that the retry from the queue shows the same form.
        OnNetwork([&] { m_pFake->Limit(0); });
        OnUser([&] {
            // Sent without take from a local block, so the proxy has to carry its own copy through
            // the refusal and the retry.
            CRtMessageBlock block(5, "rudp!", 0, 5);
            int rv = c.m_bSevenArgs
                         ? pProxy->SendData(block, RTRUDP_RELIABLE, 5, 0, 0, IRtTransport::DP_LOW, 3)
                         : pProxy->SendData(block, 1, 0, IRtTransport::DP_HIGH, 1);
            EXPECT_EQ(RT_OK, rv);
        });
        OnNetwork([&] {
            m_pFake->Unlimit();
            m_pFake->RaiseSend();
        });
        std::vector<CFakeSend> const sends = m_pFake->Sends();
        // One send refused with nothing taken and one retry from the queue; both must carry the
        // same settings.
        ASSERT_EQ(first + 2, sends.size());
        EXPECT_EQ("rudp!", sends.back().m_Data);
        for (size_t i = first; i < sends.size(); ++i) {
            CFakeSend const& send = sends[i];
            EXPECT_TRUE(IsThread(send.m_Thread, m_pNetwork));
            EXPECT_EQ(c.m_Expected.m_bRudp, send.m_bRudp);
            EXPECT_EQ(c.m_Expected.m_nPriority, send.m_nPriority);
            EXPECT_EQ(c.m_Expected.m_nFlush, send.m_nFlush);
            EXPECT_EQ(c.m_Expected.m_nNeedAck, send.m_nNeedAck);
            // In the plain form there is no reliability, resend budget or channel to compare.
            if (!send.m_bRudp) continue;
            EXPECT_EQ(c.m_Expected.m_nReliability, send.m_nReliability);
            EXPECT_EQ(c.m_Expected.m_nResendBudget, send.m_nResendBudget);
            EXPECT_EQ(c.m_Expected.m_nChannel, send.m_nChannel);
        }
        Release(pProxy, deletion, m_pUser);
    }
}

// A network thread that has stopped refuses every post: what was handed over is the proxy's to free,
// and the proxy dies on the thread that let it go.
TEST_F(TransportThreadProxyTest, RefusedPostsFreeHandedOverChainsAndTheProxy) {
    CRtThread* pStopped = nullptr;
    ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(pStopped));
    // Stopped and joined before the proxy exists, so that not a single post can still get through.
    pStopped->Stop();
    pStopped->Join();
    CDeletion deletion;
    CRtTransportThreadProxy* pProxy = nullptr;
    OnNetwork([&] {
        // The stopped thread takes the place of the network thread, while the fake itself still
        // lives on the real one.
        pProxy = new CWatchedProxy(m_pFake, pStopped, m_pUser, 0, &deletion);
        pProxy->AddReference();
    });
    OnUser([&] {
        EXPECT_EQ(RT_ERROR_INVALID_ARG, pProxy->OpenWithSink(nullptr));
        // Unlike a refusal with RT_ERROR_PARTIAL_DATA, a failed post leaves the chain with the
        // proxy, which frees it. SendText could not, as it keeps no pointer.
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, SendText(pProxy, "handed over", 1));
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, SendText(pProxy, "copied", 0));
        EXPECT_EQ(RT_ERROR_NOT_INITIALIZED, pProxy->Disconnect(1));
    });
    Release(pProxy, deletion, m_pUser);
    // The deletion cannot be moved to the stopped thread, so the destructor runs where the last
    // reference was dropped.
    EXPECT_TRUE(IsThread(deletion.m_Thread, m_pUser));
    EXPECT_TRUE(m_pFake->Sends().empty());
    // The user's reason 1 got lost with the refused post. The 0 comes from the end of the proxy,
    // which calls the fake directly.
    EXPECT_EQ((std::vector<int>{0}), m_pFake->Disconnects());
    // Destroyed only now, because the proxy was given this thread and tried to post to it up to
    // its end.
    pStopped->Destory(RT_OK);
}

}  // namespace
