/*
 * Writes trace lines to an info file and an error file, filtered by level and module and rolled
 * over on a new day or when full. TraceString is the entry: it drops lines raised from inside the
 * logger or out of range, takes the recursive mutex and hands over to WriteLine, which writes
 * first and then replaces files as needed. Settings are read once, in the constructor, and the
 * files belong to CRtLogFileMgr, the logger holding mere pointers. One logger at a time is
 * published through an atomic pointer. CRtLogRecorder separately formats values into a caller's
 * buffer, cutting what does not fit.
 */
#include "RtLog.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "RtConfig.h"
#include "RtDefines.h"
#include "RtLogFile.h"
#include "RtTimeValue.h"

namespace {

char const kSection[] = "LOG";
const unsigned kDefaultLevelMax = 8;
// Level tables hold limit + 1 entries, so 4 guarantees the five slots that the default names are
// copied into.
const unsigned kMinLevelMax = 4;
const unsigned kDefaultModuleMax = 16;
// Bounds a mistyped limit: the tables hold limit + 1 entries and each entry is one settings lookup.
const unsigned kLimitCap = 255;
// 50 * 1024 * 1024 bytes.
const unsigned long kDefaultFileSize = 52428800;
const int kMaxBufferLine = 100;
const int kFileIndexes = 10;
const size_t kMaxSettingValue = 128;
char const* const kDefaultLevelNames[] = {"ERROR", "WARN", "info", "stat", "func"};

// The logger this thread is constructing, destroying or writing with: lines raised meanwhile (a lock
// failing inside the logger) are dropped instead of re-entering it.
thread_local CRtLog* t_pBusyLog = nullptr;

class CBusyScope {
public:
    explicit CBusyScope(CRtLog* aLog) : m_pPrevious(t_pBusyLog) { t_pBusyLog = aLog; }
    // Puts back the earlier mark instead of null, so an inner scope does not end an outer one.
    ~CBusyScope() { t_pBusyLog = m_pPrevious; }
    CBusyScope(CBusyScope const&) = delete;
    CBusyScope& operator=(CBusyScope const&) = delete;

private:
    CRtLog* m_pPrevious;
};

tm LocalNow() {
    time_t seconds = CRtTimeValue::GetTimeOfDay().GetSec();
    tm local;
    // The plain localtime shares one static result between threads.
    localtime_r(&seconds, &local);
    return local;
}

std::string ReadProcessName() {
    std::string first(get_exec_name());
    // "/usr/bin/server -d" is cut to "/usr/bin/server" and then to "server". Without a slash,
    // rfind gives npos and npos + 1 is 0, which keeps the whole text.
    first = first.substr(0, first.find(' '));
    std::string name = first.substr(first.rfind('/') + 1);
    return name.empty() ? "rt_log" : name;
}

// Never freed: static destructors that run after this one still log.
char const* ProcessName() {
    static std::string const* const s_name = new std::string(ReadProcessName());
    return s_name->c_str();
}

void MakeDirectories(char const* aPath) {
    std::string path(aPath);
    // The search starts at 1 to skip a leading slash: "/var/log/app" makes "/var", "/var/log" and,
    // after the loop, the full path. Results are ignored because mkdir also fails on a directory
    // that already exists.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0777);
    }
    mkdir(path.c_str(), 0777);
}

void CopyName(char (&aName)[64], char const* aText, size_t aLength) {
    size_t len = aLength < sizeof(aName) - 1 ? aLength : sizeof(aName) - 1;
    memcpy(aName, aText, len);
    aName[len] = '\0';
}

// Up to 3 characters: enabled, no name; longer: enabled when it ends in "TRUE", and an enabling value
// names the entry with what precedes its last five characters ("info,TRUE").
void ApplyLogSetting(char const* aValue, bool& aEnabled, char (&aName)[64]) {
    size_t len = strlen(aValue);
    aEnabled = true;
    if (len <= 3) return;
    aEnabled = strcasecmp(aValue + len - 4, "TRUE") == 0;
    // For "info,TRUE" the length is 9, the last four characters match and the first 4 are copied
    // as the name. A bare "TRUE" enables the entry and leaves its name alone.
    if (aEnabled && len > 4) CopyName(aName, aValue, len - 5);
}

