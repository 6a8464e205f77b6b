// 1 KB application data through a chat session of a joined conference to the fake conference
// server, which echoes every message to the session's user, beside the same bytes on a bare
// reliable-TCP provider connection to the same server in the same run.
//
// Setup: the conference lives on a user thread (the main worker thread's stand-in), joins through
// the fake controller and fake conference server on 127.0.0.1 and enrols a chat session. One
// iteration sends a batch of 1 KB messages and ends when the last echo has reached the component
// (or the bare connection's sink). The session sends from the conference's thread, from another
// thread (each send copied and posted), and both with encryption on. The bare connection sends the
// encoded 209 bytes from the conference's thread; a refused send (10013) resumes on OnSend.
// msgs_per_s is the wall-clock rate of echoed messages; at exit the ratios to the bare connection
// are printed.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "BenchSupport.h"
#include "ConfWire.h"
#include "FakeConfServer.h"
#include "FakeController.h"
#include "QuietConfSinks.h"
#include "RtEvent.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "cmimconn.h"
#include "conference.h"

namespace {

using namespace conftest;
using rttest::CServerAction;

unsigned const kSessUser = kNodeId | 1;
unsigned const kPeer = 0x01200200;
size_t const kBatch = 2000;
std::string const kPayload(1024, 'q');

std::string AppData(unsigned aDst, unsigned aSrc) {
    return CWireBytes().U16(209).Sid(aDst).Sid(aSrc).U32(1).U16(1).Raw(kPayload);
}

// Counts arrivals and wakes the waiting benchmark thread when the batch is complete.
class CArrivals {
public:
    void Expect(size_t aCount) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_left = aCount;
    }
    void Arrived() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_left && --m_left == 0) m_done.notify_all();
    }
    size_t Left() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_left;
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_done.wait_for(lock, std::chrono::seconds(30), [&] { return m_left == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    size_t m_left = 0;
};

class CCountingComponent : public rttest::CQuietComponent {
public:
    CArrivals m_arrivals;
    CArrivals m_enrolled;
    void OnEnrollConfirm(int, COrvoSID const&, COrvoSID const&, COrvoSID const&) override { m_enrolled.Arrived(); }
    void OnReceiveData(COrvoSID const&, COrvoSID const&, DATA_Priority, unsigned, unsigned, unsigned char*,
                       unsigned) override {
        m_arrivals.Arrived();
    }
};

// The bare provider connection and its echoes.
class CBareClient : public IConnProviderSink, public IConnectionSink {
public:
    CArrivals m_ready;
    CArrivals m_arrivals;
    CRtAutoPtr<IConnection> m_connection;

    void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const*) override {
        if (aResult == 0 && aConnection) {
            m_connection = aConnection;
            m_connection->Initialize(this);
        }
        m_ready.Arrived();
    }
    void OnReceiveData(CRtMessageBlock&, IConnection*) override { m_arrivals.Arrived(); }
    void OnDisconnect(int, IConnection*) override {}
    void OnSend(IConnection*) override { Pump(); }

    // Conference's thread.
    void Start(size_t aCount) {
        m_left = aCount;
        Pump();
    }

private:
    void Pump() {
        std::string const bytes = AppData(kPeer, kSessUser);
        while (m_left && m_connection.Get()) {
            CRtMessageBlock block(static_cast<unsigned>(bytes.size()), bytes.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                                  static_cast<unsigned>(bytes.size()));
            if (m_connection->SendData(block, 1, RtRudpReliability(2), 0, -1) != 0) return;
            --m_left;
        }
    }
    size_t m_left = 0;
};

void RunOn(CRtThread* aThread, std::function<void()> aCall) {
    rtbench::RunOnQueue(aThread->GetEventQueue(), std::move(aCall));
}

// The joined conference with its chat session, made once for the whole run.
class CJoined {
public:
    static CJoined& Instance() {
        static CJoined s_joined;
        return s_joined;
    }

    bool IsReady() const { return m_session != nullptr; }
    CRtThread* Thread() const { return m_pThread; }
    ISessionClient* Session() const { return m_session; }
    IConference* Conference() const { return m_conference; }
    CCountingComponent& Component() { return m_component; }
    rttest::CFakeConfServer& Server() { return m_server; }

private:
    CJoined() {
        CRtThreadManager::Instance()->CreateUserTaskThread(m_pThread);
        m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {m_server.Address()}, 42)}));
        m_server.On(101, CServerAction::Reply({JoinAnswer(0)}));
        m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
        CWireBytes created;
        Header(created, 121, kNodeId, kTopServerId).U16(1).U16(RT_SESS_TYPE_CHAT).I32(0);
        CWireBytes notice;
        Header(notice, 124, kNodeId, kTopServerId).U16(1).U16(RT_SESS_TYPE_CHAT).Sid(kSrcServerId).Sid(kNodeId)
            .Str("talk").Sid(0).Sid(0).Sid(0);
        m_server.On(120, CServerAction::Reply({created, notice}));
        CWireBytes enrolled;
        Header(enrolled, 202, kNodeId, kSrcServerId).U16(1).U16(RT_SESS_TYPE_CHAT).Sid(kSessUser).Sid(kSrcServerId)
            .Sid(kSrcServerId).I32(0);
        m_server.On(201, CServerAction::Reply({enrolled}));
        m_server.On(209, CServerAction::Reply({AppData(kSessUser, kPeer)}));
        CArrivals joined;
        CArrivals opened;
        joined.Expect(1);
        opened.Expect(1);
        m_sink.m_OnJoin = [&] { joined.Arrived(); };
        m_sink.m_OnSession = [&] { opened.Arrived(); };
        RunOn(m_pThread, [&] {
            IConference::CreateInstance("1001", CCmUserID(kSiteId, kUserId), 0, &m_sink, m_conference);
            CRtString controller(m_controller.Text());
            m_conference->JoinConference(Detail(), Self(), 1, &controller, 0, 0, 0, CJoinInfo());
        });
        if (!joined.Wait()) return;
        RunOn(m_pThread, [&] { m_conference->CreateSession(CSessionKey(RT_SESS_TYPE_CHAT, 1), 0, nullptr, "talk"); });
        if (!opened.Wait()) return;
        m_component.m_enrolled.Expect(1);
        RunOn(m_pThread, [&] {
            m_sink.m_pSession->OpenWith(&m_component);
            m_sink.m_pSession->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 0, "me"), 0);
        });
        if (m_component.m_enrolled.Wait()) m_session = m_sink.m_pSession;
        m_sink.m_OnJoin = nullptr;
        m_sink.m_OnSession = nullptr;
    }

    CRtThread* m_pThread = nullptr;
    rttest::CFakeController m_controller;
    rttest::CFakeConfServer m_server;
    rttest::CQuietConferenceSink m_sink;
    CCountingComponent m_component;
    IConference* m_conference = nullptr;
    ISessionClient* m_session = nullptr;
};

