// WqSimpleRtpHeader: the receiver's read-only view of one RTP packet: RTPHeader's layout plus the
// fixed-header fields and the checks the receive path needs.
#pragma once

#include <stdint.h>

#include "RTPHeader.h"

class WqSimpleRtpHeader : public RTPHeader {
public:
    WqSimpleRtpHeader(const unsigned char* aBuffer, unsigned aLength);

    unsigned char get_version() const;
    bool get_pad_flag() const;
    bool get_marker_flag() const;
    uint16_t get_sequence_number() const;
    uint32_t get_timestamp() const;
    uint32_t get_sync_source() const;

    // The fixed header, the contributing sources and the extension all lie inside the packet.
    bool HeaderFits() const;
    // Version 2, room for the fixed header and the contributing sources, and any padding count
    // no larger than the bytes after them (8 fewer with an extension).
    bool validate() const;

private:
    uint32_t ReadBigEndian(unsigned aOffset, unsigned aBytes) const;
};
