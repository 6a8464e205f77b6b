// CRtRudpReceiveWindow: which reliable packet numbers from the receive base on have arrived, with
// a deadline for each missing one, so that duplicates are told from new packets.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <set>

class CRtRudpReceiveWindow {
public:
    enum {
        // A missing number is given up this long after a later one arrived.
        MISSING_TIMEOUT_US = 10 * 1000 * 1000,
        // Given-up numbers remembered, so that their packets are still taken once when they come.
        MAX_EXPIRED_REMEMBERED = 1024,
    };

    // True when aNumber is new (the packet is to be used), false for a duplicate. Then every slot
    // whose deadline lies before aNow leaves the front; aDropped counts the missing ones given up.
    bool Accept(uint16_t aNumber, uint64_t aNow, unsigned& aDropped);
    void Clear();

    uint16_t GetBase() const { return m_wBase; }
    size_t GetSize() const { return m_Slots.size(); }

private:
    bool Mark(uint16_t aNumber, uint64_t aNow);
    void ExpireFront(uint64_t aNow, unsigned& aDropped);
    void Remember(uint16_t aNumber);

    uint16_t m_wBase = 0;
    std::deque<uint64_t> m_Slots;  // per number from the base: 0 arrived, else its deadline
    std::set<uint16_t> m_Expired;
    std::deque<uint16_t> m_ExpiredOrder;
};
