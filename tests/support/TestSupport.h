// Test support shared by every layer: temporary directories, file reading, a fake clock.
#pragma once

#include <string>
#include <vector>

#include "RtTimeValue.h"

namespace rttest {

// A fresh directory under /tmp, removed with its contents on destruction.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    std::string const& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadFile(std::string const& aPath);
void WriteFile(std::string const& aPath, std::string const& aContent);
// Names of the entries of a directory, sorted.
std::vector<std::string> ListDir(std::string const& aPath);

// Replaces the clock of CRtTimeValue::GetTimeOfDay while it lives; time moves only when told.
class CFakeClock {
public:
    explicit CFakeClock(CRtTimeValue aStart = CRtTimeValue(1700000000, 0));
    ~CFakeClock();
    void Set(CRtTimeValue const& aNow);
    void Advance(CRtTimeValue const& aStep);
    CRtTimeValue Now() const;
};

}  // namespace rttest
