// CNDFArchive and CNDFMemArchive: the little-endian byte archive of NDF messages and objects.
#pragma once

#include "EMDynamicBuffer.h"

template <class T>
using CNDFDynamicBuffer = CEMDynamicBuffer<T>;

class CNDFArchive {
public:
    enum CNDFSeekType { NDFSeekBegin = 0, NDFSeekCurrent = 1, NDFSeekEnd = 2 };

    CNDFArchive() : m_bReadFailed(false) {}
    virtual ~CNDFArchive() = default;

    // Byte-order conversion of a value; the archive keeps the host's little-endian order.
    virtual int Swap(void* aData, int aLength);
    virtual unsigned int Write(unsigned char const* aData, unsigned int aLength);
    virtual unsigned int Read(unsigned char* aData, unsigned int aLength);
    virtual int Seek(CNDFSeekType aOrigin, long aOffset);
    virtual int Tell();
    virtual unsigned int GetArchiveSize();

    // Bytes between the position and the end of the archived data: the bound for any count read.
    unsigned int GetRemainSize();
    // Set once a typed read found fewer bytes than its width; stays set.
    bool IsReadFailed() const { return m_bReadFailed; }
    void SetReadFailed() { m_bReadFailed = true; }

    CNDFArchive& operator<<(unsigned char aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator<<(char aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator<<(unsigned short aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator<<(short aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator<<(unsigned int aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator<<(int aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    // Longs travel as 4 bytes whatever the host's width.
    CNDFArchive& operator<<(unsigned long aValue) { return *this << static_cast<unsigned int>(aValue); }
    CNDFArchive& operator<<(long aValue) { return *this << static_cast<int>(aValue); }
    CNDFArchive& operator<<(float aValue) { return WriteValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator<<(double aValue) { return WriteValue(&aValue, sizeof(aValue)); }

    // At the end of the data the variable gets only the bytes that were there.
    CNDFArchive& operator>>(unsigned char& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator>>(char& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator>>(unsigned short& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator>>(short& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator>>(unsigned int& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator>>(int& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator>>(unsigned long& aValue);
    CNDFArchive& operator>>(long& aValue);
    CNDFArchive& operator>>(float& aValue) { return ReadValue(&aValue, sizeof(aValue)); }
    CNDFArchive& operator>>(double& aValue) { return ReadValue(&aValue, sizeof(aValue)); }

private:
    CNDFArchive& WriteValue(void* aValue, int aLength);
    CNDFArchive& ReadValue(void* aValue, int aLength);

    bool m_bReadFailed;
};

class CNDFMemArchive : public CNDFArchive {
public:
    CNDFMemArchive();
    // Reads and writes a caller's bytes in place; aOwns makes the archive free them with delete[].
    CNDFMemArchive(unsigned char* aBytes, unsigned int aLength, unsigned char aOwns);

    unsigned int Write(unsigned char const* aData, unsigned int aLength) override;
    unsigned int Read(unsigned char* aData, unsigned int aLength) override;
    int Seek(CNDFSeekType aOrigin, long aOffset) override;
    int Tell() override;
    unsigned int GetArchiveSize() override;

    // The caller's bytes until a write outgrows them, then the own buffer.
    unsigned char* GetBuffer();
    unsigned int GetBufferSize();
    // 0 only when the buffer cannot grow to aSize bytes.
    int Reserve(unsigned int aSize);
    void AdjustArchiveSize();

private:
    CEMMemStore m_Store;
};
