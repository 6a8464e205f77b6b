// CTimeZone: sets TZ for the local-time functions while it lives.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <string>

namespace rttest {

// Keeps whether TZ was set apart from its value, so that an unset TZ is restored as unset, not as
// empty. TZ is process-wide, so nested objects must end in reverse order.
class CTimeZone {
public:
    explicit CTimeZone(char const* aZone) {
        char const* old = getenv("TZ");
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv("TZ", aZone, 1);
        tzset();
    }
    ~CTimeZone() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    CTimeZone(CTimeZone const&) = delete;
    CTimeZone& operator=(CTimeZone const&) = delete;

private:
    bool m_had;
    std::string m_old;
};

}  // namespace rttest
