// CAtnPointArray and CAtnByteArray: the owned point and byte arrays of the annotation objects.
#pragma once

#include <vector>

#include "AtnTypes.h"

namespace qxnconf {

class CAtnPointArray {
public:
    // Amortised growth: a free-hand stroke is built one point at a time.
    void Add(__tagPoint const& aPoint) { m_points.push_back(aPoint); }
    // A fresh copy; aPoints may point into this array.
    void Set(__tagPoint const* aPoints, int aCount) {
        std::vector<__tagPoint> copy;
        if (aPoints && aCount > 0) copy.assign(aPoints, aPoints + aCount);
        m_points.swap(copy);
    }
    int Count() const { return static_cast<int>(m_points.size()); }
    __tagPoint const* Data() const { return m_points.empty() ? nullptr : m_points.data(); }

private:
    std::vector<__tagPoint> m_points;
};

// aSize payload bytes followed by a number of zero bytes that close UTF-16 texts.
class CAtnByteArray {
public:
    explicit CAtnByteArray(int aZeroTail) : m_zeroTail(aZeroTail) {}

    // A fresh copy; nothing (no bytes or a size not above 0) empties the array.
    void Set(unsigned char const* aBytes, int aSize) {
        std::vector<unsigned char> copy;
        if (aBytes && aSize > 0) {
            copy.assign(aBytes, aBytes + aSize);
            copy.resize(copy.size() + m_zeroTail, 0);
        }
        m_bytes.swap(copy);
    }
    unsigned char const* Data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    // Payload bytes, without the zero tail.
    int Size() const { return m_bytes.empty() ? 0 : static_cast<int>(m_bytes.size()) - m_zeroTail; }

private:
    int m_zeroTail;
    std::vector<unsigned char> m_bytes;
};

}  // namespace qxnconf
