// Media through a joined conference to the fake conference server on 127.0.0.1, beside the same bytes
// without the session, in the same run:
// - video: frames of 10 packages of 1 KB through the video session (send buffer, drop switch off so
//   that every package is delivered) beside the same encoded 209 messages on a bare reliable-TCP
//   provider connection to the same server; packages per second as the server received them;
// - voice: 100-byte packets through the voice session from a thread of its own (each send waits for the
//   network thread) beside the same sends made on the network thread; packets per second as the data
//   port received them.
// One frame (or one voice packet) is handed over per call from the benchmark thread, so that the
// conference's thread handles its connection's events in between. At exit the ratios are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "ConfWire.h"
#include "FakeConfServer.h"
#include "FakeController.h"
#include "MediaWire.h"
#include "QuietConfSinks.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "cmimconn.h"
#include "conference.h"
#include "videosession.h"

namespace {

using namespace conftest;
using rttest::CServerAction;

unsigned const kPeer = 0x01200205;
unsigned short const kVoiceId = 2;
unsigned short const kVideoId = 3;
size_t const kFrames = 100;
size_t const kPackagesPerFrame = 10;
size_t const kVoicePackets = 2000;
std::string const kBody(1024 - 13, 'v');

CWireBytes& KeyBytes(CWireBytes& aWire, unsigned aType, unsigned short aId) {
    return aWire.U16(aId).U16(aType);
}

std::string Notice(unsigned aType, unsigned short aId) {
    CWireBytes wire;
    Header(wire, 124, kNodeId, kTopServerId);
    return KeyBytes(wire, aType, aId).Sid(kSrcServerId).Sid(kNodeId).Str("m").Sid(0).Sid(0).Sid(0);
}

std::string Enrolled(unsigned aType, unsigned short aId) {
    CWireBytes wire;
    Header(wire, 202, kNodeId, kSrcServerId);
    return KeyBytes(wire, aType, aId).Sid(kNodeId | aId).Sid(kSrcServerId).Sid(kSrcServerId).I32(0);
}

void RunOn(CRtThread* aThread, std::function<void()> aCall) {
    rtbench::RunOnQueue(aThread->GetEventQueue(), std::move(aCall));
}

// Waits (real time, 30 s at most) until the server has seen aCount requests.
bool WaitRequests(rttest::CFakeConfServer& aServer, size_t aCount) {
    for (int i = 0; i < 30000 && aServer.RequestCount() < aCount; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return aServer.RequestCount() >= aCount;
}

// The joined conference with its voice session bound on the data port and its video session.
class CJoined {
public:
    static CJoined& Instance() {
        static CJoined s_joined;
        return s_joined;
    }

    bool IsReady() const { return m_voice && m_video; }
    CRtThread* Thread() const { return m_pThread; }
    ISessionClient* Voice() const { return m_voice; }
    ISessionClient* Video() const { return m_video; }
    rttest::CFakeConfServer& Server() { return m_server; }
    rttest::CFakeConfServer& DataPort() { return m_data; }

private:
    CJoined() : m_data(rttest::CFakeRlbServer::TYPE_KEEPALIVE_TCP) {
        CRtThreadManager::Instance()->CreateUserTaskThread(m_pThread);
        m_controller.Then(CServerAction::Reply({ConfPingAnswer(0, {m_server.Address()}, 42)}));
        m_server.On(101, CServerAction::Reply({JoinAnswer(0, {{"127.0.0.1", m_data.Port(), NET_PROTOCOL_TCP}})}));
        m_server.On(106, CServerAction::Reply({EnrollAnswer(0)}));
        m_server.On(201, CServerAction::Reply({Enrolled(RT_SESS_TYPE_VOIP_PC, kVoiceId)}));
        m_server.On(201, CServerAction::Reply({Enrolled(RT_SESS_TYPE_VIDEO, kVideoId)}));
        CWireBytes bound;
        Header(bound, 204, kNodeId, kSrcServerId).Str("").I32(0);
        m_data.On(203, CServerAction::Reply({bound}));
        RunOn(m_pThread, [&] {
            IConference::CreateInstance("1001", CCmUserID(kSiteId, kUserId), 0, &m_sink, m_conference);
            CRtString controller(m_controller.Text());
            m_conference->JoinConference(Detail(), Self(), 1, &controller, 0, 0, 0, CJoinInfo());
        });
        for (int i = 0; i < 1000 && Status() != CONF_STATUS_ENROLL_SUCCESS; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One after the other: the server answers the enrolments in the order they reach it, and the
        // voice session's waits for the data connection's bind.
        ISessionClient* voice = Open(RT_SESS_TYPE_VOIP_PC, kVoiceId);
        if (!voice || !WaitEnrolled(voice)) return;
        ISessionClient* video = Open(RT_SESS_TYPE_VIDEO, kVideoId);
        if (!video || !WaitEnrolled(video)) return;
        int off = 0;
        RunOn(m_pThread, [&] { video->SetOption(CConfVideoSession::SESSION_OPTION_VIDEO_DROP, &off); });
        m_voice = voice;
        m_video = video;
    }

    int Status() {
        int status = -1;
        RunOn(m_pThread, [&] { status = m_conference ? static_cast<CConference*>(m_conference)->GetStatus() : -1; });
        return status;
    }
    bool WaitEnrolled(ISessionClient* aSession) {
        for (int i = 0; i < 1000 && StatusOf(aSession) != SESSION_STATUS_ENROLLED; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return StatusOf(aSession) == SESSION_STATUS_ENROLLED;
    }
    int StatusOf(ISessionClient* aSession) {
        int status = -1;
        RunOn(m_pThread, [&] { status = static_cast<CConfSession*>(aSession)->GetStatus(); });
        return status;
    }

    // The server announces the session; it is opened and enrolled in turn.
    ISessionClient* Open(unsigned aType, unsigned short aId) {
        ISessionClient* session = nullptr;
        std::string const notice = Notice(aType, aId);
        RunOn(m_pThread, [&] {
            CConference* pConference = static_cast<CConference*>(m_conference);
            CRtMessageBlock block(static_cast<unsigned>(notice.size()), notice.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                                  static_cast<unsigned>(notice.size()));
            pConference->OnReceiveData(block);
            session = pConference->GetSession(CSessionKey(static_cast<unsigned short>(aType), aId), 0);
            if (!session) return;
            session->OpenWith(&m_component);
            session->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), 0);
        });
        return session;
    }

    CRtThread* m_pThread = nullptr;
    rttest::CFakeController m_controller;
    rttest::CFakeConfServer m_server;
    rttest::CFakeConfServer m_data;
    rttest::CQuietConferenceSink m_sink;
    rttest::CQuietComponent m_component;
    IConference* m_conference = nullptr;
    ISessionClient* m_voice = nullptr;
    ISessionClient* m_video = nullptr;
};

// The bare provider connection, holding what its transport refused until OnSend.
class CBareClient : public IConnProviderSink, public IConnectionSink {
public:
    bool m_ready = false;
    CRtAutoPtr<IConnection> m_connection;

    void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const*) override {
        if (aResult == 0 && aConnection) {
            m_connection = aConnection;
            m_connection->Initialize(this);
        }
        m_ready = true;
    }
    void OnReceiveData(CRtMessageBlock&, IConnection*) override {}
    void OnDisconnect(int, IConnection*) override {}
    void OnSend(IConnection*) override { Pump(); }

    // Conference's thread.
    void Send(std::string const& aBytes) {
        m_pending.push_back(aBytes);
        Pump();
    }
    bool Idle() const { return m_pending.empty(); }

private:
    void Pump() {
        while (!m_pending.empty() && m_connection.Get()) {
            std::string const& bytes = m_pending.front();
            CRtMessageBlock block(static_cast<unsigned>(bytes.size()), bytes.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                                  static_cast<unsigned>(bytes.size()));
            if (m_connection->SendData(block, 1, RtRudpReliability(4), 0, -1) != 0) return;
            m_pending.pop_front();
        }
    }
    std::deque<std::string> m_pending;
};

std::map<std::string, double>& Rates() {
    static std::map<std::string, double> s_rates;
    return s_rates;
}

// Runs aSendAll per iteration and records the rate of aCount units at aServer under aName. aNudge,
// when given, is called while units are missing and says how many more it sent.
void Measure(benchmark::State& aState, char const* aName, rttest::CFakeConfServer& aServer, size_t aCount,
             std::function<void()> aSendAll, std::function<size_t()> aNudge = nullptr) {
    double seconds = 0;
    for (auto _ : aState) {
        size_t target = aServer.RequestCount() + aCount;
        auto const start = std::chrono::steady_clock::now();
        aSendAll();
        for (int i = 0; aNudge && i < 300000 && aServer.RequestCount() < target; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            target += aNudge();
        }
        if (!WaitRequests(aServer, target)) {
            aState.SkipWithError("packages missing");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double const units = static_cast<double>(aState.iterations() * aCount);
    aState.counters["per_s"] = seconds > 0 ? units / seconds : 0;
    Rates()[aName] = seconds > 0 ? units / seconds : 0;
}

std::string Package(unsigned short aSequence, unsigned aTimestamp, bool aMarker) {
    return rttest::VideoPayload(aSequence, aTimestamp, aMarker, kBody);
}

void BM_VideoSession(benchmark::State& aState) {
    CJoined& joined = CJoined::Instance();
    if (!joined.IsReady()) return aState.SkipWithError("no joined conference");
    static unsigned short s_sequence = 0;
    static unsigned s_timestamp = 0;
    auto sendFrame = [&](size_t aPackages) {
        s_timestamp += 3000;
        // The buffer starts with a key frame.
        unsigned const flag = s_timestamp == 3000 ? 7 : 10;
        RunOn(joined.Thread(), [&] {
            for (size_t k = 0; k < aPackages; ++k) {
                std::string payload = Package(++s_sequence, s_timestamp, k + 1 == aPackages);
                joined.Video()->SendData(COrvoSID(kPeer), DATA_PRIORITY_LOW, flag, static_cast<unsigned>(payload.size()),
                                         reinterpret_cast<unsigned char*>(&payload[0]));
            }
        });
    };
    // Packages refused at the end wait in the buffer for a next frame's call: while any wait, a
    // one-package frame follows every 100 us, as from an encoder that always has a frame ready (they
    // are waited for, not counted).
    Measure(
        aState, "video_session", joined.Server(), kFrames * kPackagesPerFrame,
        [&] {
            for (size_t frame = 0; frame < kFrames; ++frame) sendFrame(kPackagesPerFrame);
        },
        [&] {
            bool waiting = false;
            RunOn(joined.Thread(), [&] {
                CVideoBuffer* buffer = static_cast<CConfVideoSession*>(joined.Video())->GetBuffers().GetBuffer(COrvoSID(kPeer));
                waiting = buffer && buffer->Get();
            });
            if (!waiting) return size_t(0);
            sendFrame(1);
            return size_t(1);
        });
}

void BM_BareCommand(benchmark::State& aState) {
    CJoined& joined = CJoined::Instance();
    if (!joined.IsReady()) return aState.SkipWithError("no joined conference");
    CBareClient client;
    RunOn(joined.Thread(), [&] {
        TransportAddress address = joined.Server().Address();
        CRtTimeValue timeout(7, 0);
        IConnProvider::Instance()->Connect(&client, 1, &address, 2, &timeout, 1);
    });
    for (int i = 0; i < 1000 && !client.m_ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool ready = false;
    RunOn(joined.Thread(), [&] { ready = client.m_connection.Get() != nullptr; });
    if (!ready) return aState.SkipWithError("no bare connection");
    WaitRequests(joined.Server(), joined.Server().RequestCount());
    unsigned short sequence = 0;
    unsigned timestamp = 0;
    Measure(aState, "bare_command", joined.Server(), kFrames * kPackagesPerFrame, [&] {
        for (size_t frame = 0; frame < kFrames; ++frame) {
            timestamp += 3000;
            RunOn(joined.Thread(), [&] {
                for (size_t k = 0; k < kPackagesPerFrame; ++k)
                    client.Send(rttest::AppDataHeader(10, kPeer, kNodeId | kVideoId) +
                                Package(++sequence, timestamp, k + 1 == kPackagesPerFrame));
            });
        }
    });
    RunOn(joined.Thread(), [&] {
        client.m_connection->Disconnect(0);
        client.m_connection = nullptr;
    });
}

void SendVoice(ISessionClient* aVoice) {
    std::string packet(100, 'a');
    aVoice->SendData(COrvoSID(kPeer), DATA_PRIORITY_NORMAL, 3, static_cast<unsigned>(packet.size()),
                     reinterpret_cast<unsigned char*>(&packet[0]));
}

void BM_Voice(benchmark::State& aState, char const* aName, bool aOnNetwork) {
    CJoined& joined = CJoined::Instance();
    if (!joined.IsReady()) return aState.SkipWithError("no joined conference");
    Measure(aState, aName, joined.DataPort(), kVoicePackets, [&] {
        if (aOnNetwork)
            rtbench::RunOnNetwork([&] {
                for (size_t i = 0; i < kVoicePackets; ++i) SendVoice(joined.Voice());
            });
        else
            for (size_t i = 0; i < kVoicePackets; ++i) SendVoice(joined.Voice());
    });
}

BENCHMARK(BM_BareCommand)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_VideoSession)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_Voice, OnNetworkThread, "voice_network_thread", true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Voice, OtherThread, "voice_other_thread", false)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto ratio = [](char const* aName, char const* aOver) {
        double const base = Rates()[aOver];
        if (base > 0) std::printf("ratio %s / %s: %.2f\n", aName, aOver, Rates()[aName] / base);
    };
    ratio("video_session", "bare_command");
    ratio("voice_other_thread", "voice_network_thread");
    benchmark::Shutdown();
    // The joined conference and the fakes live until exit, with the threads they run on.
    std::fflush(stdout);
    std::_Exit(0);
}
