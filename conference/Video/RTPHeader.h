// RTPHeader: a view over the bytes of one RTP packet that reads its layout and writes its
// fixed header fields in network byte order. It never owns the bytes.
#pragma once

#include <stdint.h>

class RTPHeader {
public:
    enum { RTP_FIXED_HEADER_SIZE = 12, RTP_VERSION = 2 };

    RTPHeader();
    RTPHeader(unsigned char* aBuffer, unsigned aPacketSize);

    // Reverse the byte order of a value.
    static uint16_t SwapInt16(uint16_t aValue);
    static uint32_t SwapInt32(uint32_t aValue);

    // Setters need at least the fixed 12-byte header; shorter views are left unchanged.
    void set_version(unsigned char aVersion);
    void set_marker_flag(bool aMarker);
    void set_payload_type(unsigned char aType);
    void set_sequence_number(uint16_t aSequence);
    void set_timestamp(uint32_t aTimestamp);
    void set_sync_source(uint32_t aSsrc);

    bool get_extension_flag() const;
    unsigned char get_contrib_src_count() const;
    // Fixed header, contributing sources and extension; may exceed the packet size
    // when the packet is cut short, in which case there is no payload.
    unsigned get_header_size() const;
    unsigned get_payload_size() const { return m_nPayloadLength; }
    // Null when the header does not fit in the packet.
    unsigned char* get_payload_ptr() const;
    unsigned char* get_buffer() const { return m_pBuffer; }
    unsigned get_packet_size() const { return m_nPacketSize; }

private:
    bool HasFixedHeader() const { return m_pBuffer && m_nPacketSize >= RTP_FIXED_HEADER_SIZE; }
    void WriteBigEndian(unsigned aOffset, uint32_t aValue, unsigned aBytes);

    unsigned char* m_pBuffer;
    unsigned m_nPayloadLength;
    unsigned m_nPacketSize;
};
