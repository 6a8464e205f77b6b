/*
 * Tells new packet numbers from duplicates. Accept first lets Mark record the number, then
 * ExpireFront moves the base past slots that have arrived or run out of time. Numbers given up on
 * the way go into m_Expired and m_ExpiredOrder, which must hold the same numbers, one for lookup
 * and one for age.
 */
#include "RtRudpReceiveWindow.h"

#include <algorithm>

bool CRtRudpReceiveWindow::Accept(uint16_t aNumber, uint64_t aNow, unsigned& aDropped) {
    bool fresh = Mark(aNumber, aNow);
    ExpireFront(aNow, aDropped);
    return fresh;
}

bool CRtRudpReceiveWindow::Mark(uint16_t aNumber, uint64_t aNow) {
    // The signed 16-bit difference survives wraparound: with base 65535, number 1 gives 2 and lies
    // ahead, while number 65534 gives -1 and lies behind.
    int16_t const k = static_cast<int16_t>(static_cast<uint16_t>(aNumber - m_wBase));
    if (k < 0) {
        // Behind the base: a duplicate, unless its slot was given up before it came.
        if (m_Expired.erase(aNumber) == 0) return false;
        m_ExpiredOrder.erase(std::find(m_ExpiredOrder.begin(), m_ExpiredOrder.end(), aNumber));
        return true;
    }
    if (m_Expired.erase(aNumber)) {
        // The number came round again: the old remembrance no longer applies.
        m_ExpiredOrder.erase(std::find(m_ExpiredOrder.begin(), m_ExpiredOrder.end(), aNumber));
    }
    size_t const slot = static_cast<size_t>(k);
    if (slot == 0) {
        if (!m_Slots.empty()) m_Slots.pop_front();
        ++m_wBase;
        return true;
    }
    if (slot < m_Slots.size()) {
        if (m_Slots[slot] == 0) return false;
        m_Slots[slot] = 0;
        return true;
    }
    // The skipped numbers become missing, with one common deadline. With base 5 and no slots,
    // number 8 adds deadlines for 5, 6 and 7 and a 0 for itself.
    m_Slots.resize(slot, aNow + MISSING_TIMEOUT_US);
    m_Slots.push_back(0);
    return true;
}

void CRtRudpReceiveWindow::ExpireFront(uint64_t aNow, unsigned& aDropped) {
    // An arrived slot holds 0 and so passes this test at any later time, while a missing one stops
    // the loop until its deadline has passed.
    while (!m_Slots.empty() && m_Slots.front() < aNow) {
        if (m_Slots.front() != 0) {
            ++aDropped;
            Remember(m_wBase);
        }
        m_Slots.pop_front();
        ++m_wBase;
    }
}

void CRtRudpReceiveWindow::Remember(uint16_t aNumber) {
    // At the limit the oldest number is forgotten, and its packet would then count as a duplicate.
    if (m_ExpiredOrder.size() >= MAX_EXPIRED_REMEMBERED) {
        m_Expired.erase(m_ExpiredOrder.front());
        m_ExpiredOrder.pop_front();
    }
    if (m_Expired.insert(aNumber).second) m_ExpiredOrder.push_back(aNumber);
}

void CRtRudpReceiveWindow::Clear() {
    m_wBase = 0;
    m_Slots.clear();
    m_Expired.clear();
    m_ExpiredOrder.clear();
}
