// Media offered at its real rate through the conference's data connection over reliable UDP, through a
// relay that loses 1% of the datagrams (tests/support CUdpRelay, 1 ms each way, fixed seed), to the
// fake conference server's reliable-UDP data port:
// - video at 1024 kbit/s: 1 KB session application-data messages (209), 125 a second, sent with a
//   media flag as the data wrapper sends frames over UDP (reliable ordered, channel 1); one the
//   connection refuses waits for the next tick, as a frame waits for the next frame's call;
// - voice: a 100-byte packet every 20 ms with flag 3, queued by the wrapper while it is blocked.
// Both are offered in 20 ms ticks on the network thread for kOfferSeconds, once with the send buffer
// the conference's port sets on its data connection and once with the reliable-UDP default of 8,192
// bytes, one after the other in the same run. Delivered ÷ offered bytes per second: the bytes the
// server holds kGraceMs after the last tick over the bytes offered; at exit both are printed side by side.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "ConfWire.h"
#include "FakeConfServer.h"
#include "MediaWire.h"
#include "QuietConfSinks.h"
#include "RtRudpEngine.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "UdpRelay.h"
#include "cmimconn.h"
#include "confconnection.h"
#include "conference.h"

namespace {

using namespace conftest;

constexpr int kTickMs = 20;
constexpr int kOfferSeconds = 5;
constexpr int kGraceMs = 300;
constexpr unsigned kVideoBytesPerSecond = 1024 * 1000 / 8;
constexpr unsigned kVideoMessageBytes = 1024;
constexpr unsigned kVideoMessagesPerSecond = kVideoBytesPerSecond / kVideoMessageBytes;
constexpr unsigned kVoicePacketBytes = 100;
constexpr unsigned short kVoiceType = 0xD12C;
constexpr unsigned short kVideoType = 209;
constexpr unsigned kOption_MaxSendBuffer = 132;

struct CFigures {
    double m_offered = 0;
    double m_delivered = 0;
    double m_videoRatio = 0;
    double m_voiceRatio = 0;
    unsigned m_buffer = 0;
};

std::map<std::string, CFigures>& Figures() {
    static std::map<std::string, CFigures> s_figures;
    return s_figures;
}

// A conference that never joins: the data connection's port needs one, and is its observer.
class CConferenceThread {
public:
    static CConferenceThread& Instance() {
        static CConferenceThread s_thread;
        return s_thread;
    }
    void Run(std::function<void()> aCall) { rtbench::RunOnQueue(m_pThread->GetEventQueue(), std::move(aCall)); }
    CConference& Conference() { return *static_cast<CConference*>(m_conference); }
    bool IsReady() const { return m_conference != nullptr; }

private:
    CConferenceThread() {
        CRtThreadManager::Instance()->CreateUserTaskThread(m_pThread);
        Run([&] { IConference::CreateInstance("1001", CCmUserID(kSiteId, kUserId), 0, &m_sink, m_conference); });
    }
    CRtThread* m_pThread = nullptr;
    rttest::CQuietConferenceSink m_sink;
    IConference* m_conference = nullptr;
};

// The provider's data connect, as the conference makes it.
class CDataConnect : public IConnProviderSink {
public:
    void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const*) override {
        if (aResult == 0) m_connection = aConnection;
        m_done = true;
    }
    bool Wait() {
        for (int i = 0; i < 1000 && !m_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_connection.Get() != nullptr;
    }
    CRtAutoPtr<IConnection> m_connection;
    std::atomic<bool> m_done{false};
};

// What the ticks offer; network thread only.
class COffer {
public:
    explicit COffer(CConfPort& aPort)
        : m_port(aPort),
          m_videoHeader(rttest::AppDataHeader(10)),
          m_voice(CWireBytes().U16(kVoiceType).Sid(kNodeId).Str(std::string(kVoicePacketBytes, 'a'))) {}

    void Tick(unsigned aTick) {
        Send(m_voice, CONF_DATA_FLAG_VOICE);
        m_offeredVoice += m_voice.size();
        unsigned const due = (aTick + 1) * kVideoMessagesPerSecond * kTickMs / 1000;
        for (; m_videoMade < due; ++m_videoMade) {
            std::string body(kVideoMessageBytes - m_videoHeader.size() - 13, 'v');
            m_video.push_back(m_videoHeader +
                              rttest::VideoPayload(static_cast<unsigned short>(m_videoMade), aTick * 3000, true, body));
            m_offeredVideo += kVideoMessageBytes;
        }
        while (!m_video.empty() && Send(m_video.front(), 10) == 0) m_video.pop_front();
    }

