// The handshake units of reliable UDP: the two-byte control datagrams and the payloads of the
// connect request and connect response packets.
#pragma once

#include <stdint.h>

class CRtMessageBlock;

enum {
    RT_RUDP_CONTROL_LENGTH = 2,
    RT_RUDP_CONTROL_SYNC = 0x00,
    RT_RUDP_CONTROL_RESET = 0x05,
    // Ignored by a client waiting for the server's SYNC.
    RT_RUDP_CONTROL_IGNORED = 0x09,
    RT_RUDP_VERSION = 1,
    RT_RUDP_CONN_ACCEPTED = 0,
    RT_RUDP_CONN_REFUSED = 53,
};

// Shared by client and server; the server refuses any other.
constexpr uint32_t RT_RUDP_HANDSHAKE_CONSTANT = 0x5A17C3E9u;

// The first byte of a control datagram (SYNC, RESET, ...), or -1 when aData is none.
int RtRudpControlKind(char const* aData, unsigned aLength);
// The two bytes of a control datagram.
void RtRudpMakeControl(int aKind, char (&aBytes)[RT_RUDP_CONTROL_LENGTH]);

struct CRtRudpConnReq {
    enum { LENGTH = 11 };

    // Appends the 11 bytes to the block's free space; 0 or 10001.
    int Encode(CRtMessageBlock& aBlock) const;
    // 0 for exactly 11 bytes, else 10001.
    int Decode(CRtMessageBlock& aBlock);
    // Version 1 and the handshake constant.
    bool IsValid() const {
        return m_cVersion == RT_RUDP_VERSION && m_dwConstant == RT_RUDP_HANDSHAKE_CONSTANT;
    }

    uint8_t m_cVersion = RT_RUDP_VERSION;
    uint32_t m_dwConstant = RT_RUDP_HANDSHAKE_CONSTANT;
    uint8_t m_Ip[4] = {0, 0, 0, 0};  // network byte order
    uint16_t m_wPort = 0;
};

struct CRtRudpConnResp {
    enum { LENGTH = 2 };

    int Encode(CRtMessageBlock& aBlock) const;
    // 0 for exactly 2 bytes, else 10001.
    int Decode(CRtMessageBlock& aBlock);

    uint8_t m_cVersion = RT_RUDP_VERSION;
    uint8_t m_cResult = RT_RUDP_CONN_ACCEPTED;
};