// Gives the highest usable level, not a count: 0 becomes 8, 2 or a negative value becomes 4, and
// 300 becomes 255.
unsigned LevelLimit(int aValue) {
    if (aValue == 0) return kDefaultLevelMax;
    if (aValue < static_cast<int>(kMinLevelMax)) return kMinLevelMax;
    return static_cast<unsigned>(aValue) < kLimitCap ? aValue : kLimitCap;
}

unsigned ModuleLimit(int aValue) {
    if (aValue <= 0) return kDefaultModuleMax;
    return static_cast<unsigned>(aValue) < kLimitCap ? aValue : kLimitCap;
}

}  // namespace

std::atomic<CRtLog*> CRtLog::s_rtLog{nullptr};

CRtLog* CRtLog::Instance() {
    // Has to come first: a trace raised while the constructor runs would otherwise re-enter the
    // initialisation of s_first on the same thread, which is undefined.
    if (t_pBusyLog) return t_pBusyLog;
    static CRtLog* const s_first = Create();
    (void)s_first;
    CRtLog* log = s_rtLog.load(std::memory_order_acquire);
    // After Destroy only static destructors run; a line from one of them gets a fresh logger.
    return log ? log : Create();
}

CRtLog* CRtLog::Create() {
    CRtLog* log = new CRtLog();
    // Two threads may both find no logger; the first one published stays.
    CRtLog* published = nullptr;
    // Publishing after construction lets other threads see a finished logger. When the exchange
    // fails it loads the winner into published, which is returned instead.
    if (!s_rtLog.compare_exchange_strong(published, log, std::memory_order_acq_rel)) {
        Retire(log);
        return published;
    }
    atexit(&CRtLog::Destroy);
    return log;
}

// A replaced logger is kept, not freed: another thread may still be inside one of its calls.
void CRtLog::Retire(CRtLog* aLog) {
    // Neither object is ever freed, so a logger can still be retired while the process exits.
    static std::mutex* const s_mutex = new std::mutex;
    static std::vector<CRtLog*>* const s_retired = new std::vector<CRtLog*>;
    std::lock_guard<std::mutex> guard(*s_mutex);
    s_retired->push_back(aLog);
}

void CRtLog::Destroy() {
    CRtLog* log = s_rtLog.load(std::memory_order_acquire);
    if (!log) return;
    // Logged while the logger is still published; after the exchange, Instance would create a new
    // one for this line.
    RT_INFO_TRACE("CRtLog::Destroy s_rtLog=" << (void const*)log);
    // With two callers at once, the exchange succeeds for one of them, so a logger is retired
    // once.
    if (s_rtLog.compare_exchange_strong(log, nullptr, std::memory_order_acq_rel)) Retire(log);
}

CRtLog::CRtLog()
    : m_szLogDir(),
      m_pInfoFile(nullptr),
      m_pErrorFile(nullptr),
      m_nPid(static_cast<int>(getpid())),
      m_bEnable(true),
      m_nBufferLine(1),
      m_nFileSize(kDefaultFileSize),
      m_nInfoIndex(0),
      m_nErrorIndex(0),
      m_nDay(0),
      m_nMonth(0),
      m_bModuleNameDisplay(true),
      m_nLevelMax(kDefaultLevelMax),
      m_nModuleMax(kDefaultModuleMax) {
    // Marked before the mutex exists: a trace raised by the settings or file code gets this logger
    // from Instance, and TraceString drops it before touching the mutex.
    CBusyScope busy(this);
    m_pMutex.reset(new CRtMutexThreadRecursive());
    ReadLogConfig();
    RestartIndexesOnNewDay();
    CreateLogFile(nullptr);
}

