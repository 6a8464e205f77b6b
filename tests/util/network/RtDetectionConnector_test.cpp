/*
 * Checks how a detection connector races its candidates: when each one starts, whose result
 * reaches the sink, and who gets cancelled or released. Most tests build a CRace, which sets up a
 * detector over scripted candidates on the network thread, then starts it, moves the fake clock
 * and feeds in results by hand. The sink, candidates and transports belong to the network thread,
 * so the test thread reaches them through RunOnNet and lets the loop settle before it looks. The
 * last tests use real connectors over loopback, one of them also with the detector on a user
 * thread.
 */
#include "RtDetectionConnector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ConnectorListener.h"
#include "ConnectorRecorder.h"
#include "FakeTransport.h"
#include "RtConnectionManager.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTransportThreadProxy.h"
#include "TcpPeer.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace {

using rttest::CConnectorRecorder;
using rttest::CFakeTransport;
using Mode = IRtDetectionConnector::DetectMode;
constexpr Mode kAllAtOnce = IRtDetectionConnector::DM_ALL_AT_ONCE;
constexpr Mode kOnePerSecond = IRtDetectionConnector::DM_ONE_PER_SECOND;
constexpr long long kNever = -1;

CRtThread* NetworkThread() {
    return CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_NETWORK);
}

// Callers capture locals by reference and read the results straight afterwards, so they depend on
// aCall having finished when this returns.
void RunOn(CRtThread* aThread, std::function<void()> aCall) {
    rttest::RunOn(aThread->GetEventQueue(), std::move(aCall));
}

void RunOnNet(std::function<void()> aCall) {
    RunOn(NetworkThread(), std::move(aCall));
}

// Two passes of the network loop: whatever was due there by now has run.
void SettleNetwork() {
    RunOnNet([] {});
    RunOnNet([] {});
}

// A candidate's connector that reports only when the test says, and also after a cancel (a late
// result), so that what is tested is the race's own bookkeeping. Network thread only.
class CScriptedConnector : public IRtConnector, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    // One record for each AsycConnect call. The values are copied out of the arguments, because
    // the pointers need not stay valid after the call.
    struct CStart {
        long long m_nAtMs;  // fake time since the race was made
        // Tells a null time-out pointer from a pointer to a zero time-out, which m_Timeout alone
        // could not show. m_bLocal does the same for the local address.
        bool m_bTimeout;
        CRtTimeValue m_Timeout;
        bool m_bLocal;
        CRtInetAddr m_Local;
        CRtInetAddr m_Peer;
    };

    // aEpoch is the zero point for start times; aRefusal is what AsycConnect answers, with RT_OK
    // for a candidate that takes the connect.
    CScriptedConnector(CRtTimeValue const& aEpoch, int aRefusal) : m_Epoch(aEpoch), m_nRefusal(aRefusal) {}

    // The overrides send reference calls to the counter in the template base.
    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }
    int IsConnector() override { return 1; }

    // The start is recorded and the sink kept before the answer is given, so a refused start also
    // shows up in m_Starts. No result is reported from here.
    int AsycConnect(IRtAcceptorConnectorSink* aSink, CRtInetAddr const& aPeer, CRtTimeValue* aTimeout,
                    CRtInetAddr* aLocal) override {
        CStart start{(CRtTimeValue::GetTimeOfDay() - m_Epoch).GetTotalInMsec(),
                     aTimeout != nullptr,
                     aTimeout ? *aTimeout : CRtTimeValue(),
                     aLocal != nullptr,
                     aLocal ? *aLocal : CRtInetAddr(),
                     aPeer};
        m_Starts.push_back(start);
        m_pSink = aSink;
        return m_nRefusal;
    }
    int CancelConnect() override {
        // Only counts. m_pSink stays set on purpose, which is what lets Report deliver a result
        // after the cancel.
        ++m_nCancels;
        return RT_OK;
    }

    // Needs an earlier AsycConnect, since m_pSink is null until then. The candidate passes itself
    // as the id, so the detector can tell which one is reporting.
    void Report(int aReason, IRtTransport* aTrpt) { m_pSink->OnConnectIndication(aReason, aTrpt, this); }

    // A list rather than a single record, so that a candidate started twice is noticed by
    // StartTimes.
    std::vector<CStart> m_Starts;
    int m_nCancels = 0;

