/*
 * Keeps a sliding window of energy samples per sender and finds the sender with the greatest sum.
 * InputAudioData reads the energy from the packet, then under m_lock adds it to its sender, adds a
 * 0 to the others and chooses again. The zeros make silent senders fade, since their old samples
 * are dropped when a new one is added. TakeReport hands the result out at intervals. The private
 * methods run with m_lock already held and must not take it again, as std::mutex is not recursive.
 */
#include "ChannelEnergyInfo.h"

#include "RtTimeValue.h"
#include "VoicePacket.h"

namespace {

// Wraps after about 49.7 days, which unsigned differences survive: from 0xFFFFFF00 to 0x64 they
// give 356 ms.
unsigned NowMs() {
    CRtTimeValue now = CRtTimeValue::GetTimeOfDay();
    // Kept in 32 bits, as the report interval is compared unsigned.
    return static_cast<unsigned>(now.GetSec()) * 1000u + static_cast<unsigned>(now.GetUsec() / 1000);
}

// An age of 2999 ms still counts, one of 3000 ms is old.
bool IsOld(unsigned aSampleTime, unsigned aNowMs) { return aNowMs - aSampleTime > CChannelEnergyInfo::KEEP_MS; }

}  // namespace

void CChannelEnergyInfo::Initlize() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_senders.clear();
    m_loudest = 0;
}

void CChannelEnergyInfo::InputAudioData(unsigned char const* aPacket, unsigned aLength, unsigned aSenderId) {
    if (!aPacket || aLength <= MIN_PACKET_LENGTH) return;
    unsigned short energy = static_cast<unsigned short>(voicepacket::ReadLevel(aPacket).energy);
    std::lock_guard<std::mutex> guard(m_lock);
    PutChannleEnergyToMap(aSenderId, energy, NowMs());
    ChooseMaxEnergyChannel();
}

void CChannelEnergyInfo::PutChannleEnergyToMap(unsigned aSenderId, unsigned short aEnergy, unsigned aNowMs) {
    AddPacketEnergyInfo(aSenderId, aEnergy, aNowMs);
    for (CSender& sender : m_senders) {
        if (sender.id != aSenderId) AddSample(sender, 0, aNowMs);
    }
}

void CChannelEnergyInfo::AddSample(CSender& aSender, unsigned short aEnergy, unsigned aNowMs) {
    // The size is tested before the push, so a sender holds at most 151 samples and its sum stays
    // within 151 * 65535 = 9895785, far below the 32-bit limit.
    while (!aSender.samples.empty() &&
           (IsOld(aSender.samples.front().time, aNowMs) || aSender.samples.size() > MAX_SAMPLES)) {
        aSender.sum -= aSender.samples.front().energy;
        aSender.samples.pop_front();
    }
    aSender.samples.push_back(CSample{aEnergy, aNowMs});
    aSender.sum += aEnergy;
}

void CChannelEnergyInfo::AddPacketEnergyInfo(unsigned aSenderId, unsigned short aEnergy, unsigned aNowMs) {
    for (CSender& sender : m_senders) {
        if (sender.id == aSenderId) return AddSample(sender, aEnergy, aNowMs);
    }
    // When 256 senders all have recent energy, the new sender is left out; the others are still
    // aged by its packet.
    if (m_senders.size() >= MAX_SENDERS && !MakeRoom(aNowMs)) return;
    m_senders.push_back(CSender{aSenderId, aEnergy, {CSample{aEnergy, aNowMs}}});
}

bool CChannelEnergyInfo::MakeRoom(unsigned aNowMs) {
    for (auto it = m_senders.begin(); it != m_senders.end(); ++it) {
        bool energyLeft = false;
        for (CSample const& sample : it->samples) {
            // The samples are tested one by one because sum may still count old ones that no
            // AddSample has dropped yet.
            if (sample.energy && !IsOld(sample.time, aNowMs)) energyLeft = true;
        }
        if (!energyLeft) {
            m_senders.erase(it);
            return true;
        }
    }
    return false;
}

// The first of equal sums wins; with every sum 0 the previous loudest stays.
void CChannelEnergyInfo::ChooseMaxEnergyChannel() {
    unsigned greatest = 0;
    for (CSender const& sender : m_senders) {
        if (sender.sum > greatest) {
            greatest = sender.sum;
            m_loudest = sender.id;
        }
    }
}

unsigned CChannelEnergyInfo::GetMaxVoiceChannel() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loudest;
}

bool CChannelEnergyInfo::TakeReport(unsigned& aNodeId) {
    unsigned now = NowMs();
    std::lock_guard<std::mutex> guard(m_lock);
    if (now - m_lastReport <= REPORT_INTERVAL_MS) return false;
    m_lastReport = now;
    // Clears the low byte: 0x12345678 is reported as 0x12345600.
    aNodeId = m_loudest & ~0xFFu;
    return true;
}

void CChannelEnergyInfo::DeleteChannelFromMap(unsigned aSenderId) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_senders.remove_if([aSenderId](CSender const& aSender) { return aSender.id == aSenderId; });
}

size_t CChannelEnergyInfo::GetSenderCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_senders.size();
}
