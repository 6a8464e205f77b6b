// CFakeVoe: a voice engine for the audio component's tests, made by its Factory in place of the
// engine library's: it records every call, answers with scripted results (1 otherwise), keeps
// what the play channels were given, and fires the sink's callbacks from a thread of its own.
// Like the real engine it is one object for the whole process and SetVoeSink waits for a callback
// in progress. Header only: the test support library does not see the engine header.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IQvVoeExWrapper.h"

namespace rttest {

class CFakeVoe : public IQvVoeExWrapper {
public:
    static CFakeVoe& Instance() {
        // Never destroyed: the component keeps the engine for the life of the process.
        static CFakeVoe* const s_voe = new CFakeVoe;
        return *s_voe;
    }
    // The engine factory: records "CreateQvVoeExWrapper"; a scripted 0 fails it.
    static int Factory(IQvVoeExWrapper** aOut) {
        CFakeVoe& voe = Instance();
        if (!voe.Done("CreateQvVoeExWrapper")) return 0;
        *aOut = &voe;
        return 1;
    }

    // The next calls of aName answer aResults in turn, then 1 again.
    void Script(std::string const& aName, std::vector<int> const& aResults) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_script[aName].assign(aResults.begin(), aResults.end());
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.clear();
        m_played.clear();
    }
    // (channel id, bytes) of every InputPlayData.
    std::vector<std::pair<int, std::string>> Played() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_played;
    }
    IQvVoeExWrapperSink* Sink() {
        std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
        return m_pSink;
    }

    // From the fake's thread, every aIntervalMs until StopFiring: OnSendPacket(aPacket, aEnergy),
    // then OnRecordData with the same bytes.
    void StartFiring(std::string const& aPacket, short aEnergy, int aIntervalMs = 1) {
        StopFiring();
        m_firing = true;
        m_thread = std::thread([this, aPacket, aEnergy, aIntervalMs] {
            std::string bytes = aPacket;
            while (m_firing) {
                Fire(bytes, aEnergy);
                std::this_thread::sleep_for(std::chrono::milliseconds(aIntervalMs));
            }
        });
    }
    void StopFiring() {
        m_firing = false;
        if (m_thread.joinable()) m_thread.join();
    }
    size_t Fired() const { return m_fired; }
    // One OnSendPacket from the fake's thread, waited for.
    void FireOnce(std::string const& aPacket, short aEnergy) {
        std::thread([this, aPacket, aEnergy] { Fire(aPacket, aEnergy, false); }).join();
    }

    int Reserved1() override { return Done("Reserved1"); }
    int Reserved2() override { return Done("Reserved2"); }
    int InitVoiceEngine(char const* aWorkFolder, int aFlag, JavaVM*, jobject) override {
        return Done("InitVoiceEngine(" + std::string(aWorkFolder ? aWorkFolder : "null") + "," +
                    std::to_string(aFlag) + ")");
    }
    int UnInitVoiceEngine() override { return Done("UnInitVoiceEngine"); }
    int SetVoeSink(IQvVoeExWrapperSink* aSink) override {
        {
            std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
            m_pSink = aSink;
        }
        return Done(aSink ? "SetVoeSink(set)" : "SetVoeSink(null)");
    }
    int Reserved3() override { return Done("Reserved3"); }
    int StartRecord(int aCodec) override { return Done("StartRecord(" + std::to_string(aCodec) + ")"); }
    int Reserved4() override { return Done("Reserved4"); }
    int StopRecord(int aFlag) override { return Done("StopRecord(" + std::to_string(aFlag) + ")"); }
    int SetProcessStatus(int aKind, int aOn) override {
        return Done("SetProcessStatus(" + std::to_string(aKind) + "," + std::to_string(aOn) + ")");
    }
    int SetAecmMode(int aMode) override { return Done("SetAecmMode(" + std::to_string(aMode) + ")"); }
    int CreatePlayChannel(int* aChannelId) override {
        int result = Done("CreatePlayChannel");
        if (result && aChannelId) *aChannelId = m_nextChannel++;
        return result;
    }
    int InputPlayData(int aChannelId, unsigned char* aPacket, int aLength) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back("InputPlayData(" + std::to_string(aChannelId) + ")");
        m_played.emplace_back(aChannelId, std::string(reinterpret_cast<char*>(aPacket), aLength));
        return 1;
    }
    int StartPlay(int aChannelId) override { return Done("StartPlay(" + std::to_string(aChannelId) + ")"); }
    int StopPlayChannel(int aChannelId) override {
        return Done("StopPlayChannel(" + std::to_string(aChannelId) + ")");
    }
    int DestroyPlayChannel(int* aChannelId) override {
        return Done("DestroyPlayChannel(" + std::to_string(aChannelId ? *aChannelId : -1) + ")");
    }

private:
    CFakeVoe() = default;

    // Records the call; its scripted result keys on the name without arguments.
    int Done(std::string const& aCall) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(aCall);
        std::deque<int>& results = m_script[aCall.substr(0, aCall.find('('))];
        if (results.empty()) return 1;
        int result = results.front();
        results.pop_front();
        return result;
    }

    void Fire(std::string aBytes, short aEnergy, bool aRecord = true) {
        std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
        if (!m_pSink) return;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&aBytes[0]);
        m_pSink->OnSendPacket(bytes, static_cast<int>(aBytes.size()), aEnergy);
        if (aRecord) m_pSink->OnRecordData(bytes, static_cast<int>(aBytes.size()));
        ++m_fired;
    }

    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<std::pair<int, std::string>> m_played;
    std::map<std::string, std::deque<int>> m_script;
    std::atomic<int> m_nextChannel{0};
    std::recursive_mutex m_sinkLock;
    IQvVoeExWrapperSink* m_pSink = nullptr;
    std::atomic<bool> m_firing{false};
    std::atomic<size_t> m_fired{0};
    std::thread m_thread;
};

}  // namespace rttest
