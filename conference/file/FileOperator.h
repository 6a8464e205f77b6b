// FileOperator: the file access of the file transfer, one open file at a time; FileOperatorT
// serves it with the C library's buffered files.
#pragma once

#include <stdio.h>

class FileOperator {
public:
    enum OpenMode {
        // An existing regular file, read only.
        OPEN_READ = 0,
        // Created or truncated, read and write.
        OPEN_WRITE = 1,
    };

    // 1 when open, 0 otherwise.
    virtual int Open(char const* aPath, int aLength, OpenMode aMode) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Bytes of the open file, -1 when none is open.
    virtual long long GetSize() = 0;
    // Bytes read or written at aOffset from the start.
    virtual unsigned Read(long aOffset, unsigned char* aBuffer, unsigned aLength) = 0;
    virtual unsigned Write(long aOffset, unsigned char* aData, unsigned aLength) = 0;
    // 1 when the path exists.
    virtual int isExist(char const* aPath, int aLength) = 0;
    virtual ~FileOperator() = default;
};

class FileOperatorT : public FileOperator {
public:
    FileOperatorT() = default;
    ~FileOperatorT() override;
    FileOperatorT(FileOperatorT const&) = delete;
    FileOperatorT& operator=(FileOperatorT const&) = delete;

    int Open(char const* aPath, int aLength, OpenMode aMode) override;
    void Close() override;
    bool IsOpen() const override { return m_pFile != nullptr; }
    long long GetSize() override;
    unsigned Read(long aOffset, unsigned char* aBuffer, unsigned aLength) override;
    unsigned Write(long aOffset, unsigned char* aData, unsigned aLength) override;
    int isExist(char const* aPath, int aLength) override;

private:
    FILE* m_pFile = nullptr;
};

// A new FileOperatorT with no file open; the caller owns it.
FileOperator* GetFileOperatorInstance();