private:
    CRtTimeValue m_Epoch;
    int m_nRefusal;
    IRtAcceptorConnectorSink* m_pSink = nullptr;
};

// A fake transport that tells when it is deleted.
struct CWatchedTransport {
    // The callback captures this, so the struct must stay in place until the transport is deleted.
    // Tests therefore declare it before the race that may hold the transport.
    CWatchedTransport() : m_Transport(new CFakeTransport([this] { m_bDeleted = true; })) {}
    bool m_bDeleted = false;
    // Network thread only.
    CRtAutoPtr<CFakeTransport> m_Transport;
};

// A detection connector on the network thread over scripted candidates, and the sink hearing of it.
class CRace {
public:
    // aRefusals[i]: what candidate i answers to AsycConnect (0 when missing: it takes the connect).
    explicit CRace(size_t aCandidates, std::vector<int> const& aRefusals = {}) {
        RunOnNet([&] {
            // Taken once and shared by all candidates, so that their start times count from the
            // same zero.
            CRtTimeValue epoch = CRtTimeValue::GetTimeOfDay();
            m_pDetector = new CRtDetectionConnector();
            // This reference belongs to the raw pointer m_pDetector. Whoever gives it up early
            // must also set the pointer to null, or the destructor would release it again.
            m_pDetector->AddReference();
            m_pId = m_pDetector;
            for (size_t i = 0; i < aCandidates; ++i) {
                // A list shorter than the number of candidates is allowed: with two candidates and
                // one refusal, candidate 0 refuses and candidate 1 accepts.
                int refusal = i < aRefusals.size() ? aRefusals[i] : RT_OK;
                m_Connectors.emplace_back(new CScriptedConnector(epoch, refusal));
                // Each candidate gets its own port, 7000 for the first and 7001 for the second, so
                // a test can see that the right peer reached the right candidate.
                CRtInetAddr peer("127.0.0.1", static_cast<unsigned short>(7000 + i));
                EXPECT_EQ(RT_OK, m_pDetector->AddConnector(1, m_Connectors.back().Get(), peer));
            }
        });
    }
    ~CRace() {
        // Everything reference-counted is let go on the network thread, the detector first, while
        // the candidates and the sink it may still use exist. The settling afterwards gives a
        // deferred deletion time to run before the members go away.
        RunOnNet([&] {
            if (m_pDetector) m_pDetector->ReleaseReference();
            m_Sink.DropTransport();
            m_Connectors.clear();
        });
        SettleNetwork();
    }

    // Nothing is reported from inside the call.
    int Start(Mode aMode, CRtTimeValue* aTimeout = nullptr, CRtInetAddr* aLocal = nullptr) {
        int rv = -1;
        RunOnNet([&] {
            rv = m_pDetector->StartDetectionConnect(&m_Sink, aTimeout, aMode, aLocal);
            // Checked inside the same network call as the start: no queued event can have run yet,
            // so a non-zero count would mean a report made from within StartDetectionConnect.
            EXPECT_EQ(0, m_Sink.Count());
        });
        return rv;
    }
    // The candidate must have been started already, as the result goes through the sink it was
    // given then. Failures leave the transport null.
    void Report(size_t aCandidate, int aReason, IRtTransport* aTrpt = nullptr) {
        RunOnNet([&] { m_Connectors[aCandidate]->Report(aReason, aTrpt); });
    }
    // The test keeps its own reference in aTransport, so the transport cannot be deleted before
    // the test sets that pointer to null.
    void Succeed(size_t aCandidate, CWatchedTransport& aTransport) {
        Report(aCandidate, RT_OK, aTransport.m_Transport.Get());
    }
    void Cancel() {
        RunOnNet([&] { EXPECT_EQ(RT_OK, m_pDetector->CancelConnect()); });
    }
    void Release() {
        RunOnNet([&] {
            m_pDetector->ReleaseReference();
            m_pDetector = nullptr;
        });
    }

