/*
 * Reads and writes blocks of bytes at given offsets in a named file, and builds on that the layout
 * of the description file. WriteData and ReaddData open the file on demand through IsOpen, then
 * let Transfer seek and move the bytes; a failed transfer closes the stream, so the next call
 * opens it anew. CInfoFile stores a marker, then a file section and a block section, both preceded
 * by their length. Its file section must be written or read before the block section, because
 * m_fileInfoLen tells where the latter starts.
 */
#include "diskfile.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "RtDebug.h"
#include "filemanager.h"

CDiskFile::CDiskFile(CRtString const& aFileName) : m_fileName(aFileName), m_pFile(nullptr) {
    RT_INFO_TRACE_THIS("CDiskFile::CDiskFile, filename=" << m_fileName);
}

CDiskFile::~CDiskFile() {
    RT_INFO_TRACE_THIS("CDiskFile::~CDiskFile, filename=" << m_fileName);
    Close();
}

// Closes the current stream before trying the new name, so after a failure nothing is open.
// m_fileName changes on success alone, which leaves the former name for a later IsOpen.
int CDiskFile::Open(CRtString const& aFileName, int aCreate) {
    RT_INFO_TRACE_THIS("CDiskFile::Open, filename=" << aFileName);
    if (aFileName.empty()) {
        RT_ERROR_TRACE_THIS("CDiskFile::Open. FileName is Empty.");
        return RT_ERROR_INVALID_ARG;
    }
    Close();
    m_pFile = ::fopen(aFileName.c_str(), "rb+");
    // Mode "wb+" empties an existing file, so it is tried second, after "rb+" has failed to open
    // one with its contents kept.
    if (!m_pFile && aCreate) m_pFile = ::fopen(aFileName.c_str(), "wb+");
    if (!m_pFile) {
        RT_ERROR_TRACE_THIS("CDiskFile::Open. " << "fopen Failed. error=" << errno << " Filename=" << aFileName);
        return RT_ERROR_UNEXPECTED;
    }
    m_fileName = aFileName;
    return RT_OK;
}

bool CDiskFile::IsOpen() {
    if (m_pFile) return true;
    // The first attempt can fail because the cache directory is gone; CheckDirectory creates it
    // again and the open is tried once more.
    if (!m_fileName.empty() && RT_FAILED(Open(m_fileName, 1))) {
        CFileManager::Instance()->CheckDirectory();
        Open(m_fileName, 1);
    }
    if (m_pFile) return true;
    RT_ERROR_TRACE_THIS("CDiskFile::IsOpen. File cann't open, filename=" << m_fileName);
    return false;
}

int CDiskFile::Close() {
    if (m_pFile) ::fclose(m_pFile);
    m_pFile = nullptr;
    return RT_OK;
}

// Hands the stdio buffer to the system; it does not force the data onto the device.
int CDiskFile::FlushData() {
    RT_ASSERTE_RETURN(m_pFile, RT_ERROR_INVALID_STATE);
    ::fflush(m_pFile);
    return RT_OK;
}

int CDiskFile::Transfer(bool aWrite, unsigned char* aBuffer, long long aOffset, unsigned aLength) {
    char const* step = "fseek Failed. Error Ret: ";
    // The seek also meets the C rule that a stream open for update needs a positioning call
    // between a read and a write.
    if (::fseeko(m_pFile, static_cast<off_t>(aOffset), SEEK_SET) == 0) {
        step = aWrite ? "fwrite Failed. Error Ret: " : "fread Failed. Error Ret: ";
        // The whole length is one item, so a partial transfer counts as 0 items and fails. aLength
        // must be above 0, which WriteData and ReaddData check.
        size_t items = aWrite ? ::fwrite(aBuffer, aLength, 1, m_pFile) : ::fread(aBuffer, aLength, 1, m_pFile);
        if (items == 1) return RT_OK;
    }
    // Logged before the stream is cleared and closed, while ferror still holds its state. Reaching
    // the end of the file logs 0, since ferror does not report that.
    RT_ERROR_TRACE_THIS((aWrite ? "CDiskFile::WriteData. " : "CDiskFile::ReaddData. ")
                        << step << ::ferror(m_pFile) << (aWrite ? " filename=" : " fileName=") << m_fileName
                        << " dwLength=" << aLength << " dwOffset=" << aOffset);
    ::clearerr(m_pFile);
    Close();
    return RT_ERROR_UNEXPECTED;
}

int CDiskFile::WriteData(unsigned char const* aData, long long aOffset, unsigned aLength, int aFlush) {
    RT_INFO_TRACE_THIS("CDiskFile::WriteData, filename=" << m_fileName << " dwLength=" << aLength
                                                         << " dwOffset=" << aOffset);
    RT_ASSERTE_RETURN_TEXT(aData && aLength > 0, "lpBuffer && dwLength >0", RT_ERROR_INVALID_ARG);
    if (!IsOpen()) {
        RT_ERROR_TRACE_THIS("CDiskFile::WriteData. Can't Open File.");
        return RT_ERROR_UNEXPECTED;
    }
    int ret = Transfer(true, const_cast<unsigned char*>(aData), aOffset, aLength);
    if (RT_SUCCEEDED(ret) && aFlush) FlushData();
    return ret;
}

