// TransportAddress: the address of a server or peer (IP or host text, port, protocol), as the
// connection provider takes it and the session-server messages carry it.
#pragma once

#include "RtString.h"

// Fixed underlying type: a protocol read from the wire keeps any value.
enum Net_Protocol_Type : unsigned {
    NET_PROTOCOL_NONE = 0,
    NET_PROTOCOL_UDP = 1,
    NET_PROTOCOL_TCP = 2,
    NET_PROTOCOL_HTTP = 4,
    NET_PROTOCOL_SSL = 16,
    NET_PROTOCOL_RUDP = 32,
};

// The protocol's name in log lines; an empty name for any other value.
inline char const* NetProtocolName(unsigned aProtocol) {
    switch (aProtocol) {
        case NET_PROTOCOL_NONE: return "none";
        case NET_PROTOCOL_UDP: return "udp";
        case NET_PROTOCOL_TCP: return "tcp";
        case NET_PROTOCOL_HTTP: return "http";
        case NET_PROTOCOL_SSL: return "ssl";
        case NET_PROTOCOL_RUDP: return "rudp";
        default: return "";
    }
}

struct TransportAddress {
    CRtString ip;
    unsigned short port = 0;  // host order
    Net_Protocol_Type protocol = NET_PROTOCOL_NONE;

    bool operator==(TransportAddress const& aOther) const {
        return ip == aOther.ip && port == aOther.port && protocol == aOther.protocol;
    }
    bool operator!=(TransportAddress const& aOther) const { return !(*this == aOther); }
};