    // When each candidate was started (ms of fake time), kNever for not yet; each at most once.
    std::vector<long long> StartTimes() const {
        // The order is that of the candidates, not of the starts: {0, 1000, -1} means the first
        // two have started, a second apart, and the third is still waiting.
        std::vector<long long> times;
        for (CRtAutoPtr<CScriptedConnector> const& connector : m_Connectors) {
            EXPECT_LE(connector->m_Starts.size(), 1u);
            times.push_back(connector->m_Starts.empty() ? kNever : connector->m_Starts.back().m_nAtMs);
        }
        return times;
    }
    std::vector<int> Cancels() const {
        std::vector<int> cancels;
        for (CRtAutoPtr<CScriptedConnector> const& connector : m_Connectors)
            cancels.push_back(connector->m_nCancels);
        return cancels;
    }

    // Exactly one indication so far, naming the detection connector.
    void ExpectIndication(int aReason, IRtTransport* aTrpt = nullptr) {
        // The count covers the whole life of the race, so calling this a second time proves that
        // nothing has been added since the first.
        EXPECT_EQ(1, m_Sink.Count());
        EXPECT_EQ(aReason, m_Sink.Reason());
        EXPECT_EQ(aTrpt, m_Sink.Transport());
        EXPECT_EQ(m_pId, m_Sink.Id());
    }

    CRtDetectionConnector* m_pDetector = nullptr;
    // The detector's address as the sink sees it. It outlives m_pDetector, which is set to null on
    // release, and serves for comparison only.
    IRtAcceptorConnectorId* m_pId = nullptr;
    std::vector<CRtAutoPtr<CScriptedConnector> > m_Connectors;
    CConnectorRecorder m_Sink;
};

class DetectionConnectorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, NetworkThread()); }

    // Moves the fake clock; whatever fell due has run on the network thread.
    void Advance(long aMs) {
        // The second argument is in microseconds and may exceed one second, as 5000 ms gives
        // 5000000, so this relies on CRtTimeValue carrying the whole seconds over.
        m_Clock.Advance(CRtTimeValue(0, aMs * 1000));
        SettleNetwork();
    }

    // A fixture member, so it outlives each race, which is local to a test body.
    rttest::CFakeClock m_Clock;
};

TEST_F(DetectionConnectorTest, OnePerSecondStartsByTheTimerOnly) {
    CRace race(3);
    ASSERT_EQ(RT_OK, race.Start(kOnePerSecond));
    EXPECT_EQ((std::vector<long long>{0, kNever, kNever}), race.StartTimes());

    // The two steps pin the boundary: at 999 ms the second candidate is still waiting, at 1000 ms
    // it starts.
    Advance(999);
    EXPECT_EQ((std::vector<long long>{0, kNever, kNever}), race.StartTimes());
    Advance(1);
    EXPECT_EQ((std::vector<long long>{0, 1000, kNever}), race.StartTimes());

    // An early failure does not bring the next start forward, and is not reported.
    race.Report(0, RT_ERROR_NETWORK_SOCKET_ERROR);
    // The failure came at 1000 ms. At 1500 ms candidate 2 is still waiting, and at 2000 ms it
    // starts on schedule.
    Advance(500);
    EXPECT_EQ((std::vector<long long>{0, 1000, kNever}), race.StartTimes());
    Advance(500);
    EXPECT_EQ((std::vector<long long>{0, 1000, 2000}), race.StartTimes());

    // All candidates have started, so further ticks must start nobody again. Candidates 1 and 2
    // have given no result, which is why the failure of candidate 0 stays unreported.
    Advance(5000);
    EXPECT_EQ((std::vector<long long>{0, 1000, 2000}), race.StartTimes());
    EXPECT_EQ(0, race.m_Sink.Count());
}

