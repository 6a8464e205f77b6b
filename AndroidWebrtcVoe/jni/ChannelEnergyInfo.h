// CChannelEnergyInfo: the voice energy of each sender over the last 3 s, the loudest of them, and
// when the loudest was last reported. Shared by the engine's send thread and the main worker
// thread, so every operation takes its mutex.
#pragma once

#include <deque>
#include <list>
#include <mutex>

class CChannelEnergyInfo {
public:
    enum {
        // Sender ids come from the network: the list is bounded.
        MAX_SENDERS = 256,
        MAX_SAMPLES = 150,
        // A sample older than this is dropped.
        KEEP_MS = 2999,
        REPORT_INTERVAL_MS = 3000,
        // Packets of this length or shorter carry no level word.
        MIN_PACKET_LENGTH = 15,
    };

    CChannelEnergyInfo() = default;
    virtual ~CChannelEnergyInfo() = default;

    // Forgets every sender and the loudest.
    void Initlize();
    // Takes the energy of a voice packet for aSenderId, ages every other sender with a silent
    // sample and chooses the loudest.
    void InputAudioData(unsigned char const* aPacket, unsigned aLength, unsigned aSenderId);
    unsigned GetMaxVoiceChannel();
    // Once more than 3000 ms (taken unsigned) have passed since the last report: true, the report
    // time moved to now and the loudest sender's node id word in aNodeId.
    bool TakeReport(unsigned& aNodeId);
    void DeleteChannelFromMap(unsigned aSenderId);
    size_t GetSenderCount();

private:
    struct CSample {
        unsigned short energy;
        unsigned time;
    };
    struct CSender {
        unsigned id;
        unsigned sum;
        std::deque<CSample> samples;
    };

    void PutChannleEnergyToMap(unsigned aSenderId, unsigned short aEnergy, unsigned aNowMs);
    void AddPacketEnergyInfo(unsigned aSenderId, unsigned short aEnergy, unsigned aNowMs);
    // Drops samples older than 3 s or beyond the last 150, then appends the new one.
    void AddSample(CSender& aSender, unsigned short aEnergy, unsigned aNowMs);
    void ChooseMaxEnergyChannel();
    // Drops the first sender with no energy left in the last 3 s; false when every one has some.
    bool MakeRoom(unsigned aNowMs);

    std::mutex m_lock;
    unsigned m_loudest = 0;
    unsigned m_lastReport = 0;
    std::list<CSender> m_senders;
};
