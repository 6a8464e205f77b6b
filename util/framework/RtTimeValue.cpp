/*
 * Does the arithmetic on time values and reads the wall clock for the process. Both clock readers
 * go through ReadGuardedUsec, which shares the replaceable source and the last reading among all
 * threads. A clock set back is passed on as read, so results can decrease.
 */
#include "RtTimeValue.h"

#include <atomic>

namespace {

const long kUsecPerSec = CRtTimeValue::kUsecPerSec;
const long long kJumpLimitUsec = 3600LL * kUsecPerSec;

void ReadSystemClock(timeval* aTv) {
    ::gettimeofday(aTv, nullptr);
}

std::atomic<CRtTimeValue::ClockSource> g_clockSource{&ReadSystemClock};
// The previous reading in microseconds, shared by all threads (0: none yet).
std::atomic<long long> g_lastReadingUsec{0};

long long ReadGuardedUsec() {
    CRtTimeValue::ClockSource source = g_clockSource.load();
    timeval tv;
    source(&tv);
    long long now = static_cast<long long>(tv.tv_sec) * kUsecPerSec + tv.tv_usec;
    long long last = g_lastReadingUsec.load(std::memory_order_relaxed);
    // Only a jump ahead of more than 3600000000 microseconds is read again, and the second reading
    // is accepted whatever it says.
    if (last != 0 && now - last > kJumpLimitUsec) {
        source(&tv);
        now = static_cast<long long>(tv.tv_sec) * kUsecPerSec + tv.tv_usec;
    }
    g_lastReadingUsec.store(now, std::memory_order_relaxed);
    return now;
}

}  // namespace

CRtTimeValue& CRtTimeValue::operator+=(CRtTimeValue const& aOther) {
    m_lSec += aOther.m_lSec;
    m_lUsec += aOther.m_lUsec;
    Normalize();
    return *this;
}

CRtTimeValue& CRtTimeValue::operator-=(CRtTimeValue const& aOther) {
    m_lSec -= aOther.m_lSec;
    m_lUsec -= aOther.m_lUsec;
    // {2, 100000} minus {0, 300000} gives {2, -200000}, which becomes {1, 800000}.
    Normalize();
    return *this;
}

CRtTimeValue CRtTimeValue::GetTimeOfDay() {
    long long usec = ReadGuardedUsec();
    return CRtTimeValue(static_cast<long>(usec / kUsecPerSec), static_cast<long>(usec % kUsecPerSec));
}

void CRtTimeValue::SetClockSource(ClockSource aSource) {
    g_clockSource.store(aSource ? aSource : &ReadSystemClock);
    // Forgets the old source's reading, so the new source's first one is not taken for a jump.
    g_lastReadingUsec.store(0);
}

uint64_t GetTickCountEx() {
    long long usec = ReadGuardedUsec();
    // Fractions of a millisecond are cut off: 5001999 microseconds give 5 * 1000 + 1 = 5001.
    return static_cast<uint64_t>(usec / kUsecPerSec) * 1000 +
           static_cast<uint64_t>(usec % kUsecPerSec) / 1000;
}
