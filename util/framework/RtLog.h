// CRtLog: the process logger writing daily rotating info and error files; CRtLogRecorder builds
// one line on the caller's stack. The RT_*_TRACE macros are how every subsystem logs.
#pragma once

#include <stddef.h>

#include <atomic>
#include <memory>
#include <vector>

#include "RtMutex.h"
#include "RtString.h"

class CRtLogFile;

class CRtLog {
public:
    // Streamed into a recorder like a value. The overload for this type is an exact match; without
    // it HEX and DECIMAL would be promoted to int and taken as the numbers 0 and 1.
    enum _Ordix { HEX = 0, DECIMAL = 1 };
    enum { LEVEL_ERROR = 0, LEVEL_WARN = 1, LEVEL_INFO = 2, LEVEL_STAT = 3, LEVEL_FUNC = 4 };

    // Appends text to a caller buffer; keeps at most capacity - 64 bytes of text.
    class CRtLogRecorder {
    public:
        CRtLogRecorder(char* aBuffer, size_t aSize);
        CRtLogRecorder& operator<<(char const* aText);
        CRtLogRecorder& operator<<(CRtString const& aText);
        // The separate integer overloads spare callers a cast: without the long long one, for
        // example, such a value would make the call ambiguous.
        CRtLogRecorder& operator<<(char aValue);
        CRtLogRecorder& operator<<(unsigned char aValue);
        CRtLogRecorder& operator<<(short aValue);
        CRtLogRecorder& operator<<(unsigned short aValue);
        CRtLogRecorder& operator<<(int aValue);
        CRtLogRecorder& operator<<(unsigned int aValue);
        CRtLogRecorder& operator<<(long aValue);
        CRtLogRecorder& operator<<(unsigned long aValue);
        CRtLogRecorder& operator<<(long long aValue);
        CRtLogRecorder& operator<<(unsigned long long aValue);
        CRtLogRecorder& operator<<(float aValue);
        CRtLogRecorder& operator<<(double aValue);
        // Takes the address of an object. A char pointer picks the text overload instead, so cast
        // it to void const* to log the address itself.
        CRtLogRecorder& operator<<(void const* aValue);
        CRtLogRecorder& operator<<(_Ordix aOrdix);
        operator char*() { return m_pBuffer; }

    private:
        // The attribute counts the hidden this as argument 1, so the format is argument 2 and its
        // values start at 3; the compiler can then check them against each other.
        void Append(char const* aFormat, ...) __attribute__((format(printf, 2, 3)));
        void AppendText(char const* aText, size_t aLength);
        // A 2048-byte buffer gives 1984 bytes of text. The comparison comes first because
        // subtracting 64 from a smaller unsigned capacity would wrap to a huge limit; such buffers
        // get 0.
        size_t Limit() const { return m_nCapacity > 64 ? m_nCapacity - 64 : 0; }

        char* m_pBuffer;
        size_t m_nCapacity;
        size_t m_nLength;
        bool m_bHex;
    };

    static CRtLog* Instance();
    static void Destroy();

    void TraceString(unsigned aLevel, unsigned aModule, char const* aText);
    void SetLogLevel(int aLevel);
    void setLogPath(char const* aPath, int aLength);
    int RegisterModule(unsigned aModule, char const* aName);
    char const* GetLogDir() const { return m_szLogDir; }

private:
    struct CEntry {
        char m_szName[64];
        bool m_bEnabled;
    };

    CRtLog();
    ~CRtLog() = default;
    CRtLog(CRtLog const&) = delete;
    CRtLog& operator=(CRtLog const&) = delete;

    static CRtLog* Create();
    static void Retire(CRtLog* aLog);
    void WriteLine(unsigned aLevel, unsigned aModule, char const* aText);
    void ReadLogConfig();
    void ReadLogDir();
    static void ReadEntries(std::vector<CEntry>& aTable, unsigned aLimit, char const* aAllKey,
                            char const* aKeyFormat);
    // aFile: the info or error file to replace (it is closed); null opens both when no info file is open.
    void CreateLogFile(CRtLogFile* aFile);
    CRtLogFile* OpenLogFile(char const* aKind, int& aIndex);
    // On a new day (or month) stores it and restarts both indexes; true when it did.
    bool RestartIndexesOnNewDay();
    char const* ModuleNameFor(unsigned aModule) const;

    static std::atomic<CRtLog*> s_rtLog;
    char m_szLogDir[512];
    // Not owned: the destructor of CRtLogFile is private and CRtLogFileMgr is its friend, so a
    // file is released through the manager's Close and never deleted here.
    CRtLogFile* m_pInfoFile;
    CRtLogFile* m_pErrorFile;
    int m_nPid;
    bool m_bEnable;
    int m_nBufferLine;
    unsigned long m_nFileSize;
    int m_nInfoIndex;
    int m_nErrorIndex;
    int m_nDay;
    int m_nMonth;
    bool m_bModuleNameDisplay;
    unsigned m_nLevelMax;
    unsigned m_nModuleMax;
    std::vector<CEntry> m_Levels;
    std::vector<CEntry> m_Modules;
    std::unique_ptr<CRtMutexThreadRecursive> m_pMutex;
};

// str is pasted without parentheses, so a chain such as "n=" << n continues the recorder's own <<
// from left to right. The line is built before TraceString sees the level, so the operands are
// evaluated whatever the level and should have no side effects. The do/while(0) makes the macro
// one statement, usable in an unbraced if with an else.
#define RT_LOG_LINE(level, str)                                                    \
    do {                                                                           \
        char rtLogBuffer_[2048];                                                   \
        CRtLog::CRtLogRecorder rtLogRecorder_(rtLogBuffer_, sizeof(rtLogBuffer_)); \
        rtLogRecorder_ << str;                                                     \
        CRtLog::Instance()->TraceString((level), 0, (char*)rtLogRecorder_);        \
    } while (0)

#define RT_ERROR_TRACE(str) RT_LOG_LINE(CRtLog::LEVEL_ERROR, str)
#define RT_WARNING_TRACE(str) RT_LOG_LINE(CRtLog::LEVEL_WARN, str)
#define RT_INFO_TRACE(str) RT_LOG_LINE(CRtLog::LEVEL_INFO, str)
#define RT_STATE_TRACE(str) RT_LOG_LINE(CRtLog::LEVEL_STAT, str)
#define RT_FUNC_TRACE(str) RT_LOG_LINE(CRtLog::LEVEL_FUNC, str)

// Usable only inside non-static member functions, as the expansion names this.
#define RT_ERROR_TRACE_THIS(str) RT_ERROR_TRACE(str << " this=" << (void const*)this)
#define RT_WARNING_TRACE_THIS(str) RT_WARNING_TRACE(str << " this=" << (void const*)this)
#define RT_INFO_TRACE_THIS(str) RT_INFO_TRACE(str << " this=" << (void const*)this)
