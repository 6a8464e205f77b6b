/*
 * Gives a packet its own heap bytes, copied or zeroed, with the header view holding the only
 * pointer to them.
 */
#include "RTPPacket.h"

#include <string.h>

#include <new>

RTPPacket::RTPPacket(unsigned char const* aBytes, unsigned aSize) {
    unsigned char* buffer = (aBytes && aSize > 0) ? new (std::nothrow) unsigned char[aSize] : nullptr;
    if (buffer) {
        memcpy(buffer, aBytes, aSize);
    }
    Attach(buffer, aSize);
}

RTPPacket::RTPPacket(unsigned aSize) {
    unsigned char* buffer = aSize > 0 ? new (std::nothrow) unsigned char[aSize]() : nullptr;
    Attach(buffer, aSize);
}

RTPPacket::~RTPPacket() {
    // Frees through the view, so never assign another view to what GetHeader returns.
    delete[] m_header.get_buffer();
}

// A null buffer gives a view of size 0.
void RTPPacket::Attach(unsigned char* aBuffer, unsigned aSize) {
    m_header = RTPHeader(aBuffer, aSize);
}
