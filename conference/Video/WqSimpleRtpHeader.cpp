/*
 * Reads the fixed RTP header fields straight from the packet bytes. Each getter first asks
 * HeaderFits and gives 0 or false when the packet is too short, so a 0 may also be a real value.
 * validate is a separate, stricter check that the getters do not run.
 */
#include "WqSimpleRtpHeader.h"

namespace {
const unsigned kCsrcSize = 4;
const unsigned kExtensionPaddingAllowance = 8;
}  // namespace

// The view only reads; RTPHeader takes a writable pointer for its setters, which are not used here.
WqSimpleRtpHeader::WqSimpleRtpHeader(const unsigned char* aBuffer, unsigned aLength)
    : RTPHeader(const_cast<unsigned char*>(aBuffer), aLength) {}

unsigned char WqSimpleRtpHeader::get_version() const {
    return HeaderFits() ? static_cast<unsigned char>(get_buffer()[0] >> 6) : 0;
}

bool WqSimpleRtpHeader::get_pad_flag() const {
    return HeaderFits() && (get_buffer()[0] & 0x20) != 0;
}

bool WqSimpleRtpHeader::get_marker_flag() const {
    return HeaderFits() && (get_buffer()[1] & 0x80) != 0;
}

uint16_t WqSimpleRtpHeader::get_sequence_number() const {
    return static_cast<uint16_t>(ReadBigEndian(2, 2));
}

uint32_t WqSimpleRtpHeader::get_timestamp() const {
    return ReadBigEndian(4, 4);
}

uint32_t WqSimpleRtpHeader::get_sync_source() const {
    return ReadBigEndian(8, 4);
}

// The size test comes first, so get_header_size is asked only of a packet that holds the fixed
// header.
bool WqSimpleRtpHeader::HeaderFits() const {
    return get_buffer() && get_packet_size() >= RTP_FIXED_HEADER_SIZE && get_header_size() <= get_packet_size();
}

bool WqSimpleRtpHeader::validate() const {
    unsigned size = get_packet_size();
    if (!get_buffer() || size < RTP_FIXED_HEADER_SIZE) return false;
    unsigned fixedAndSources = RTP_FIXED_HEADER_SIZE + kCsrcSize * get_contrib_src_count();
    if (size < fixedAndSources || (get_buffer()[0] >> 6) != RTP_VERSION) return false;
    if ((get_buffer()[0] & 0x20) == 0) return true;
    // RTP's last padding byte counts the padding including itself, so 0 is invalid. With 20 bytes
    // and no sources, room is 8; an extension lowers it to 0 and any padding is refused.
    unsigned padding = get_buffer()[size - 1];
    unsigned room = size - fixedAndSources;
    if (get_extension_flag()) room = room > kExtensionPaddingAllowance ? room - kExtensionPaddingAllowance : 0;
    return padding != 0 && padding <= room;
}

uint32_t WqSimpleRtpHeader::ReadBigEndian(unsigned aOffset, unsigned aBytes) const {
    if (!HeaderFits()) return 0;
    uint32_t value = 0;
    for (unsigned i = 0; i < aBytes; ++i) value = value << 8 | get_buffer()[aOffset + i];
    return value;
}