int CDiskFile::ReaddData(unsigned char* aBuffer, long long aOffset, unsigned& aLength) {
    RT_INFO_TRACE_THIS("CDiskFile::ReaddData, filename=" << m_fileName << " dwLength=" << aLength
                                                         << " dwOffset=" << aOffset);
    RT_ASSERTE_RETURN_TEXT(aBuffer && aLength > 0, "lpBuffer && dwLength>0", RT_ERROR_INVALID_ARG);
    // IsOpen creates a missing file, so reading one that does not exist leaves an empty file
    // behind and then fails in Transfer.
    if (!IsOpen()) {
        RT_ERROR_TRACE_THIS("CDiskFile::ReaddData.");
        return RT_ERROR_UNEXPECTED;
    }
    return Transfer(false, aBuffer, aOffset, aLength);
}

// A file that is already gone counts as removed. The name is kept, so a later write would create
// the file again.
int CDiskFile::RemoveMee() {
    RT_INFO_TRACE_THIS("CDiskFile::RemoveMee, filename=" << m_fileName);
    Close();
    if (!CFileManager::FieExists(m_fileName) || ::unlink(m_fileName.c_str()) == 0) return RT_OK;
    RT_ERROR_TRACE_THIS("CDiskFile::RemoveMee. " << "unlink Failed. Error Ret: " << errno
                                                 << " Filename=" << m_fileName);
    return RT_ERROR_UNEXPECTED;
}

CRtString const CInfoFile::FileFlag("IFSD");

// Stores the lowest byte first whatever the machine's byte order: 0x0102 becomes 02 01 00 00.
int CInfoFile::WriteU32(long long aOffset, unsigned aValue, int aFlush) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(aValue >> (8 * i));
    return WriteData(bytes, aOffset, sizeof(bytes), aFlush);
}

int CInfoFile::ReadU32(long long aOffset, unsigned& aValue) {
    unsigned char bytes[4];
    unsigned length = sizeof(bytes);
    int ret = ReaddData(bytes, aOffset, length);
    if (RT_FAILED(ret)) return ret;
    aValue = 0;
    for (int i = 0; i < 4; ++i) aValue |= static_cast<unsigned>(bytes[i]) << (8 * i);
    return RT_OK;
}

// The marker takes bytes 0 to 3, the length 4 to 7, and the data starts at 8. The last write
// flushes all three. A new length moves the block section, which then has to be written again.
int CInfoFile::WriteFileInfo(unsigned char const* aData, unsigned aLength) {
    int ret = WriteData(reinterpret_cast<unsigned char const*>(FileFlag.data()), 0, 4, 0);
    if (RT_SUCCEEDED(ret)) ret = WriteU32(FileInfoOffset, aLength, 0);
    if (RT_SUCCEEDED(ret)) ret = WriteData(aData, FileInfoOffset + 4, aLength, 1);
    RT_ASSERTE_RETURN(RT_SUCCEEDED(ret), ret);
    m_fileInfoLen = aLength;
    return RT_OK;
}

int CInfoFile::WriteBlockInfo(unsigned char const* aData, unsigned aLength) {
    RT_ASSERTE_RETURN(m_fileInfoLen > 0, RT_ERROR_INVALID_STATE);
    // With a file section of 100 bytes, the block length is at 108 and the block data at 112.
    long long at = FileInfoOffset + 4 + static_cast<long long>(m_fileInfoLen);
    int ret = WriteU32(at, aLength, 0);
    if (RT_SUCCEEDED(ret)) ret = WriteData(aData, at + 4, aLength, 1);
    return ret;
}

int CInfoFile::ReaddFileInfo(unsigned char* aBuffer, unsigned& aLength) {
    // The fifth byte stays zero, so the marker can be logged as a C string.
    char header[5] = {};
    unsigned headerLength = 4;
    int ret = ReaddData(reinterpret_cast<unsigned char*>(header), 0, headerLength);
    RT_ASSERTE_RETURN(RT_SUCCEEDED(ret), ret);
    if (FileFlag != CRtString(header, 4)) {
        RT_ERROR_TRACE_THIS("CInfoFile::ReaddFileInfo. not sdinfo file! readFileHeader=" << CRtString(header));
        return RT_ERROR_INVALID_STATE;
    }
    unsigned length = 0;
    ret = ReadU32(FileInfoOffset, length);
    // A section larger than the buffer is a read error: nothing more is read.
    if (RT_SUCCEEDED(ret) && length > aLength) ret = RT_ERROR_UNEXPECTED;
    if (RT_SUCCEEDED(ret)) ret = ReaddData(aBuffer, FileInfoOffset + 4, length);
    RT_ASSERTE_RETURN(RT_SUCCEEDED(ret), ret);
    aLength = length;
    m_fileInfoLen = length;
    return RT_OK;
}

int CInfoFile::ReaddBlockInfo(unsigned char* aBuffer, unsigned& aLength) {
    long long at = FileInfoOffset + 4 + static_cast<long long>(m_fileInfoLen);
    unsigned length = 0;
    int ret = ReadU32(at, length);
    if (RT_FAILED(ret)) return ret;
    // The size query also returns RT_OK, so the caller must compare aLength with its buffer's
    // size: a buffer of 0 and a section of 48 gives 48 and leaves the buffer untouched.
    if (aLength < length) {
        aLength = length;
        return RT_OK;
    }
    ret = ReaddData(aBuffer, at + 4, length);
    if (RT_SUCCEEDED(ret)) aLength = length;
    return ret;
}
