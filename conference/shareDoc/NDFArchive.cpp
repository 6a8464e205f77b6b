/*
 * Encodes the values of the annotation format on top of virtual byte operations, which do nothing
 * in the base class and go to a CEMMemStore in CNDFMemArchive. A read that comes up short is
 * recorded through SetReadFailed, so a caller can decode several fields before looking at the
 * outcome.
 */
#include "NDFArchive.h"

#include <limits.h>

#include <algorithm>

namespace {
const unsigned int kInitialBufferSize = 256;
const unsigned int kGrowStep = 4096;
}  // namespace

int CNDFArchive::Swap(void*, int) {
    return 0;
}

unsigned int CNDFArchive::Write(unsigned char const*, unsigned int) {
    return 0;
}

unsigned int CNDFArchive::Read(unsigned char*, unsigned int) {
    return 0;
}

int CNDFArchive::Seek(CNDFSeekType, long) {
    return 0;
}

int CNDFArchive::Tell() {
    return 0;
}

unsigned int CNDFArchive::GetArchiveSize() {
    return 0;
}

unsigned int CNDFArchive::GetRemainSize() {
    int position = Tell();
    unsigned int size = GetArchiveSize();
    // Guards the unsigned subtraction: at or past the end the answer is 0, not a wrapped count.
    if (position < 0 || static_cast<unsigned int>(position) >= size) return 0;
    return size - static_cast<unsigned int>(position);
}

CNDFArchive& CNDFArchive::operator>>(unsigned long& aValue) {
    // The archive holds 32 bits even where a long has 64. Starting from the old value lets a short
    // read keep the bytes it did not get.
    unsigned int value = static_cast<unsigned int>(aValue);
    *this >> value;
    aValue = value;
    return *this;
}

CNDFArchive& CNDFArchive::operator>>(long& aValue) {
    int value = static_cast<int>(aValue);
    *this >> value;
    // Widening keeps the sign: FF FF FF FF reads as -1 with either width of long.
    aValue = value;
    return *this;
}

// Converts in place before writing, so aValue must point to a copy the caller can spare.
CNDFArchive& CNDFArchive::WriteValue(void* aValue, int aLength) {
    Swap(aValue, aLength);
    Write(static_cast<unsigned char const*>(aValue), static_cast<unsigned int>(aLength));
    return *this;
}

CNDFArchive& CNDFArchive::ReadValue(void* aValue, int aLength) {
    // On a little-endian host the bytes that are there land in the low end of the value.
    if (Read(static_cast<unsigned char*>(aValue), static_cast<unsigned int>(aLength)) !=
        static_cast<unsigned int>(aLength))
        SetReadFailed();
    // Runs after a short read too, so the variable may then mix new and old bytes.
    Swap(aValue, aLength);
    return *this;
}

CNDFMemArchive::CNDFMemArchive() : m_Store(kInitialBufferSize, kGrowStep) {}

CNDFMemArchive::CNDFMemArchive(unsigned char* aBytes, unsigned int aLength, unsigned char aOwns)
    : m_Store(aBytes, aLength, aOwns, kInitialBufferSize, kGrowStep) {}

unsigned int CNDFMemArchive::Write(unsigned char const* aData, unsigned int aLength) {
    return m_Store.Write(aData, aLength);
}

unsigned int CNDFMemArchive::Read(unsigned char* aData, unsigned int aLength) {
    return m_Store.Read(aData, aLength);
}

int CNDFMemArchive::Seek(CNDFSeekType aOrigin, long aOffset) {
    // A long is wider than the position on some hosts.
    long offset = std::min<long>(std::max<long>(aOffset, INT_MIN), INT_MAX);
    // The cast fits after the clamp: where a long has 64 bits, 5000000000 becomes INT_MAX and does
    // not wrap to 705032704.
    return m_Store.Seek(aOrigin, static_cast<int>(offset));
}

int CNDFMemArchive::Tell() {
    return m_Store.Tell();
}

unsigned int CNDFMemArchive::GetArchiveSize() {
    return m_Store.GetSize();
}

// Fetch this again after a Write or Reserve, as either may move the data.
unsigned char* CNDFMemArchive::GetBuffer() {
    return m_Store.GetBuffer();
}

unsigned int CNDFMemArchive::GetBufferSize() {
    return m_Store.GetBufferSize();
}

// Only makes room: size and position stay as they are. Answers 0 when the memory cannot be had.
int CNDFMemArchive::Reserve(unsigned int aSize) {
    return m_Store.Reserve(aSize);
}

// Raises the size to the position, so bytes placed directly in the buffer count only once the
// position has moved past them.
void CNDFMemArchive::AdjustArchiveSize() {
    m_Store.AdjustSize();
}
