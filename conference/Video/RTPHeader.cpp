/*
 * Reads and writes RTP header fields directly in the packet's bytes. Setters replace only their
 * own bits and skip views shorter than the fixed header, while getters give 0 or false for an
 * empty view. get_header_size decides where the payload starts: the constructor uses it once for
 * the stored payload length, and get_payload_ptr works it out anew on each call. After changing
 * the source count or extension flag in the buffer, make a new view, or the two disagree.
 */
#include "RTPHeader.h"

namespace {
const unsigned kCsrcSize = 4;
const unsigned kExtensionHeaderSize = 4;

// Going byte by byte makes this independent of host byte order and alignment: 12 34 gives 0x1234.
uint16_t ReadBigEndian16(unsigned char const* aBytes) {
    return static_cast<uint16_t>((aBytes[0] << 8) | aBytes[1]);
}
}  // namespace

RTPHeader::RTPHeader() : m_pBuffer(nullptr), m_nPayloadLength(0), m_nPacketSize(0) {}

RTPHeader::RTPHeader(unsigned char* aBuffer, unsigned aPacketSize)
    : m_pBuffer(aBuffer), m_nPayloadLength(0), m_nPacketSize(aBuffer ? aPacketSize : 0) {
    // Relies on the buffer and packet size set in the initializer list; a null buffer has size 0
    // there, so no byte is touched.
    unsigned headerSize = get_header_size();
    m_nPayloadLength = m_nPacketSize > headerSize ? m_nPacketSize - headerSize : 0;
}

uint16_t RTPHeader::SwapInt16(uint16_t aValue) {
    return static_cast<uint16_t>((aValue << 8) | (aValue >> 8));
}

uint32_t RTPHeader::SwapInt32(uint32_t aValue) {
    return (aValue << 24) | ((aValue << 8) & 0x00FF0000u) | ((aValue >> 8) & 0x0000FF00u) | (aValue >> 24);
}

void RTPHeader::set_version(unsigned char aVersion) {
    if (HasFixedHeader()) {
        // The mask keeps the low six bits, which hold other fields; version 2 sets the top bits to
        // 0x80.
        m_pBuffer[0] = static_cast<unsigned char>((m_pBuffer[0] & 0x3F) | ((aVersion & 0x03) << 6));
    }
}

void RTPHeader::set_marker_flag(bool aMarker) {
    if (HasFixedHeader()) {
        m_pBuffer[1] = static_cast<unsigned char>((m_pBuffer[1] & 0x7F) | (aMarker ? 0x80 : 0));
    }
}

void RTPHeader::set_payload_type(unsigned char aType) {
    if (HasFixedHeader()) {
        // Bit 7 is the marker and must survive, just as the marker setter keeps these seven bits.
        m_pBuffer[1] = static_cast<unsigned char>((m_pBuffer[1] & 0x80) | (aType & 0x7F));
    }
}

void RTPHeader::set_sequence_number(uint16_t aSequence) {
    WriteBigEndian(2, aSequence, 2);
}

void RTPHeader::set_timestamp(uint32_t aTimestamp) {
    WriteBigEndian(4, aTimestamp, 4);
}

void RTPHeader::set_sync_source(uint32_t aSsrc) {
    WriteBigEndian(8, aSsrc, 4);
}

bool RTPHeader::get_extension_flag() const {
    return m_nPacketSize > 0 && (m_pBuffer[0] & 0x10) != 0;
}

unsigned char RTPHeader::get_contrib_src_count() const {
    return m_nPacketSize > 0 ? static_cast<unsigned char>(m_pBuffer[0] & 0x0F) : 0;
}

unsigned RTPHeader::get_header_size() const {
    if (m_nPacketSize == 0) {
        return 0;
    }
    // Two contributing sources give 12 + 4 * 2 = 20 bytes; the 4-bit count allows at most 72.
    unsigned size = RTP_FIXED_HEADER_SIZE + kCsrcSize * get_contrib_src_count();
    if (!get_extension_flag()) {
        return size;
    }
    // The extension's words are read only where the packet holds them.
    if (m_nPacketSize < size + kExtensionHeaderSize) {
        // Larger than the packet on purpose, so the callers find no payload.
        return size + kExtensionHeaderSize;
    }
    unsigned char const* extension = m_pBuffer + size;
    if (ReadBigEndian16(extension) != 0) {
        return size + 2;
    }
    // The length field counts 32-bit words after the 4-byte extension header: 12 + 4 + 4 * 2 = 24
    // for two words.
    return size + kExtensionHeaderSize + 4u * ReadBigEndian16(extension + 2);
}

unsigned char* RTPHeader::get_payload_ptr() const {
    unsigned headerSize = get_header_size();
    // A header that fills the packet exactly passes, giving a pointer just past the last byte;
    // check the payload size before reading.
    if (m_nPacketSize == 0 || headerSize > m_nPacketSize) {
        return nullptr;
    }
    return m_pBuffer + headerSize;
}

void RTPHeader::WriteBigEndian(unsigned aOffset, uint32_t aValue, unsigned aBytes) {
    if (!HasFixedHeader()) {
        return;
    }
    for (unsigned i = 0; i < aBytes; ++i) {
        // For two bytes of 0x1234 the shifts are 8 and 0, writing 12 and then 34.
        m_pBuffer[aOffset + i] = static_cast<unsigned char>(aValue >> (8 * (aBytes - 1 - i)));
    }
}
