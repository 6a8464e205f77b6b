#include "FileOperator.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

FileOperatorT::~FileOperatorT() { Close(); }

// Upload files are only read; a save file starts empty, so a download never lands behind the
// bytes of an older file of the same name.
int FileOperatorT::Open(char const* aPath, int /*aLength*/, OpenMode aMode) {
    Close();
    if (!aPath) return 0;
    m_pFile = ::fopen(aPath, aMode == OPEN_READ ? "rb" : "w+b");
    if (!m_pFile) return 0;
    struct stat info;
    // A directory opens for reading on this platform but gives no bytes.
    if (::fstat(::fileno(m_pFile), &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        return 0;
    }
    return 1;
}

void FileOperatorT::Close() {
    if (!m_pFile) return;
    ::fclose(m_pFile);
    m_pFile = nullptr;
}

long long FileOperatorT::GetSize() {
    if (!m_pFile) return -1;
    ::fflush(m_pFile);
    struct stat info;
    if (::fstat(::fileno(m_pFile), &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}

unsigned FileOperatorT::Read(long aOffset, unsigned char* aBuffer, unsigned aLength) {
    if (!m_pFile || !aBuffer || aOffset < 0 || ::fseek(m_pFile, aOffset, SEEK_SET) != 0) return 0;
    return static_cast<unsigned>(::fread(aBuffer, 1, aLength, m_pFile));
}

unsigned FileOperatorT::Write(long aOffset, unsigned char* aData, unsigned aLength) {
    if (!m_pFile || !aData || aOffset < 0 || ::fseek(m_pFile, aOffset, SEEK_SET) != 0) return 0;
    return static_cast<unsigned>(::fwrite(aData, 1, aLength, m_pFile));
}

int FileOperatorT::isExist(char const* aPath, int /*aLength*/) {
    return aPath && ::access(aPath, F_OK) == 0 ? 1 : 0;
}

FileOperator* GetFileOperatorInstance() { return new (std::nothrow) FileOperatorT; }
