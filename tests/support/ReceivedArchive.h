// Document archives in tests: CReceivedArchive lends received bytes, copied into a buffer of exactly
// their size, to an archive, so that a read past them is caught; ArchiveBytes is what an archive holds.
// Header only: the test support library does not see the archive.
#pragma once

#include <string.h>

#include <memory>
#include <string>

#include "EMArchive.h"

namespace rttest {

class CReceivedArchive {
public:
    explicit CReceivedArchive(std::string const& aBytes)
        : m_pBuffer(new unsigned char[aBytes.size() ? aBytes.size() : 1]),
          m_Archive((memcpy(m_pBuffer.get(), aBytes.data(), aBytes.size()), m_pBuffer.get()),
                    static_cast<unsigned>(aBytes.size()), 0) {}
    CEMMemArchive& Get() { return m_Archive; }

private:
    std::unique_ptr<unsigned char[]> m_pBuffer;
    CEMMemArchive m_Archive;
};

inline std::string ArchiveBytes(CEMMemArchive& aArchive) {
    return std::string(reinterpret_cast<char const*>(aArchive.GetBuffer()), aArchive.GetArchiveSize());
}

}  // namespace rttest
