/*
 * Collects formatted log lines in memory and writes them in batches, overwriting the previous end
 * marker so that the text stays followed by one. Write triggers the flush at the configured line
 * count and marks the file full once the size limit is reached; the caller then has to open
 * another. The manager creates and deletes the files and guards its list with a mutex. Write takes
 * no lock, so callers must serialize writes to one file and keep Close away from them.
 */
#include "RtLogFile.h"

#include <pthread.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "RtTimeValue.h"

namespace {

char const kEndLine[] = ">>>>> End of Log <<<<<\n";
// 23 bytes, without the terminating null. Signed, so that it can be negated for the backward seek.
const long kEndLineLength = sizeof(kEndLine) - 1;
char const kEndOfFileLine[] = "-----------------------------  END OF FILE  -----------------------------\n";
// Room for a recorder text (at most 1984 bytes), a module name and the time prefix; longer lines are cut.
const size_t kMaxLineBytes = 4096;
const useconds_t kCloseDelayUsec = 200000;
const size_t kPidLineBytes = 32;

// A plain bool has no destructor, so Instance can still read it after the manager is gone.
bool g_bMgrDestroyed = false;

}  // namespace

CRtLogFile::CRtLogFile(char const* aPath, FILE* aFile, unsigned long aSizeLimit)
    : m_pNext(nullptr),
      m_bFull(false),
      m_bRefreshed(false),
      m_strPath(aPath),
      m_pFile(aFile),
      m_nFileSize(0),
      m_nSizeLimit(aSizeLimit),
      m_nBufferLines(1),
      m_nBufferedLines(0) {
    // One buffered line never allocates once the file is open, so the cost of a log line does not
    // depend on the lines before it.
    m_Buffer.reserve(kPidLineBytes + kMaxLineBytes + sizeof(kEndLine));
}

CRtLogFile::~CRtLogFile() {
    if (!m_Buffer.empty()) Flush();
    fclose(m_pFile);
}

void CRtLogFile::Refresh(unsigned long aSizeLimit, int aBufferLines) {
    m_nSizeLimit = aSizeLimit;
    m_nBufferLines = aBufferLines;
    char pidLine[kPidLineBytes];
    snprintf(pidLine, sizeof(pidLine), "$PID: %d\n", static_cast<int>(getpid()));
    // Goes in front of lines already buffered and waits for the next Flush. RefreshSettings skips
    // refreshed files, so it is added once.
    m_Buffer.insert(0, pidLine);
    m_bRefreshed = true;
}

void CRtLogFile::Write(char const* aLevelName, char const* aModuleName, char const* aText) {
    CRtTimeValue now = CRtTimeValue::GetTimeOfDay();
    time_t seconds = now.GetSec();
    tm local;
    localtime_r(&seconds, &local);
    int msec = static_cast<int>(now.GetUsec() / 1000);
    unsigned long thread = (unsigned long)pthread_self();

    char line[kMaxLineBytes];
    int len;
    if (aModuleName) {
        len = snprintf(line, sizeof(line), "$%04d%02d%02d %02d:%02d:%02d.%03d %lu %s: [%s] %s\n",
                       local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec, msec, thread, aLevelName, aModuleName, aText);
    } else {
        len = snprintf(line, sizeof(line), "$%04d%02d%02d %02d:%02d:%02d.%03d %lu %s: %s\n",
                       local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec, msec, thread, aLevelName, aText);
    }
    if (len < 0) return;
    // snprintf returns the length it needed, not what it stored. From 4096 on, 4095 characters are
    // stored and the last of them becomes the newline that was cut off.
    if (static_cast<size_t>(len) >= sizeof(line)) {
        len = sizeof(line) - 1;
        line[len - 1] = '\n';
    }
    m_Buffer.append(line, len);
    // Lines held back here reach the file with a later Write or in the destructor. A limit of 1 or
    // less writes each line at once.
    if (++m_nBufferedLines < m_nBufferLines) return;
    Flush();
    if (m_nFileSize >= m_nSizeLimit) MarkEndOfFile();
}

// Writes the buffer over the previous end line and closes it with a new one.
void CRtLogFile::Flush() {
    m_Buffer += kEndLine;
    // m_nFileSize leaves out the end marker. After 100 bytes of text the file holds 123; flushing
    // 50 more seeks back to offset 100, writes 73 and counts 150.
    if (m_nFileSize > 0) fseek(m_pFile, -kEndLineLength, SEEK_CUR);
    size_t written = fwrite(m_Buffer.data(), 1, m_Buffer.size(), m_pFile);
    if (written > static_cast<size_t>(kEndLineLength)) m_nFileSize += written - kEndLineLength;
    fflush(m_pFile);
    m_Buffer.clear();
    m_nBufferedLines = 0;
}

void CRtLogFile::MarkEndOfFile() {
    // Flush ran just before, so the buffer is empty and the destructor will not write over the
    // final line.
    m_bFull = true;
    fseek(m_pFile, -kEndLineLength, SEEK_CUR);
    fputs(kEndOfFileLine, m_pFile);
    fflush(m_pFile);
}

CRtLogFileMgr* CRtLogFileMgr::Instance() {
    static CRtLogFileMgr s_mgr;
    return g_bMgrDestroyed ? nullptr : &s_mgr;
}

CRtLogFileMgr::CRtLogFileMgr() : m_pHead(nullptr), m_nCount(0) {}

// Threads still logging at exit get a moment to finish their lines.
CRtLogFileMgr::~CRtLogFileMgr() {
    usleep(kCloseDelayUsec);
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(m_Mutex);
    while (m_pHead) Close(m_pHead);
    g_bMgrDestroyed = true;
}

CRtLogFile* CRtLogFileMgr::Open(char const* aPath, unsigned long aSizeLimit) {
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(m_Mutex);
    for (CRtLogFile* file = m_pHead; file; file = file->m_pNext) {
        // Shared without a count: one Close deletes it for everyone who opened this path. The new
        // size limit is ignored.
        if (file->m_strPath == aPath) return file;
    }
    FILE* stream = fopen(aPath, "w+");
    if (!stream) return nullptr;
    CRtLogFile* file = new CRtLogFile(aPath, stream, aSizeLimit);
    file->m_pNext = m_pHead;
    m_pHead = file;
    ++m_nCount;
    return file;
}

void CRtLogFileMgr::Close(CRtLogFile* aFile) {
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(m_Mutex);
    // link addresses the pointer that leads to the current file, so removing the head needs no
    // special case. A file not in the list is left alone.
    for (CRtLogFile** link = &m_pHead; *link; link = &(*link)->m_pNext) {
        if (*link != aFile) continue;
        *link = aFile->m_pNext;
        --m_nCount;
        delete aFile;
        return;
    }
}

void CRtLogFileMgr::RefreshSettings(unsigned long aSizeLimit, int aBufferLines) {
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(m_Mutex);
    for (CRtLogFile* file = m_pHead; file; file = file->m_pNext) {
        if (!file->m_bRefreshed) file->Refresh(aSizeLimit, aBufferLines);
    }
}