TEST_F(DetectionConnectorTest, EarlySuccessStopsTheLaterStarts) {
    // Declared first: the race may hold it until it is gone.
    CWatchedTransport transport;
    CRace race(3);
    ASSERT_EQ(RT_OK, race.Start(kOnePerSecond));
    Advance(500);
    race.Succeed(0, transport);
    race.ExpectIndication(RT_OK, transport.m_Transport.Get());

    // Long enough to pass 1000 and 2000 ms, when the other two would have started had the timer
    // gone on running.
    Advance(5000);
    EXPECT_EQ((std::vector<long long>{0, kNever, kNever}), race.StartTimes());
    EXPECT_EQ(1, race.m_Sink.Count());
    RunOnNet([&] { transport.m_Transport = nullptr; });
}

TEST_F(DetectionConnectorTest, AllAtOnceTheFirstToConnectWinsAndTheOthersAreCancelled) {
    CWatchedTransport winner;
    CWatchedTransport late;
    CRace race(3);
    ASSERT_EQ(RT_OK, race.Start(kAllAtOnce));
    EXPECT_EQ((std::vector<long long>{0, 0, 0}), race.StartTimes());

    race.Succeed(2, winner);
    race.ExpectIndication(RT_OK, winner.m_Transport.Get());
    // The two losers are cancelled once each, while the winner is left alone because its
    // connection is now in use.
    EXPECT_EQ((std::vector<int>{1, 1, 0}), race.Cancels());

    // Late results of cancelled candidates reach nobody, and their transports are not kept.
    race.Succeed(0, late);
    race.Report(1, RT_ERROR_NETWORK_CONNECT_TIMEOUT);
    // With the test's own reference gone, the transport is deleted only if neither the detector
    // nor the sink took one.
    RunOnNet([&] { late.m_Transport = nullptr; });
    SettleNetwork();
    EXPECT_TRUE(late.m_bDeleted);
    race.ExpectIndication(RT_OK, winner.m_Transport.Get());
    RunOnNet([&] { winner.m_Transport = nullptr; });
}

// Candidates fail at the given times; only the last failure is reported, once.
struct CFailStep {
    // Counted from the start of the race, not from the previous step, so the steps must be listed
    // in ascending order.
    long m_nAtMs;
    // An index equal to the number of candidates names nobody and makes the step a mere wait.
    size_t m_nCandidate;
    int m_nReason;
};

// One scenario. m_Refusals goes to CRace as it stands, m_Steps must not be empty because the loop
// looks at its last element, and m_nReason is the single reason the sink should hear.
struct CFailCase {
    char const* m_pName;
    Mode m_eMode;
    size_t m_nCandidates;
    std::vector<int> m_Refusals;
    std::vector<CFailStep> m_Steps;
    int m_nReason;
};

