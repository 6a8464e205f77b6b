// RTPPacket: an RTP packet that owns its bytes, read and written through its RTPHeader view.
#pragma once

#include "RTPHeader.h"

class RTPPacket {
public:
    // Copies aSize bytes; when the copy cannot be made the packet is empty (size 0).
    RTPPacket(unsigned char const* aBytes, unsigned aSize);
    // aSize zero bytes.
    explicit RTPPacket(unsigned aSize);
    ~RTPPacket();
    RTPPacket(RTPPacket const&) = delete;
    RTPPacket& operator=(RTPPacket const&) = delete;

    RTPHeader& GetHeader() { return m_header; }
    RTPHeader const& GetHeader() const { return m_header; }

private:
    void Attach(unsigned char* aBuffer, unsigned aSize);

    RTPHeader m_header;
};
