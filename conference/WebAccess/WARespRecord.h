// CWARespRecord: a text file to which request and answer pairs are appended with a time stamp.
#pragma once

#include <stdio.h>

#include "RtString.h"

class CWARespRecord {
public:
    static size_t const kEntryMax = 8192;

    explicit CWARespRecord(CRtString const& aName) { Open(aName); }
    ~CWARespRecord() { Close(); }
    CWARespRecord(CWARespRecord const&) = delete;
    CWARespRecord& operator=(CWARespRecord const&) = delete;

    bool Open(CRtString const& aName);
    void Close();
    // Appends, flushes and closes: 0, or 10001 without an open file.
    int WriteFile(CRtString const& aText);
    void Record(unsigned long aRequest, CRtString const& aSent, CRtString const& aReceived);

private:
    CRtString m_strName;
    FILE* m_pFile = nullptr;
    char m_Buffer[kEntryMax];
};
