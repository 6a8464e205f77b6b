/*
 * Send draws duplication once per datagram and hands each copy to Schedule, which draws loss and
 * delay separately, so one copy can be lost while its twin arrives. Copies then wait in a multimap
 * ordered by arrival time until TakeDue removes them. All draws share one seeded generator, so the
 * same calls in the same order repeat the same faults.
 */
#include "LossyLink.h"

namespace rttest {

CLossyLink::CLossyLink(CLinkFaults const& aFaults) : m_Faults(aFaults), m_Random(aFaults.m_dwSeed) {}

bool CLossyLink::Chance(double aProbability) {
    // A zero chance draws no number, so it leaves the random sequence where it was.
    return aProbability > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(m_Random) < aProbability;
}

void CLossyLink::Send(int aFrom, std::string const& aData, uint64_t aNow) {
    ++m_nSent;
    int const to = aFrom == 0 ? 1 : 0;
    bool const twice = Chance(m_Faults.m_dDuplicate);
    if (twice) ++m_nDuplicated;
    for (int copy = 0; copy < (twice ? 2 : 1); ++copy) Schedule(to, aData, aNow);
}

void CLossyLink::Schedule(int aTo, std::string const& aData, uint64_t aNow) {
    if (Chance(m_Faults.m_dLoss)) {
        ++m_nLost;
        return;
    }
    uint64_t arrival = aNow + m_Faults.m_DelayUs;
    if (Chance(m_Faults.m_dReorder) && m_Faults.m_ReorderDelayUs) {
        ++m_nReordered;
        // A ReorderDelayUs of 60000 adds 1 to 60000; the zero test above keeps the subtraction
        // from wrapping.
        arrival += 1 + std::uniform_int_distribution<uint64_t>(0, m_Faults.m_ReorderDelayUs - 1)(m_Random);
    }
    m_InFlight.emplace(arrival, CLinkDatagram{aTo, aData});
}

std::vector<CLinkDatagram> CLossyLink::TakeDue(uint64_t aNow) {
    std::vector<CLinkDatagram> due;
    auto end = m_InFlight.upper_bound(aNow);
    for (auto it = m_InFlight.begin(); it != end; ++it) due.push_back(it->second);
    m_InFlight.erase(m_InFlight.begin(), end);
    return due;
}

uint64_t CLossyLink::NextDue() const {
    return m_InFlight.empty() ? UINT64_MAX : m_InFlight.begin()->first;
}

}  // namespace rttest
