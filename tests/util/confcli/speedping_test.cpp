// The speed ping against fake ping servers on loopback: the fake clock is moved before each answer
// is let go, so every measured time is exact; the speed record sent back is pinned by hand-written
// bytes.
#include "speedping.h"

#include <memory>
#include <thread>

#include "AllocationHook.h"
#include "ConfTestKit.h"
#include "NetNamespace.h"
#include "PingServerPeer.h"
#include "RtConnectorThreadProxy.h"

namespace {

using namespace conftest;
using rttest::CFakePingServer;

char const kPublicAddress[] = "198.51.100.4";

struct CSpeedEvent {
    enum EKind { DELIVERED } m_Kind = DELIVERED;
    std::vector<std::pair<std::string, long> > m_times;
};

class CSpeedSink : public IPingServerSpeedSink, public rttest::CEventLogT<CSpeedEvent> {
public:
    void OnSpeedResult(PingServerSpeedList const& aTimes) override {
        CSpeedEvent event;
        for (PingServerSpeed const& entry : aTimes) event.m_times.emplace_back(entry.m_address, entry.m_time);
        Add(event);
    }
};

// The record a ping server is told: type 10101, then the text as a u16 length and its bytes.
std::string SpeedRecord(std::string const& aTag, long aMs) {
    return CWireBytes().U16(10101).Str(aTag + "|" + kPublicAddress + "|" + std::to_string(aMs) + "ms");
}

// What the server's first connection sent after its answer, once a whole record has arrived: the
// client sends it after it has the answer, in its own time (type and length are little-endian u16).
std::string RecordSeen(CFakePingServer& aServer) {
    if (aServer.WaitAfter(0, 4)) {
        std::string head = aServer.After()[0];
        size_t length = static_cast<unsigned char>(head[2]) | static_cast<unsigned char>(head[3]) << 8;
        aServer.WaitAfter(0, 4 + length);
    }
    std::vector<std::string> after = aServer.After();
    return after.empty() ? std::string() : after[0];
}

class SpeedPingTest : public CConfThreadTest {
protected:
    void TearDown() override {
        OnConf([&] { m_mgr = nullptr; });
        CConfThreadTest::TearDown();
    }

    // A manager over the servers' addresses with a 2 s pass, started on the conference's thread.
    int Start(std::vector<CFakePingServer*> const& aServers, unsigned aThreshold, unsigned aSpeedRecord = 1,
              unsigned aType = CRtConnectionManager::CTYPE_TCP) {
        std::list<CRtString> addresses;
        for (CFakePingServer* server : aServers) addresses.push_back(server->Address());
        int rv = -1;
        OnConf([&] {
            m_mgr = new CSpeedPingMgr(m_sink, addresses, CRtTimeValue(2, 0), aThreshold, kPublicAddress,
                                      "IsFirst", aSpeedRecord, aType);
            rv = m_mgr->Start();
        });
        return rv;
    }

    // Moves the clock to aMs after the pass started and lets aServer answer; with the record on,
    // waits until the client has taken the answer (its record arrived).
    void AnswerAt(CFakePingServer& aServer, long aMs, size_t aConnection = 0, bool aWaitRecord = true) {
        m_clock.Advance(CRtTimeValue(0, (aMs - m_elapsedMs) * 1000));
        m_elapsedMs = aMs;
        aServer.Release();
        if (aWaitRecord) {
            ASSERT_TRUE(aServer.WaitAfter(aConnection, 1));
        }
        Kick();
    }

    void NewPass() { m_elapsedMs = 0; }

    static std::pair<std::string, long> Time(CFakePingServer& aServer, long aMs) {
        return {aServer.Address(), aMs};
    }