    size_t m_offeredVoice = 0;
    size_t m_offeredVideo = 0;
    size_t Waiting() const { return m_video.size(); }

private:
    int Send(std::string const& aBytes, unsigned aFlag) {
        CRtMessageBlock block(static_cast<unsigned>(aBytes.size()), aBytes.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                              static_cast<unsigned>(aBytes.size()));
        // Voice through the port, media frames straight on the data wrapper (the port routes them to
        // the command connection).
        if (aFlag == CONF_DATA_FLAG_VOICE) return m_port.SendData(block, DATA_PRIORITY_NORMAL, aFlag);
        return m_port.GetDataConnection()->SendData(block, DATA_PRIORITY_LOW, aFlag);
    }

    CConfPort& m_port;
    std::string const m_videoHeader;
    std::string const m_voice;
    std::deque<std::string> m_video;
    unsigned m_videoMade = 0;
};

rttest::CLinkFaults OnePercentLoss() {
    rttest::CLinkFaults faults;
    faults.m_dLoss = 0.01;
    faults.m_DelayUs = 1000;
    faults.m_dwSeed = 5;
    return faults;
}

// Argument 0: the send buffer the port sets; 1: the reliable-UDP default.
void BM_MediaOverRudp(benchmark::State& aState) {
    bool const asSet = aState.range(0) == 0;
    char const* const name = asSet ? "buffer_as_set" : "buffer_default";
    CConferenceThread& conf = CConferenceThread::Instance();
    if (!conf.IsReady()) return aState.SkipWithError("no conference");
    for (auto _ : aState) {
        rttest::CFakeConfServer server(rttest::CFakeRlbServer::TYPE_RELIABLE_UDP);
        rttest::CUdpRelay relay(server.Port(), OnePercentLoss());
        if (!server.IsListening() || !relay.IsOk()) return aState.SkipWithError("no data port");
        CDataConnect connect;
        conf.Run([&] {
            TransportAddress address;
            address.ip = "127.0.0.1";
            address.port = relay.Port();
            address.protocol = NET_PROTOCOL_RUDP;
            IConnProvider::Instance()->ConnectData(&connect, 1, &address, 2);
        });
        if (!connect.Wait()) return aState.SkipWithError("no data connection");
        CRtAutoPtr<CConfPort> port(new CConfPort(conf.Conference()));
        conf.Run([&] { port->SetConnection(connect.m_connection.Get(), 0); });
        unsigned buffer = CRtRudpEngine::DEFAULT_MAX_SEND_BUFFER;
        rtbench::RunOnNetwork([&] {
            if (!asSet) port->GetDataConnection()->SetOption(kOption_MaxSendBuffer, &buffer);
            port->GetDataConnection()->GetOption(kOption_MaxSendBuffer, &buffer);
        });

        COffer offer(*port);
        unsigned const ticks = kOfferSeconds * 1000 / kTickMs;
        auto const start = std::chrono::steady_clock::now();
        for (unsigned tick = 0; tick < ticks; ++tick) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(tick * kTickMs));
            rtbench::RunOnNetwork([&] { offer.Tick(tick); });
        }
        std::this_thread::sleep_until(start + std::chrono::milliseconds(ticks * kTickMs + kGraceMs));
        size_t voice = 0;
        size_t video = 0;
        for (std::string const& request : server.Requests()) {
            unsigned short const type = rttest::CFakeConfServer::TypeOf(request);
            if (type == kVoiceType) voice += request.size();
            if (type == kVideoType) video += request.size();
        }
        size_t waiting = 0;
        rtbench::RunOnNetwork([&] { waiting = offer.Waiting(); });
        conf.Run([&] { port->DestroyDataTransport(); });

        double const seconds = kOfferSeconds;
        CFigures& figures = Figures()[name];
        figures.m_offered = (offer.m_offeredVideo + offer.m_offeredVoice) / seconds;
        figures.m_delivered = (video + voice) / seconds;
        figures.m_videoRatio = static_cast<double>(video) / offer.m_offeredVideo;
        figures.m_voiceRatio = static_cast<double>(voice) / offer.m_offeredVoice;
        figures.m_buffer = buffer;
        aState.counters["send_buffer"] = buffer;
        aState.counters["offered_Bps"] = figures.m_offered;
        aState.counters["delivered_Bps"] = figures.m_delivered;
        aState.counters["ratio"] = figures.m_delivered / figures.m_offered;
        aState.counters["video_waiting"] = static_cast<double>(waiting);
        // Closed connections leave the flow control at its next tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

BENCHMARK(BM_MediaOverRudp)->Arg(0)->Arg(1)->ArgName("default")->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (auto const& entry : Figures()) {
        CFigures const& f = entry.second;
        std::printf("%s (%u bytes): offered %.0f B/s, delivered %.0f B/s, delivered / offered %.3f "
                    "(video %.3f, voice %.3f)\n",
                    entry.first.c_str(), f.m_buffer, f.m_offered, f.m_delivered, f.m_delivered / f.m_offered,
                    f.m_videoRatio, f.m_voiceRatio);
    }
    benchmark::Shutdown();
    // The conference and its thread live until exit.
    std::fflush(stdout);
    std::_Exit(0);
}