TEST_F(DetectionConnectorTest, EveryCandidateFailingReportsTheLastFailureOnce) {
    // The last failure counts by time, not by position. In "the last started fails first",
    // candidate 1 starts at 1000 ms and fails at 1200, then candidate 0 fails at 1300, so the
    // time-out of candidate 0 is reported. In "the later start is refused", candidate 0 fails at
    // 500 ms and the timer starts candidate 1 at 1000, whose refusal then ends the race.
    std::vector<CFailCase> const cases = {
        {"all at once, out of order",
         kAllAtOnce,
         3,
         {},
         {{0, 2, RT_ERROR_NETWORK_DNS_FAILURE},
          {100, 0, RT_ERROR_NETWORK_SOCKET_ERROR},
          {200, 1, RT_ERROR_NETWORK_CONNECT_TIMEOUT}},
         RT_ERROR_NETWORK_CONNECT_TIMEOUT},
        {"one per second, each fails before the next starts",
         kOnePerSecond,
         3,
         {},
         {{500, 0, RT_ERROR_NETWORK_SOCKET_ERROR},
          {1500, 1, RT_ERROR_NETWORK_CONNECT_TIMEOUT},
          {2500, 2, RT_ERROR_NETWORK_DNS_FAILURE}},
         RT_ERROR_NETWORK_DNS_FAILURE},
        {"one per second, the last started fails first",
         kOnePerSecond,
         2,
         {},
         {{1200, 1, RT_ERROR_NETWORK_DNS_FAILURE}, {1300, 0, RT_ERROR_NETWORK_CONNECT_TIMEOUT}},
         RT_ERROR_NETWORK_CONNECT_TIMEOUT},
        // A candidate that refuses its start counts as failed.
        {"all at once, one refuses", kAllAtOnce, 2, {RT_ERROR_ALREADY_INITIALIZED}, {{300, 1, 20021}}, 20021},
        {"one per second, the later start is refused",
         kOnePerSecond,
         2,
         {RT_OK, RT_ERROR_NOT_INITIALIZED},
         {{500, 0, RT_ERROR_NETWORK_SOCKET_ERROR}, {1000, 2, 0}},
         RT_ERROR_NOT_INITIALIZED},
        // Nothing left to wait for at the start: reported after the start has returned.
        {"every start refused",
         kAllAtOnce,
         2,
         {RT_ERROR_ALREADY_INITIALIZED, RT_ERROR_NULL_POINTER},
         {{0, 2, 0}},
         RT_ERROR_NULL_POINTER},
        {"no candidate", kOnePerSecond, 0, {}, {{0, 0, 0}}, RT_ERROR_NETWORK_CONNECT_ERROR},
    };
    for (CFailCase const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CRace race(c.m_nCandidates, c.m_Refusals);
        long now = 0;
        // The start succeeds even when every candidate refuses or there are none; the failure
        // arrives through the sink afterwards.
        ASSERT_EQ(RT_OK, race.Start(c.m_eMode));
        for (CFailStep const& step : c.m_Steps) {
            // Turns absolute times into clock steps: 500, 1500 and 2500 become 500, 1000 and 1000.
            // A step of 0 only settles the network thread.
            Advance(step.m_nAtMs - now);
            now = step.m_nAtMs;
            // Steps naming no candidate only let the time pass.
            if (step.m_nCandidate < c.m_nCandidates) race.Report(step.m_nCandidate, step.m_nReason);
            // Compares addresses to spot the last step, the only one after which an indication may
            // already have come.
            if (&step != &c.m_Steps.back()) {
                EXPECT_EQ(0, race.m_Sink.Count()) << "at " << now << " ms";
            }
        }
        SettleNetwork();
        race.ExpectIndication(c.m_nReason);
        // Failed and refused candidates are cancelled too, once each. With no candidates both
        // lists are empty.
        EXPECT_EQ(std::vector<int>(c.m_nCandidates, 1), race.Cancels());

        Advance(5000);
        EXPECT_EQ(1, race.m_Sink.Count());
    }
}