    CSpeedSink m_sink;
    CRtAutoPtr<CSpeedPingMgr> m_mgr;
    long m_elapsedMs = 0;
};

TEST_F(SpeedPingTest, ThreeServersAreDeliveredFastestFirstWhenTheLastAnswers) {
    CFakePingServer a, b, c;
    for (CFakePingServer* server : {&a, &b, &c}) ASSERT_TRUE(server->Start());
    ASSERT_EQ(0, Start({&a, &b, &c}, 1000));
    for (CFakePingServer* server : {&a, &b, &c}) ASSERT_TRUE(server->WaitProbes(1));
    AnswerAt(b, 20);
    AnswerAt(a, 50);
    EXPECT_EQ(0u, m_sink.Events().size());
    AnswerAt(c, 80);
    ASSERT_TRUE(m_sink.WaitAny());
    std::vector<std::pair<std::string, long> > const expected = {Time(b, 20), Time(a, 50), Time(c, 80)};
    EXPECT_EQ(expected, m_sink.Events()[0].m_times);
    // Each answer told its server the time it measured.
    EXPECT_EQ(SpeedRecord("IsFirst", 50), RecordSeen(a));
    EXPECT_EQ(SpeedRecord("IsFirst", 20), RecordSeen(b));
    EXPECT_EQ(SpeedRecord("IsFirst", 80), RecordSeen(c));
    // Delivered once, before the pass timer, which no longer fires.
    Elapse(10);
    EXPECT_EQ(1u, m_sink.Events().size());
}

TEST_F(SpeedPingTest, TooSlowRunsFourPassesAndDeliversTheFourth) {
    CFakePingServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(0, Start({&server}, 10));
    for (size_t pass = 0; pass < 4; ++pass) {
        ASSERT_TRUE(server.WaitProbes(pass + 1)) << pass;
        NewPass();
        AnswerAt(server, 20 + static_cast<long>(pass), pass);
    }
    ASSERT_TRUE(m_sink.WaitAny());
    std::vector<std::pair<std::string, long> > const expected = {Time(server, 23)};
    EXPECT_EQ(expected, m_sink.Events()[0].m_times);
    Elapse(10);
    EXPECT_EQ(4u, server.Probes());
    EXPECT_EQ(1u, m_sink.Events().size());
}

TEST_F(SpeedPingTest, ASilentServerEndsThePassAfterTwoSeconds) {
    CFakePingServer quick, silent;
    ASSERT_TRUE(quick.Start());
    ASSERT_TRUE(silent.Start());
    ASSERT_EQ(0, Start({&quick, &silent}, 1000));
    ASSERT_TRUE(quick.WaitProbes(1));
    ASSERT_TRUE(silent.WaitProbes(1));
    AnswerAt(quick, 30);
    m_clock.Advance(CRtTimeValue(1, 900000));
    Kick();
    EXPECT_EQ(0u, m_sink.Events().size());
    Elapse(1);
    ASSERT_TRUE(m_sink.WaitAny());
    std::vector<std::pair<std::string, long> > const expected = {Time(quick, 30)};
    EXPECT_EQ(expected, m_sink.Events()[0].m_times);
    // The time was fast enough: no further pass.
    Elapse(5);
    EXPECT_EQ(1u, silent.Probes());
}

TEST_F(SpeedPingTest, AllSilentRestartsThreeTimesAndDeliversNothing) {
    CFakePingServer silent;
    ASSERT_TRUE(silent.Start());
    ASSERT_EQ(0, Start({&silent}, 1000));
    ASSERT_TRUE(ElapseUntil(20, [&] { return m_sink.Events().size() == 1; }));
    EXPECT_TRUE(m_sink.Events()[0].m_times.empty());
    EXPECT_EQ(4u, silent.Probes());
}

TEST_F(SpeedPingTest, AReplyInTwoReadsCountsOnce) {
    CFakePingServer split, other;
    ASSERT_TRUE(split.Start(0, true));
    ASSERT_TRUE(other.Start());
    ASSERT_EQ(0, Start({&split, &other}, 1000));
    ASSERT_TRUE(split.WaitProbes(1));
    ASSERT_TRUE(other.WaitProbes(1));
    AnswerAt(split, 20);
    // The second half has been read before the other server answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Kick();
    EXPECT_EQ(0u, m_sink.Events().size());
    AnswerAt(other, 50);
    ASSERT_TRUE(m_sink.WaitAny());
    std::vector<std::pair<std::string, long> > const expected = {Time(split, 20), Time(other, 50)};
    EXPECT_EQ(expected, m_sink.Events()[0].m_times);
    EXPECT_EQ(SpeedRecord("IsFirst", 20), RecordSeen(split));
}

// With a flag other than 1 the answer is timed but nothing is sent back.
TEST_F(SpeedPingTest, OnlyFlagOneSendsTheRecord) {
    for (unsigned flag : {0u, 2u}) {
        CFakePingServer server;
        ASSERT_TRUE(server.Start());
        m_sink.Clear();
        ASSERT_EQ(0, Start({&server}, 1000, flag));
        ASSERT_TRUE(server.WaitProbes(1));
        NewPass();
        AnswerAt(server, 35, 0, false);
        ASSERT_TRUE(m_sink.WaitAny()) << flag;
        EXPECT_EQ(35, m_sink.Events()[0].m_times.at(0).second);
        // The connection is closed after the pass: whatever it sent is in.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ("", server.After()[0]) << flag;
        OnConf([&] { m_mgr = nullptr; });
    }
}

// Where connectors are made at once (the network thread), one that cannot be made stops the start.
TEST_F(SpeedPingTest, AConnectorThatCannotBeMadeIsReportedAtOnce) {
    CFakePingServer server;
    ASSERT_TRUE(server.Start());
    int single = -1;
    int many = -1;
    CSpeedSink sink;
    rttest::RunOnNet([&] {
        struct CNoSink : IPingResultSink {
            void OnResult(CRtString const&, long) override {}
        } results;
        CRtAutoPtr<CSpeedPing> ping(
            new CSpeedPing(results, server.Address(), kPublicAddress, "IsFirst", 1, 3));
        single = ping->Start();
        CRtAutoPtr<CSpeedPingMgr> mgr(new CSpeedPingMgr(sink, {server.Address(), server.Address() + "0"},
                                                        CRtTimeValue(2, 0), 1000, kPublicAddress, "IsFirst",
                                                        1, 3));
        many = mgr->Start();
    });
    EXPECT_EQ(RT_ERROR_OUT_OF_MEMORY, single);
    EXPECT_EQ(RT_ERROR_OUT_OF_MEMORY, many);
    Elapse(3);
    EXPECT_EQ(0u, sink.Events().size());
    EXPECT_EQ(0u, server.Probes());
}

// On the conference's thread each ping makes a connector of its own. The third one of the pass
// cannot be made: the two pings started before it are released, so neither probes nor delivers,
// while a pass started afterwards on the same servers runs as usual.
TEST_F(SpeedPingTest, APassThatCannotStartReleasesThePingsItStarted) {
    CFakePingServer a, b, c;
    for (CFakePingServer* server : {&a, &b, &c}) {
        ASSERT_TRUE(server->Start());
        server->AnswerAtOnce();
    }
    std::list<CRtString> const addresses = {a.Address(), b.Address(), c.Address()};
    // Kept to the end: its destructor would release whatever the failed start left behind.
    CRtAutoPtr<CSpeedPingMgr> failed;
    int rv = 0;
    rttest::FailOneNothrowObject(sizeof(CRtConnectorThreadProxy), 2);
    OnConf([&] {
        failed = new CSpeedPingMgr(m_sink, addresses, CRtTimeValue(2, 0), 1000, kPublicAddress, "IsFirst", 1);
        rv = failed->Start();
    });
    EXPECT_EQ(RT_ERROR_OUT_OF_MEMORY, rv);
    EXPECT_EQ(0u, rttest::g_failNothrowSize.load());
    ASSERT_EQ(0, Start({&a, &b, &c}, 1000));
    ASSERT_TRUE(m_sink.WaitAny());
    Elapse(3);
    EXPECT_EQ(1u, m_sink.Events().size());
    EXPECT_EQ(3u, m_sink.Events()[0].m_times.size());
    for (CFakePingServer* server : {&a, &b, &c}) EXPECT_EQ(1u, server->Probes()) << server->Address();
    OnConf([&] { failed = nullptr; });
}

// Too slow a pass restarts; the restart cannot make its second connector. The search ends at once
// with an empty list, and the restart's first ping is released without probing.
TEST_F(SpeedPingTest, ARestartThatCannotStartDeliversAnEmptyList) {
    CFakePingServer a, b;
    for (CFakePingServer* server : {&a, &b}) ASSERT_TRUE(server->Start());
    ASSERT_EQ(0, Start({&a, &b}, 10));
    for (CFakePingServer* server : {&a, &b}) ASSERT_TRUE(server->WaitProbes(1));
    rttest::FailOneNothrowObject(sizeof(CRtConnectorThreadProxy), 1);
    AnswerAt(a, 20);
    AnswerAt(b, 30);
    ASSERT_TRUE(m_sink.WaitAny());
    EXPECT_EQ(0u, rttest::g_failNothrowSize.load());
    EXPECT_TRUE(m_sink.Events()[0].m_times.empty());
    Elapse(3);
    EXPECT_EQ(1u, m_sink.Events().size());
    for (CFakePingServer* server : {&a, &b}) EXPECT_EQ(1u, server->Probes()) << server->Address();
}

// An address without a port is pinged on 9000, host:1234 on 1234. Runs in a network namespace of
// its own, where both ports are free.
TEST_F(SpeedPingTest, PortIs9000UnlessGiven) {
    RT_TEST_IN_NET_NAMESPACE();
    CFakePingServer onDefault, onGiven;
    ASSERT_TRUE(onDefault.Start(9000));
    ASSERT_TRUE(onGiven.Start(1234));
    onDefault.AnswerAtOnce();
    onGiven.AnswerAtOnce();
    OnConf([&] {
        m_mgr = new CSpeedPingMgr(m_sink, {"127.0.0.1", "127.0.0.1:1234"}, CRtTimeValue(2, 0), 1000,
                                  kPublicAddress, "NotFirst", 1);
        EXPECT_EQ(0, m_mgr->Start());
    });
    ASSERT_TRUE(m_sink.WaitAny());
    std::vector<std::pair<std::string, long> > times = m_sink.Events()[0].m_times;
    std::sort(times.begin(), times.end());
    std::vector<std::pair<std::string, long> > const expected = {{"127.0.0.1", 0}, {"127.0.0.1:1234", 0}};
    EXPECT_EQ(expected, times);
    EXPECT_EQ(SpeedRecord("NotFirst", 0), RecordSeen(onDefault));
    EXPECT_EQ(SpeedRecord("NotFirst", 0), RecordSeen(onGiven));
}

}  // namespace
