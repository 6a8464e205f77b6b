/*
 * Turns values and strings into archive bytes and back. The base class does the encoding on top of
 * its virtual Read, Write, Swap and Seek, whose defaults do nothing and return 0; CEMMemArchive
 * supplies the storage by handing these calls to its CEMMemStore. A value passes through Swap
 * before it is written and after it is read, so an override of Swap can change the byte order in
 * one place.
 */
#include "EMArchive.h"

#include <limits.h>

#include <algorithm>

namespace {
const unsigned int kInitialBufferSize = 1024;
// Growth step once a write has outgrown a caller's buffer.
const unsigned int kBorrowedGrowStep = 4096;
}  // namespace

int CEMArchive::Swap(void*, int) {
    return 0;
}
unsigned int CEMArchive::Write(unsigned char const*, unsigned int) {
    return 0;
}
unsigned int CEMArchive::Read(unsigned char*, unsigned int) {
    return 0;
}
int CEMArchive::Seek(CILSeekType, int) {
    return 0;
}
int CEMArchive::Tell() {
    return 0;
}
unsigned int CEMArchive::GetArchiveSize() {
    return 0;
}
CEMObject* CEMArchive::ReadObject() {
    return nullptr;
}
int CEMArchive::WriteObject(CEMObject*) {
    return 0;
}

unsigned int CEMArchive::GetRemainSize() {
    int position = Tell();
    unsigned int size = GetArchiveSize();
    // A position at or past the end gives 0; the unsigned subtraction below would otherwise wrap
    // to a huge count.
    if (position < 0 || static_cast<unsigned int>(position) >= size) return 0;
    return size - static_cast<unsigned int>(position);
}

// The text "ab" is stored as 02 00 61 62 and the result is 4. An empty string stores just its zero
// length and returns 2.
unsigned int CEMArchive::WriteString(char const* aText, unsigned int aLength) {
    // Peers refuse longer strings the same way: nothing at all is written.
    if (aLength > MAX_STRING_LENGTH) return 0;
    if (aLength && !aText) return 0;
    unsigned int written = 0;
    // The limit tested above keeps this narrowing free of loss.
    unsigned short length = static_cast<unsigned short>(aLength);
    Swap(&length, sizeof(length));
    written += Write(reinterpret_cast<unsigned char const*>(&length), sizeof(length));
    if (aLength) written += Write(reinterpret_cast<unsigned char const*>(aText), aLength);
    return written;
}

CEMArchive& CEMArchive::operator<<(CRtString const& aText) {
    // A size beyond 32 bits must not wrap into an acceptable length.
    WriteString(aText.data(), static_cast<unsigned int>(std::min<size_t>(aText.size(), UINT_MAX)));
    return *this;
}

CEMArchive& CEMArchive::operator>>(CRtString& aText) {
    // Starts at 0, so an archive with nothing left leaves the string alone.
    unsigned short length = 0;
    *this >> length;
    if (length == 0 || length > MAX_STRING_LENGTH) return *this;
    if (length > GetRemainSize()) {
        // A cut message: the string keeps its value and nothing after it can be read.
        Seek(ILSeekEnd, 0);
        return *this;
    }
    // Filled aside and swapped in only after a full read, so a failed one cannot leave half a
    // string.
    CRtString text(length, '\0');
    if (Read(reinterpret_cast<unsigned char*>(&text[0]), length) == length) aText.swap(text);
    return *this;
}

// Swap works in place, which is why the operators take their argument by value: only their copy is
// altered.
CEMArchive& CEMArchive::WriteValue(void* aValue, int aLength) {
    Swap(aValue, aLength);
    Write(static_cast<unsigned char const*>(aValue), static_cast<unsigned int>(aLength));
    return *this;
}

CEMArchive& CEMArchive::ReadValue(void* aValue, int aLength) {
    // On a little-endian host the bytes that are there land in the low end of the value.
    Read(static_cast<unsigned char*>(aValue), static_cast<unsigned int>(aLength));
    // With only the bytes 34 12 left, an int that held 0 becomes 0x1234.
    Swap(aValue, aLength);
    return *this;
}

// A step of 0 or less becomes 1, which grows the buffer to exactly the size needed.
CEMMemArchive::CEMMemArchive(int aGrowStep)
    : m_Store(kInitialBufferSize, aGrowStep > 0 ? static_cast<unsigned int>(aGrowStep) : 1) {}

CEMMemArchive::CEMMemArchive(unsigned char* aBuffer, unsigned int aLength, int aOwnsBuffer)
    : m_Store(aBuffer, aLength, aOwnsBuffer, kInitialBufferSize, kBorrowedGrowStep) {}

unsigned int CEMMemArchive::Write(unsigned char const* aData, unsigned int aLength) {
    return m_Store.Write(aData, aLength);
}

unsigned int CEMMemArchive::Read(unsigned char* aData, unsigned int aLength) {
    return m_Store.Read(aData, aLength);
}

// CILSeekType has the same numbers as the store's origins, so it passes through unconverted; keep
// the two in step.
int CEMMemArchive::Seek(CILSeekType aOrigin, int aOffset) {
    return m_Store.Seek(aOrigin, aOffset);
}

int CEMMemArchive::Tell() {
    return m_Store.Tell();
}

unsigned int CEMMemArchive::GetArchiveSize() {
    return m_Store.GetSize();
}

// The pointer holds only until a write makes the buffer grow.
unsigned char* CEMMemArchive::GetBuffer() {
    return m_Store.GetBuffer();
}
