// The two files of a cached file in the cache directory: CDiskFile, a named file opened (and created)
// on first use, holding the data of complete blocks (".sdd"); CInfoFile, the description file
// (".sdi": marker, file section, block section) built on it.
#pragma once

#include <stdio.h>

#include "RtReferenceControl.h"
#include "RtString.h"

class CDiskFile : public CRtReferenceControlT<CRtMutexThread> {
public:
    explicit CDiskFile(CRtString const& aFileName);

    int Open(CRtString const& aFileName, int aCreate);
    // Opens on demand, creating the file (and the cache directory) when needed.
    bool IsOpen();
    int Close();
    int FlushData();
    int WriteData(unsigned char const* aData, long long aOffset, unsigned aLength, int aFlush);
    // A short read is an error; aLength is left as asked.
    int ReaddData(unsigned char* aBuffer, long long aOffset, unsigned& aLength);
    int RemoveMee();

    CRtString const& GetFileName() const { return m_fileName; }

protected:
    ~CDiskFile() override;

private:
    // Seeks and moves one item; on an error logs, clears the stream's error, closes and gives 10006.
    int Transfer(bool aWrite, unsigned char* aBuffer, long long aOffset, unsigned aLength);

    CRtString m_fileName;
    FILE* m_pFile;
};

class CInfoFile : public CDiskFile {
public:
    static CRtString const FileFlag;
    enum { FileInfoOffset = 4 };

    explicit CInfoFile(CRtString const& aFileName) : CDiskFile(aFileName), m_fileInfoLen(0) {}

    int WriteFileInfo(unsigned char const* aData, unsigned aLength);
    int WriteBlockInfo(unsigned char const* aData, unsigned aLength);
    // aLength: in, the buffer's size; out, the section's length.
    int ReaddFileInfo(unsigned char* aBuffer, unsigned& aLength);
    // With aLength below the section's length only reports that length (a size query).
    int ReaddBlockInfo(unsigned char* aBuffer, unsigned& aLength);

private:
    int ReadU32(long long aOffset, unsigned& aValue);
    int WriteU32(long long aOffset, unsigned aValue, int aFlush);

    unsigned m_fileInfoLen;
};