TEST_F(DetectionConnectorTest, TimeoutAndLocalAddressReachEveryCandidate) {
    struct Case {
        char const* m_pName;
        Mode m_eMode;
        CRtTimeValue const* m_pTimeout;
        char const* m_pLocal;  // "ip:port", or null for none
        bool m_bTimeout;       // what the candidates get
        bool m_bLocal;
    };
    // The cases point at these two constants, so both must live as long as the table.
    CRtTimeValue const zero;
    CRtTimeValue const sevenSeconds(7, 0);
    std::vector<Case> const cases = {
        {"neither", kAllAtOnce, nullptr, nullptr, false, false},
        {"zero time-out, any-address local", kOnePerSecond, &zero, "0.0.0.0:4000", false, false},
        {"both", kOnePerSecond, &sevenSeconds, "127.0.0.1:0", true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CRace race(2);
        CRtTimeValue timeout = c.m_pTimeout ? *c.m_pTimeout : CRtTimeValue();
        CRtInetAddr local(c.m_pLocal ? c.m_pLocal : "");
        ASSERT_EQ(RT_OK,
                  race.Start(c.m_eMode, c.m_pTimeout ? &timeout : nullptr, c.m_pLocal ? &local : nullptr));
        // The caller's values live only for the call.
        timeout = CRtTimeValue(99, 0);
        // In the one-per-second cases the second candidate starts only now, after timeout was
        // overwritten. A detector that had kept the caller's pointer would pass on 99 seconds
        // instead of 7.
        Advance(1000);

        for (size_t i = 0; i < race.m_Connectors.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(1u, race.m_Connectors[i]->m_Starts.size());
            CScriptedConnector::CStart const& start = race.m_Connectors[i]->m_Starts[0];
            EXPECT_EQ(c.m_bTimeout, start.m_bTimeout);
            if (c.m_bTimeout) {
                EXPECT_EQ(sevenSeconds, start.m_Timeout);
            }
            EXPECT_EQ(c.m_bLocal, start.m_bLocal);
            if (c.m_bLocal) {
                EXPECT_EQ(CRtInetAddr("127.0.0.1:0"), start.m_Local);
            }
            EXPECT_EQ(CRtInetAddr("127.0.0.1", static_cast<unsigned short>(7000 + i)), start.m_Peer);
        }
    }
}

// AsycConnect takes one peer for all, so port 443 must replace the 7000 and 7001 given when the
// candidates were added. Start times of 0 and 1000 show that it uses the one-per-second mode.
TEST_F(DetectionConnectorTest, AsycConnectSendsEveryCandidateToThePeerOnePerSecond) {
    CRace race(2);
    CRtInetAddr peer("127.0.0.1", 443);
    RunOnNet([&] { EXPECT_EQ(RT_OK, race.m_pDetector->AsycConnect(&race.m_Sink, peer)); });
    Advance(1000);
    EXPECT_EQ((std::vector<long long>{0, 1000}), race.StartTimes());
    for (CRtAutoPtr<CScriptedConnector> const& connector : race.m_Connectors) {
        EXPECT_EQ(peer, connector->m_Starts[0].m_Peer);
    }
}

// Cancelling, or letting go of the last reference, ends the race at once and silently.
TEST_F(DetectionConnectorTest, CancelOrLastReleaseBeforeCompletionSilencesEveryCandidate) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "last release" : "cancel");
        CRace race(3);
        ASSERT_EQ(RT_OK, race.Start(kOnePerSecond));
        // By now candidates 0 and 1 are running and candidate 2 is not, hence the cancel counts
        // {1, 1, 0} expected below.
        Advance(1000);
        // The last release must silence the candidates before the deletion timer fires.
        RunOnNet([&] {
            if (release) {
                race.m_pDetector->ReleaseReference();
                race.m_pDetector = nullptr;
            } else {
                EXPECT_EQ(RT_OK, race.m_pDetector->CancelConnect());
            }
            EXPECT_EQ((std::vector<int>{1, 1, 0}), race.Cancels());
        });

        Advance(5000);
        EXPECT_EQ((std::vector<long long>{0, 1000, kNever}), race.StartTimes());
        // Late results are tried only after a cancel. After the last release the detector may be
        // deleted, and the candidates' sink pointer would lead nowhere.
        if (!release) {
            CWatchedTransport late;
            race.Succeed(0, late);
            race.Report(1, RT_ERROR_NETWORK_SOCKET_ERROR);
            RunOnNet([&] { late.m_Transport = nullptr; });
            SettleNetwork();
            EXPECT_TRUE(late.m_bDeleted);
        }
        EXPECT_EQ(0, race.m_Sink.Count());
    }
}

TEST_F(DetectionConnectorTest, CancelAfterSuccessReleasesTheWinnersTransportAndReportsNothing) {
    CWatchedTransport winner;
    CRace race(2);
    ASSERT_EQ(RT_OK, race.Start(kAllAtOnce));
    race.Succeed(1, winner);
    race.Cancel();
    // The test, the sink and the detector could each hold the winner's transport. Dropping the
    // first two references leaves only one the detector might have kept, so deletion proves that
    // the cancel released it.
    RunOnNet([&] {
        winner.m_Transport = nullptr;
        race.m_Sink.DropTransport();
    });
    SettleNetwork();
    // The detection connector, still alive, holds no reference on it any more.
    EXPECT_TRUE(winner.m_bDeleted);
    EXPECT_EQ(1, race.m_Sink.Count());
}

