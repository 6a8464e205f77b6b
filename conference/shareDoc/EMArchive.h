// CEMArchive and CEMMemArchive: the little-endian byte archive that document sharing and the
// annotation format are written into and read from.
#pragma once

#include "EMDynamicBuffer.h"
#include "RtString.h"

class CEMObject;

class CEMArchive {
public:
    enum CILSeekType { ILSeekBegin = 0, ILSeekCurrent = 1, ILSeekEnd = 2 };

    // Strings longer than this are not written at all, and not read.
    enum { MAX_STRING_LENGTH = 0x7FFE };

    virtual ~CEMArchive() = default;

    // Byte-order conversion of a value; the archive keeps the host's little-endian order.
    virtual int Swap(void* aData, int aLength);
    virtual unsigned int Write(unsigned char const* aData, unsigned int aLength);
    virtual unsigned int Read(unsigned char* aData, unsigned int aLength);
    virtual int Seek(CILSeekType aOrigin, int aOffset);
    virtual int Tell();
    virtual unsigned int GetArchiveSize();
    // Writes the u16 length and the bytes; returns the bytes written (0 for a refused string).
    virtual unsigned int WriteString(char const* aText, unsigned int aLength);
    // Object streaming is not provided.
    virtual CEMObject* ReadObject();
    virtual int WriteObject(CEMObject* aObject);

    // Bytes between the position and the end of the archived data: the bound for any count read.
    unsigned int GetRemainSize();

    CEMArchive& operator<<(unsigned char aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CEMArchive& operator<<(char aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CEMArchive& operator<<(unsigned short aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CEMArchive& operator<<(unsigned int aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CEMArchive& operator<<(int aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CEMArchive& operator<<(CRtString const& aText);

    // At the end of the data the variable gets only the bytes that were there.
    CEMArchive& operator>>(unsigned char& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CEMArchive& operator>>(char& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CEMArchive& operator>>(unsigned short& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CEMArchive& operator>>(unsigned int& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CEMArchive& operator>>(int& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    // A length of 0 or above MAX_STRING_LENGTH leaves the string as it was; so does a length beyond
    // the remaining bytes, which also moves the position to the end.
    CEMArchive& operator>>(CRtString& aText);

private:
    CEMArchive& WriteValue(void* aValue, int aLength);
    CEMArchive& ReadValue(void* aValue, int aLength);
};

class CEMMemArchive : public CEMArchive {
public:
    // Owns a growing buffer, aGrowStep bytes at a time.
    explicit CEMMemArchive(int aGrowStep);
    // Reads a caller's bytes in place; aOwnsBuffer makes the archive free them with delete[].
    CEMMemArchive(unsigned char* aBuffer, unsigned int aLength, int aOwnsBuffer);

    unsigned int Write(unsigned char const* aData, unsigned int aLength) override;
    unsigned int Read(unsigned char* aData, unsigned int aLength) override;
    int Seek(CILSeekType aOrigin, int aOffset) override;
    int Tell() override;
    unsigned int GetArchiveSize() override;

    // Start of the active buffer: the borrowed one until a write outgrows it.
    unsigned char* GetBuffer();

private:
    CEMMemStore m_Store;
};