void CRtLog::ReadLogConfig() {
    ReadLogDir();
    m_bEnable = get_bool_param(kSection, "LOG_ENABLE", true);
    int size = get_int_param(kSection, "LOG_FILE_SIZE");
    if (size > 0) m_nFileSize = static_cast<unsigned long>(size);
    int lines = get_int_param(kSection, "LOG_BUFFER_LINE");
    m_nBufferLine = lines >= 1 && lines <= kMaxBufferLine ? lines : 1;
    m_bModuleNameDisplay = get_bool_param(kSection, "LOG_MODULE_NAME_DISPLAY", true);
    // Both limits must be known before ReadEntries, which sizes the tables by them.
    m_nLevelMax = LevelLimit(get_int_param(kSection, "LOG_LEVEL_MAX"));
    m_nModuleMax = ModuleLimit(get_int_param(kSection, "LOG_MODULE_MAX"));
    ReadEntries(m_Levels, m_nLevelMax, "LOG_LEVEL_ALL", "LOG_LEVEL_%u");
    ReadEntries(m_Modules, m_nModuleMax, "LOG_MODULE_ALL", "LOG_MODULE_%u");
    // Level 0 decides for the whole table: if it has no name, levels 0 to 4 all take the defaults.
    if (m_Levels[0].m_szName[0] == '\0') {
        for (unsigned i = 0; i < sizeof(kDefaultLevelNames) / sizeof(kDefaultLevelNames[0]); ++i) {
            CopyName(m_Levels[i].m_szName, kDefaultLevelNames[i], strlen(kDefaultLevelNames[i]));
        }
    }
}

void CRtLog::ReadLogDir() {
    if (!get_string_param(kSection, "LOG_DIR", m_szLogDir, sizeof(m_szLogDir))) {
        // No separator is added, so the home directory text has to end in a slash.
        snprintf(m_szLogDir, sizeof(m_szLogDir), "%slogs", get_qxnor_home_dir());
    }
    for (char* p = m_szLogDir; *p; ++p) {
        // MakeDirectories splits the path at forward slashes.
        if (*p == '\\') *p = '/';
    }
}

void CRtLog::ReadEntries(std::vector<CEntry>& aTable, unsigned aLimit, char const* aAllKey,
                         char const* aKeyFormat) {
    // Index aLimit is itself valid: a level limit of 8 reads LOG_LEVEL_0 to LOG_LEVEL_8, nine
    // entries.
    aTable.assign(aLimit + 1, CEntry());
    for (unsigned i = 0; i <= aLimit; ++i) {
        char key[64];
        char value[kMaxSettingValue];
        snprintf(key, sizeof(key), aKeyFormat, i);
        get_string_param(kSection, key, value, sizeof(value));
        ApplyLogSetting(value, aTable[i].m_bEnabled, aTable[i].m_szName);
    }
    // The all-key defaults to true and then overrides each entry's own switch, so single entries
    // can be turned off just when it is set to false. Names read above are kept either way.
    if (!get_bool_param(kSection, aAllKey, true)) return;
    for (CEntry& entry : aTable) entry.m_bEnabled = true;
}

bool CRtLog::RestartIndexesOnNewDay() {
    tm today = LocalNow();
    // The day and month start at 0, which matches no date, so the first call always reports a new
    // day. After that it returns true once per change, and the caller seeing it must reopen the
    // files.
    if (today.tm_mday == m_nDay && today.tm_mon + 1 == m_nMonth) return false;
    m_nDay = today.tm_mday;
    m_nMonth = today.tm_mon + 1;
    m_nInfoIndex = 0;
    m_nErrorIndex = 0;
    return true;
}

// A null aFile opens both files, provided no info file is open yet; otherwise just the given file
// is closed and replaced by the next one. The mutex is recursive because WriteLine gets here with
// it already held.
void CRtLog::CreateLogFile(CRtLogFile* aFile) {
    if (!m_bEnable) return;
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(*m_pMutex);
    if (!aFile && m_pInfoFile) return;
    MakeDirectories(m_szLogDir);
    RestartIndexesOnNewDay();
    // Decided before Close, while aFile can still be compared with the two current pointers.
    bool info = !aFile || aFile == m_pInfoFile;
    bool error = !aFile || aFile == m_pErrorFile;
    CRtLogFileMgr* mgr = CRtLogFileMgr::Instance();
    if (aFile && mgr) mgr->Close(aFile);
    if (info) m_pInfoFile = OpenLogFile("info", m_nInfoIndex);
    if (error) m_pErrorFile = OpenLogFile("error", m_nErrorIndex);
    if (mgr) mgr->RefreshSettings(m_nFileSize, m_nBufferLine);
}

