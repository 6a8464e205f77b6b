// CEMDynamicBuffer, a zero-filled buffer that only grows, and CEMMemStore, the cursor over a
// borrowed or an own buffer that the memory archives are built on.
#pragma once

#include <stdint.h>
#include <string.h>

#include <new>

template <class T>
class CEMDynamicBuffer {
public:
    CEMDynamicBuffer() : m_pData(nullptr), m_nSize(0) {}
    ~CEMDynamicBuffer() { delete[] m_pData; }
    CEMDynamicBuffer(CEMDynamicBuffer const&) = delete;
    CEMDynamicBuffer& operator=(CEMDynamicBuffer const&) = delete;

    // 1 when the buffer holds at least aSize elements afterwards, 0 when memory cannot be had
    // (the old contents are then kept).
    int SetSize(unsigned int aSize) {
        if (m_nSize >= aSize) return 1;
        T* grown = new (std::nothrow) T[aSize];
        if (!grown) return 0;
        memset(grown, 0, sizeof(T) * aSize);
        if (m_nSize) memcpy(grown, m_pData, sizeof(T) * m_nSize);
        delete[] m_pData;
        m_pData = grown;
        m_nSize = aSize;
        return 1;
    }

    T* GetData() const { return m_pData; }
    unsigned int GetSize() const { return m_nSize; }

private:
    T* m_pData;
    unsigned int m_nSize;
};

// One position serves reading and writing. A borrowed buffer is used in place until a write
// outgrows it; the data then moves to the own buffer, which grows in whole steps.
class CEMMemStore {
public:
    enum { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

    CEMMemStore(unsigned int aInitialSize, unsigned int aGrowStep);
    // aOwnsBorrowed: the store frees the borrowed bytes with delete[] once it stops using them.
    CEMMemStore(unsigned char* aBorrowed, unsigned int aLength, int aOwnsBorrowed, unsigned int aInitialSize,
                unsigned int aGrowStep);
    ~CEMMemStore();
    CEMMemStore(CEMMemStore const&) = delete;
    CEMMemStore& operator=(CEMMemStore const&) = delete;

    // 0 only when the buffer cannot grow to aSize bytes.
    int Reserve(unsigned int aSize);
    unsigned int Write(unsigned char const* aData, unsigned int aLength);
    unsigned int Read(unsigned char* aData, unsigned int aLength);
    int Seek(int aOrigin, int aOffset);
    int Tell() const { return m_nPosition; }
    unsigned int GetSize() const { return m_nSize; }
    void AdjustSize();
    unsigned char* GetBuffer() const { return m_pBorrowed ? m_pBorrowed : m_Own.GetData(); }
    unsigned int GetBufferSize() const { return m_pBorrowed ? m_nBorrowedLength : m_Own.GetSize(); }

private:
    int MoveToOwnBuffer(unsigned int aSize);
    void ReleaseBorrowed();

    CEMDynamicBuffer<unsigned char> m_Own;
    unsigned char* m_pBorrowed;
    unsigned int m_nBorrowedLength;
    int m_bOwnsBorrowed;
    int m_nPosition;
    unsigned int m_nSize;
    unsigned int m_nGrowStep;
};