TEST_F(DetectionConnectorTest, SinkMayReleaseTheDetectorInsideItsCallback) {
    CWatchedTransport winner;
    CRace race(2);
    // Runs in the middle of the detector's own call to its sink, so the detector must survive
    // until that call has returned. Setting the pointer to null keeps the destructor of CRace from
    // releasing again.
    race.m_Sink.m_OnIndication = [&](int, IRtTransport*, IRtAcceptorConnectorId*) {
        race.m_pDetector->ReleaseReference();
        race.m_pDetector = nullptr;
    };
    ASSERT_EQ(RT_OK, race.Start(kAllAtOnce));
    race.Succeed(0, winner);
    SettleNetwork();
    // The loser before the sink ran, the winner (long done) at the last release.
    EXPECT_EQ((std::vector<int>{1, 1}), race.Cancels());
    EXPECT_EQ(1, race.m_Sink.Count());
    RunOnNet([&] { winner.m_Transport = nullptr; });
}

// Real connectors on the network thread: each enforces the shared time-out itself, so one second
// apart the race ends one second after the first time-out.
TEST_F(DetectionConnectorTest, RealCandidatesTimeOutOneAfterTheOther) {
    rttest::CConnectorListener listener(0);
    ASSERT_TRUE(listener.IsOk());
    // With the backlog full, further connects get no answer, so the candidates end by time-out and
    // not by success or refusal.
    ASSERT_TRUE(listener.FillBacklog());

    CConnectorRecorder sink;
    CRtDetectionConnector* pDetector = nullptr;
    RunOnNet([&] {
        pDetector = new CRtDetectionConnector();
        pDetector->AddReference();
        // The candidates get a blank address here, because AsycConnect supplies the peer for both.
        ASSERT_EQ(RT_OK, pDetector->AddConnection(CRtConnectionManager::CTYPE_TCP, CRtInetAddr()));
        ASSERT_EQ(RT_OK, pDetector->AddConnection(CRtConnectionManager::CTYPE_TCP, CRtInetAddr()));
        // Local to this call, yet the second candidate needs the value a second later, so the
        // detector has to keep a copy.
        CRtTimeValue timeout(3, 0);
        EXPECT_EQ(RT_OK, pDetector->AsycConnect(&sink, CRtInetAddr("127.0.0.1", listener.Port()), &timeout));
    });
    // Candidate 0 starts at 0 ms and times out at 3000; candidate 1 starts at 1000 and times out
    // at 4000. At 3900 ms the first time-out has passed without a report, and at 4100 the second
    // has ended the race.
    Advance(1000);
    Advance(2900);
    EXPECT_EQ(0, sink.Count());
    Advance(200);
    ASSERT_TRUE(sink.Wait());
    EXPECT_EQ(RT_ERROR_NETWORK_CONNECT_TIMEOUT, sink.Reason());
    EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(pDetector), sink.Id());
    Advance(5000);
    EXPECT_EQ(1, sink.Count());
    RunOnNet([&] { pDetector->ReleaseReference(); });
    SettleNetwork();
}

TEST_F(DetectionConnectorTest, RefusedTypeIsNotAdded) {
    RunOnNet([&] {
        // The smart pointer holds the only reference and drops it at the end of the lambda, still
        // on the network thread.
        CRtAutoPtr<CRtDetectionConnector> detector(new CRtDetectionConnector());
        EXPECT_EQ(RT_ERROR_INVALID_ARG, detector->AddConnection(5, CRtInetAddr()));
        EXPECT_EQ(RT_ERROR_INVALID_ARG, detector->AddConnector(1, nullptr, CRtInetAddr()));
    });
    SettleNetwork();
}