CRtLogFile* CRtLog::OpenLogFile(char const* aKind, int& aIndex) {
    tm today = LocalNow();
    char path[sizeof(m_szLogDir) + 256];
    snprintf(path, sizeof(path), "%s/%s_%s_%04d%02d%02d_%d.%d.log", m_szLogDir, ProcessName(), aKind,
             today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, m_nPid, aIndex);
    // The index is used and then advanced, running 0 to 9 and back to 0, so each kind of file
    // cycles through ten names per day and process.
    aIndex = (aIndex + 1) % kFileIndexes;
    CRtLogFileMgr* mgr = CRtLogFileMgr::Instance();
    return mgr ? mgr->Open(path, m_nFileSize) : nullptr;
}

void CRtLog::TraceString(unsigned aLevel, unsigned aModule, char const* aText) {
    if (t_pBusyLog) return;
    // Both limits are inclusive. WriteLine indexes the tables without another check, so it depends
    // on this line.
    if (aLevel > m_nLevelMax || aModule > m_nModuleMax) return;
    // Set before locking, so that a trace raised by a failing Lock is dropped instead of
    // recursing.
    CBusyScope busy(this);
    if (RT_FAILED(m_pMutex->Lock())) return;
    WriteLine(aLevel, aModule, aText ? aText : "");
    m_pMutex->UnLock();
}

void CRtLog::WriteLine(unsigned aLevel, unsigned aModule, char const* aText) {
    // The files belong to their manager: once it is gone at exit, its files are gone with it.
    if (!m_pInfoFile || !m_bEnable || !CRtLogFileMgr::Instance()) return;
    char const* levelName = m_Levels[aLevel].m_szName;
    char const* moduleName = ModuleNameFor(aModule);
    if (m_Levels[aLevel].m_bEnabled && m_Modules[aModule].m_bEnabled) {
        m_pInfoFile->Write(levelName, moduleName, aText);
    }
    // Checked after the write, so the line that first notices a new day still goes to the old info
    // file, while its error copy goes to the new error file.
    if (RestartIndexesOnNewDay()) {
        CreateLogFile(m_pInfoFile);
        CreateLogFile(m_pErrorFile);
    }
    // The pointer is tested again because the reopening above may have left it null.
    if (m_pInfoFile && m_pInfoFile->IsFull()) CreateLogFile(m_pInfoFile);
    // Errors are written to both files. This copy needs the error level enabled but does not look
    // at the module's switch.
    if (aLevel != LEVEL_ERROR || !m_Levels[LEVEL_ERROR].m_bEnabled || !m_pErrorFile) return;
    m_pErrorFile->Write(levelName, moduleName, aText);
    if (m_pErrorFile->IsFull()) CreateLogFile(m_pErrorFile);
}

char const* CRtLog::ModuleNameFor(unsigned aModule) const {
    // Module 0 is never named in the output; a null name tells Write so.
    return aModule != 0 && m_bModuleNameDisplay ? m_Modules[aModule].m_szName : nullptr;
}

void CRtLog::SetLogLevel(int aLevel) {
    if (aLevel < -1 || aLevel > static_cast<int>(m_nLevelMax)) return;
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(*m_pMutex);
    // Replaces each level's configured switch: 2 enables levels 0, 1 and 2, and -1 disables all of
    // them.
    for (unsigned i = 0; i < m_Levels.size(); ++i) m_Levels[i].m_bEnabled = static_cast<int>(i) <= aLevel;
}

void CRtLog::setLogPath(char const* aPath, int aLength) {
    if (!aPath || aLength < 0) return;
    // Changing the path also enables every level.
    SetLogLevel(static_cast<int>(m_nLevelMax));
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(*m_pMutex);
    // aPath need not be terminated within aLength; an earlier terminator ends it, and a longer
    // path is cut to the buffer.
    size_t len = strnlen(aPath, static_cast<size_t>(aLength));
    if (len > sizeof(m_szLogDir) - 1) len = sizeof(m_szLogDir) - 1;
    memcpy(m_szLogDir, aPath, len);
    m_szLogDir[len] = '\0';
    // The old info file stays open in the file list until exit.
    m_pInfoFile = nullptr;
    // Reopens both files in the new directory. With m_pInfoFile still set, this call would return
    // without doing anything.
    CreateLogFile(nullptr);
}