std::map<std::string, double>& Rates() {
    static std::map<std::string, double> s_rates;
    return s_rates;
}

// Sends one batch per iteration and records the rate under aName.
void Measure(benchmark::State& aState, char const* aName, CArrivals& aArrivals, std::function<void()> aSendBatch) {
    double seconds = 0;
    for (auto _ : aState) {
        aArrivals.Expect(kBatch);
        auto const start = std::chrono::steady_clock::now();
        aSendBatch();
        if (!aArrivals.Wait()) {
            std::fprintf(stderr, "server saw %zu requests, %zu echoes missing\n",
                         CJoined::Instance().Server().RequestCount(), aArrivals.Left());
            aState.SkipWithError("echoes missing");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double const messages = static_cast<double>(aState.iterations() * kBatch);
    aState.counters["msgs_per_s"] = seconds > 0 ? messages / seconds : 0;
    Rates()[aName] = seconds > 0 ? messages / seconds : 0;
}

void SetSecurity(CJoined& aJoined, int aOn) {
    RunOn(aJoined.Thread(), [&] {
        unsigned security = static_cast<unsigned>(aOn);
        aJoined.Conference()->SetOption(CConference::OPT_SECURITY, &security);
        aJoined.Conference()->SetOption(CConference::OPT_PASSWORD, const_cast<char*>("bench"));
        aJoined.Session()->SetOption(SESSION_OPTION_DATA_ENCRYPT, &aOn);
    });
}

void SendFromHere(ISessionClient* aSession) {
    std::string data = kPayload;
    for (size_t i = 0; i < kBatch; ++i)
        aSession->SendData(COrvoSID(kPeer), DATA_PRIORITY_NORMAL, 1, static_cast<unsigned>(data.size()),
                           reinterpret_cast<unsigned char*>(&data[0]));
}

void BM_Session(benchmark::State& aState, char const* aName, bool aForeign, int aEncrypt) {
    CJoined& joined = CJoined::Instance();
    if (!joined.IsReady()) {
        aState.SkipWithError("no joined conference");
        return;
    }
    SetSecurity(joined, aEncrypt);
    Measure(aState, aName, joined.Component().m_arrivals, [&] {
        if (aForeign)
            SendFromHere(joined.Session());
        else
            RunOn(joined.Thread(), [&] { SendFromHere(joined.Session()); });
    });
    SetSecurity(joined, 0);
}

void BM_BareConnection(benchmark::State& aState) {
    CJoined& joined = CJoined::Instance();
    if (!joined.IsReady()) {
        aState.SkipWithError("no joined conference");
        return;
    }
    CBareClient client;
    client.m_ready.Expect(1);
    RunOn(joined.Thread(), [&] {
        TransportAddress address = joined.Server().Address();
        CRtTimeValue timeout(7, 0);
        IConnProvider::Instance()->Connect(&client, 1, &address, 2, &timeout, 1);
    });
    if (!client.m_ready.Wait() || !client.m_connection.Get()) {
        aState.SkipWithError("no bare connection");
        return;
    }
    Measure(aState, "bare", client.m_arrivals, [&] { RunOn(joined.Thread(), [&] { client.Start(kBatch); }); });
    RunOn(joined.Thread(), [&] {
        client.m_connection->Disconnect(0);
        client.m_connection = nullptr;
    });
}

BENCHMARK(BM_BareConnection)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Session, ConfThread, "conf_thread", false, 0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Session, OtherThread, "other_thread", true, 0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Session, ConfThreadEncrypted, "conf_thread_encrypted", false, 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Session, OtherThreadEncrypted, "other_thread_encrypted", true, 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double const bare = Rates()["bare"];
    for (auto const& rate : Rates()) {
        if (rate.first == "bare" || bare <= 0) continue;
        std::printf("ratio %s / bare: %.2f\n", rate.first.c_str(), rate.second / bare);
    }
    benchmark::Shutdown();
    // The joined conference and the fakes live until exit, with the threads they run on.
    std::fflush(stdout);
    std::_Exit(0);
}