// Through a proxy first (none is known: it fails), direct TCP a second later, which connects to a
// loopback listener: the connection manager's race type on the network thread, and the provider's
// road, a detection connector on a user thread whose candidates are connector thread proxies.
TEST_F(DetectionConnectorTest, LoopbackProxyFirstThenDirect) {
    for (bool userThread : {false, true}) {
        SCOPED_TRACE(userThread ? "user thread" : "network thread");
        rttest::CConnectorListener listener;
        ASSERT_TRUE(listener.IsOk());
        CRtThread* pThread = NetworkThread();
        if (userThread) {
            ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(pThread));
        }
        // Results cross from the network thread to the user thread and can cause new work on the
        // way back, so both queues are drained in turn, twice.
        auto settle = [&] {
            for (int i = 0; i < 2; ++i) {
                SettleNetwork();
                RunOn(pThread, [] {});
            }
        };

        CConnectorRecorder sink;
        IRtConnector* pDetector = nullptr;
        RunOn(pThread, [&] {
            if (userThread) {
                CRtDetectionConnector* pRace = new CRtDetectionConnector();
                pDetector = pRace;
                pDetector->AddReference();
                ASSERT_EQ(RT_OK, pRace->AddConnection(CRtConnectionManager::CTYPE_TCP_PROXY, CRtInetAddr()));
                ASSERT_EQ(RT_OK, pRace->AddConnection(CRtConnectionManager::CTYPE_TCP, CRtInetAddr()));
            } else {
                ASSERT_EQ(RT_OK, CRtConnectionManager::Instance()->CreateConnectionClient(
                                     CRtConnectionManager::CTYPE_TCP_DETECTION, pDetector));
            }
            EXPECT_EQ(RT_OK, pDetector->AsycConnect(&sink, CRtInetAddr("127.0.0.1", listener.Port())));
        });
        // A failed ASSERT inside the lambda leaves only the lambda, so the pointer is checked
        // again before the test goes on to use it.
        ASSERT_NE(nullptr, pDetector);
        settle();
        // The proxy candidate has failed; the direct one is yet to start.
        EXPECT_EQ(0, sink.Count());

        // One second on, the timer starts the direct candidate. The connect itself takes real
        // time, which is why the sink is waited for after settling.
        m_Clock.Advance(CRtTimeValue(1, 0));
        settle();
        ASSERT_TRUE(sink.Wait());
        int fd = listener.Accept();
        ASSERT_NE(-1, fd);
        settle();
        EXPECT_EQ(1, sink.Count());
        EXPECT_EQ(RT_OK, sink.Reason());
        EXPECT_EQ(static_cast<IRtAcceptorConnectorId*>(pDetector), sink.Id());
        // The indication must arrive on the thread that started the race, although the connecting
        // is done on the network thread.
        EXPECT_TRUE(::pthread_equal(pThread->GetThreadId(), sink.Thread()));

        // Declared outside the lambdas, as the transport keeps using it until the disconnect
        // further down.
        rttest::CFakeTransportSink transportSink;
        RunOn(pThread, [&] {
            IRtTransport* pTransport = sink.Transport();
            if (userThread) {
                EXPECT_NE(nullptr, dynamic_cast<CRtTransportThreadProxy*>(pTransport));
            }
            ASSERT_EQ(RT_OK, pTransport->OpenWithSink(&transportSink));
            // The block wraps this string's memory instead of copying it, so the string must stay
            // alive until SendData has returned.
            std::string hello = "hello";
            CRtMessageBlock block(static_cast<unsigned>(hello.size()), hello.data(),
                                  CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(hello.size()));
            EXPECT_EQ(RT_OK, pTransport->SendData(block));
        });
        EXPECT_EQ("hello", rttest::ReadExactly(fd, 5));
        ::close(fd);

        // Disconnect comes before the sink drops its reference, which may be the last one keeping
        // the transport alive.
        RunOn(pThread, [&] {
            sink.Transport()->Disconnect(RT_OK);
            sink.DropTransport();
            pDetector->ReleaseReference();
        });
        settle();
        // The user thread was created for this pass and is ended here; the network thread is
        // shared and keeps running.
        if (userThread) {
            pThread->Stop();
            pThread->Join();
            pThread->Destory(RT_OK);
            // The connector thread proxies are deleted there.
            SettleNetwork();
        }
    }
}

}  // namespace