int CRtLog::RegisterModule(unsigned aModule, char const* aName) {
    // Module 0 is refused, in line with ModuleNameFor, which never shows a name for it.
    if (aModule == 0 || aModule > m_nModuleMax) return RT_ERROR_INVALID_ARG;
    CRtMutexGuardT<CRtMutexThreadRecursive> guard(*m_pMutex);
    // A null name clears the entry; whether the module is enabled does not change.
    CopyName(m_Modules[aModule].m_szName, aName ? aName : "", aName ? strlen(aName) : 0);
    return RT_OK;
}

CRtLog::CRtLogRecorder::CRtLogRecorder(char* aBuffer, size_t aSize)
    : m_pBuffer(aBuffer), m_nCapacity(aSize), m_nLength(0), m_bHex(false) {
    // Makes the buffer a valid empty string even if nothing is ever appended.
    if (m_pBuffer && m_nCapacity > 0) m_pBuffer[0] = '\0';
}

void CRtLog::CRtLogRecorder::Append(char const* aFormat, ...) {
    char text[64];
    va_list args;
    va_start(args, aFormat);
    int len = vsnprintf(text, sizeof(text), aFormat, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not what it stored: 1e100 as "%f" needs 108
    // characters, of which 63 are kept.
    if (len > 0) AppendText(text, static_cast<size_t>(len) < sizeof(text) ? len : sizeof(text) - 1);
}

void CRtLog::CRtLogRecorder::AppendText(char const* aText, size_t aLength) {
    // Once the buffer is full, later inserts are dropped without a sign.
    if (!m_pBuffer || m_nLength >= Limit()) return;
    size_t room = Limit() - m_nLength;
    size_t len = aLength < room ? aLength : room;
    memcpy(m_pBuffer + m_nLength, aText, len);
    m_nLength += len;
    // May write at index Limit(), which therefore has to stay below the buffer's capacity.
    m_pBuffer[m_nLength] = '\0';
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(char const* aText) {
    if (aText) AppendText(aText, strlen(aText));
    return *this;
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(CRtString const& aText) {
    return *this << aText.c_str();
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(char aValue) {
    // Written as a number, not a letter: 'A' gives 65, or 41 in hex.
    return *this << static_cast<int>(aValue);
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(unsigned char aValue) {
    return *this << static_cast<int>(aValue);
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(short aValue) {
    // Widening keeps the sign, so a short of -1 in hex comes out as ffffffff.
    return *this << static_cast<int>(aValue);
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(unsigned short aValue) {
    return *this << static_cast<int>(aValue);
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(int aValue) {
    if (m_bHex) {
        Append("%x", static_cast<unsigned>(aValue));
    } else {
        Append("%d", aValue);
    }
    // Hex lasts for one integer. Text, floating-point values and pointers do not reset it, so HEX,
    // "x", 255 gives "xff".
    m_bHex = false;
    return *this;
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(unsigned int aValue) {
    Append(m_bHex ? "%x" : "%u", aValue);
    m_bHex = false;
    return *this;
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(long aValue) {
    if (m_bHex) {
        Append("%lx", static_cast<unsigned long>(aValue));
    } else {
        Append("%ld", aValue);
    }
    m_bHex = false;
    return *this;
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(unsigned long aValue) {
    Append(m_bHex ? "%lx" : "%lu", aValue);
    m_bHex = false;
    return *this;
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(long long aValue) {
    if (m_bHex) {
        Append("%llx", static_cast<unsigned long long>(aValue));
    } else {
        Append("%lld", aValue);
    }
    m_bHex = false;
    return *this;
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(unsigned long long aValue) {
    Append(m_bHex ? "%llx" : "%llu", aValue);
    m_bHex = false;
    return *this;
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(float aValue) {
    return *this << static_cast<double>(aValue);
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(double aValue) {
    Append("%f", aValue);
    return *this;
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(void const* aValue) {
    // Carries its own prefix and is hexadecimal whatever m_bHex says.
    Append("0x%" PRIxPTR, reinterpret_cast<uintptr_t>(aValue));
    return *this;
}

CRtLog::CRtLogRecorder& CRtLog::CRtLogRecorder::operator<<(_Ordix aOrdix) {
    m_bHex = aOrdix == HEX;
    return *this;
}
