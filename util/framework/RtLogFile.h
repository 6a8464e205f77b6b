// CRtLogFile: one open log file with its line buffer, size limit and end marker; CRtLogFileMgr: the
// process-wide list of open log files, which flushes and closes them at exit.
#pragma once

#include <stdio.h>

#include <string>

#include "RtMutex.h"

class CRtLogFile {
public:
    // Formats one line with the current local time; writes the buffer once it holds the configured
    // number of lines. aModuleName null: no module shown.
    void Write(char const* aLevelName, char const* aModuleName, char const* aText);
    bool IsFull() const { return m_bFull; }
    char const* GetPath() const { return m_strPath.c_str(); }

private:
    friend class CRtLogFileMgr;
    CRtLogFile(char const* aPath, FILE* aFile, unsigned long aSizeLimit);
    ~CRtLogFile();
    CRtLogFile(CRtLogFile const&) = delete;
    CRtLogFile& operator=(CRtLogFile const&) = delete;

    // First settings of a new file: the "$PID" line starts its buffer.
    void Refresh(unsigned long aSizeLimit, int aBufferLines);
    void Flush();
    void MarkEndOfFile();

    CRtLogFile* m_pNext;
    bool m_bFull;
    bool m_bRefreshed;
    std::string m_strPath;
    FILE* m_pFile;
    unsigned long m_nFileSize;
    unsigned long m_nSizeLimit;
    int m_nBufferLines;
    std::string m_Buffer;
    int m_nBufferedLines;
};

class CRtLogFileMgr {
public:
    // Null once the list has been destroyed among the static destructors.
    static CRtLogFileMgr* Instance();

    // The open file of that path, else a new one (an existing file of that name is truncated);
    // null when it cannot be opened.
    CRtLogFile* Open(char const* aPath, unsigned long aSizeLimit);
    void Close(CRtLogFile* aFile);
    // Gives every file not yet refreshed its size limit and buffer lines.
    void RefreshSettings(unsigned long aSizeLimit, int aBufferLines);

private:
    CRtLogFileMgr();
    ~CRtLogFileMgr();
    CRtLogFileMgr(CRtLogFileMgr const&) = delete;
    CRtLogFileMgr& operator=(CRtLogFileMgr const&) = delete;

    CRtLogFile* m_pHead;
    int m_nCount;
    CRtMutexThreadRecursive m_Mutex;
};
