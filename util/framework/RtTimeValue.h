// CRtTimeValue: a signed seconds/microseconds pair in normal form, and the process clock readers.
#pragma once

#include <stdint.h>
#include <sys/time.h>

class CRtTimeValue {
public:
    static constexpr long kUsecPerSec = 1000000;

    constexpr CRtTimeValue() : m_lSec(0), m_lUsec(0) {}
    constexpr CRtTimeValue(long aSec, long aUsec = 0) : m_lSec(aSec), m_lUsec(aUsec) { Normalize(); }
    explicit CRtTimeValue(timeval const& aTv) : m_lSec(aTv.tv_sec), m_lUsec(aTv.tv_usec) { Normalize(); }

    void Set(long aSec, long aUsec) {
        m_lSec = aSec;
        m_lUsec = aUsec;
        Normalize();
    }
    long GetSec() const { return m_lSec; }
    long GetUsec() const { return m_lUsec; }
    // Whole milliseconds, as 64 bits so that s_tvMax does not overflow.
    long long GetTotalInMsec() const { return static_cast<long long>(m_lSec) * 1000 + m_lUsec / 1000; }
    long long GetTotalInUsec() const { return static_cast<long long>(m_lSec) * 1000000 + m_lUsec; }

    // Carries microseconds into seconds and gives both parts the same sign.
    constexpr void Normalize() {
        if (m_lUsec >= kUsecPerSec || m_lUsec <= -kUsecPerSec) {
            m_lSec += m_lUsec / kUsecPerSec;
            m_lUsec %= kUsecPerSec;
        }
        if (m_lSec > 0 && m_lUsec < 0) {
            --m_lSec;
            m_lUsec += kUsecPerSec;
        } else if (m_lSec < 0 && m_lUsec > 0) {
            ++m_lSec;
            m_lUsec -= kUsecPerSec;
        }
    }

    CRtTimeValue& operator+=(CRtTimeValue const& aOther);
    CRtTimeValue& operator-=(CRtTimeValue const& aOther);

    // The wall-clock time; a reading more than an hour ahead of the previous one is taken again.
    static CRtTimeValue GetTimeOfDay();

    // Test seam: where the clock is read; null restores gettimeofday.
    typedef void (*ClockSource)(timeval* aTv);
    static void SetClockSource(ClockSource aSource);

    static const CRtTimeValue s_tvZero;
    static const CRtTimeValue s_tvMax;

private:
    long m_lSec;
    long m_lUsec;
};

inline bool operator==(CRtTimeValue const& a, CRtTimeValue const& b) {
    return a.GetSec() == b.GetSec() && a.GetUsec() == b.GetUsec();
}
inline bool operator!=(CRtTimeValue const& a, CRtTimeValue const& b) {
    return !(a == b);
}
inline bool operator<(CRtTimeValue const& a, CRtTimeValue const& b) {
    return a.GetSec() < b.GetSec() || (a.GetSec() == b.GetSec() && a.GetUsec() < b.GetUsec());
}
inline bool operator>(CRtTimeValue const& a, CRtTimeValue const& b) {
    return b < a;
}
inline bool operator<=(CRtTimeValue const& a, CRtTimeValue const& b) {
    return !(b < a);
}
inline bool operator>=(CRtTimeValue const& a, CRtTimeValue const& b) {
    return !(a < b);
}
inline CRtTimeValue operator+(CRtTimeValue a, CRtTimeValue const& b) {
    return a += b;
}
inline CRtTimeValue operator-(CRtTimeValue a, CRtTimeValue const& b) {
    return a -= b;
}

inline const CRtTimeValue CRtTimeValue::s_tvZero{0, 0};
inline const CRtTimeValue CRtTimeValue::s_tvMax{0x7FFFFFFF, 999999};

// Milliseconds since the epoch, read with the same guard as CRtTimeValue::GetTimeOfDay.
uint64_t GetTickCountEx();
