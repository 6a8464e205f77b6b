#include "VoeCallLog.h"

namespace {
// Lines kept while no folder is known; the first calls of an object are few.
const size_t MAX_PENDING_LINES = 1024;
}  // namespace

CVoeCallLog::~CVoeCallLog() {
    if (m_file) std::fclose(m_file);
}

void CVoeCallLog::SetFolder(std::string const& aFolder) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string path = aFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    FILE* file = std::fopen((path + "calls.log").c_str(), "a");
    if (!file) return;
    if (m_file) std::fclose(m_file);
    m_file = file;
    for (std::string const& line : m_pending) WriteLocked(line);
    m_pending.clear();
}

void CVoeCallLog::Write(std::string const& aLine) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file) return WriteLocked(aLine);
    if (m_pending.size() < MAX_PENDING_LINES) m_pending.push_back(aLine);
}

// Flushed at once: tests read the file while the engine runs.
void CVoeCallLog::WriteLocked(std::string const& aLine) {
    std::fputs(aLine.c_str(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}
