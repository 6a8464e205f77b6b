// CLossyLink: an in-memory datagram link between two sides that loses, duplicates and reorders
// datagrams with a fixed seed, driven by the time the test passes in (microseconds).
#pragma once

#include <stdint.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace rttest {

struct CLinkFaults {
    double m_dLoss = 0;       // chance that a copy is lost
    double m_dDuplicate = 0;  // chance that a datagram travels twice
    double m_dReorder = 0;    // chance that a copy is held back behind later ones
    uint64_t m_DelayUs = 10000;
    uint64_t m_ReorderDelayUs = 60000;  // the most a held-back copy waits beyond the delay
    uint32_t m_dwSeed = 1;
};

struct CLinkDatagram {
    int m_nTo;  // the side it is delivered to
    std::string m_Data;
};

class CLossyLink {
public:
    explicit CLossyLink(CLinkFaults const& aFaults = CLinkFaults());

    // A datagram side aFrom (0 or 1) sent at aNow.
    void Send(int aFrom, std::string const& aData, uint64_t aNow);
    // The datagrams due by aNow, in arrival order, taken off the link.
    std::vector<CLinkDatagram> TakeDue(uint64_t aNow);
    bool IsEmpty() const { return m_InFlight.empty(); }
    // Arrival time of the next datagram in flight; UINT64_MAX when none.
    uint64_t NextDue() const;
    // From now on each copy is lost with this chance.
    void SetLoss(double aLoss) { m_Faults.m_dLoss = aLoss; }

    unsigned Sent() const { return m_nSent; }
    unsigned Lost() const { return m_nLost; }
    unsigned Duplicated() const { return m_nDuplicated; }
    unsigned Reordered() const { return m_nReordered; }

private:
    bool Chance(double aProbability);
    void Schedule(int aTo, std::string const& aData, uint64_t aNow);

    CLinkFaults m_Faults;
    std::mt19937 m_Random;
    std::multimap<uint64_t, CLinkDatagram> m_InFlight;
    unsigned m_nSent = 0;
    unsigned m_nLost = 0;
    unsigned m_nDuplicated = 0;
    unsigned m_nReordered = 0;
};

}  // namespace rttest
