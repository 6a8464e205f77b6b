// Reliable-UDP datagrams written out from the wire format, for tests that play the other side.
#pragma once

#include <initializer_list>
#include <string>

namespace rttest {

inline std::string Bytes(std::initializer_list<int> aBytes) {
    std::string out;
    for (int b : aBytes) out.push_back(static_cast<char>(b));
    return out;
}

inline std::string RudpSync() {
    return Bytes({0x00, 0xFF});
}

inline std::string RudpReset() {
    return Bytes({0x05, 0xFF});
}

// No acknowledgements; type 1, reliable, packet number 0, not split, 11 bytes (compressed 1 1 1011),
// aligned; then version 1, the 32-bit constant little-endian, the IPv4 address, the port little-endian.
inline std::string RudpConnectRequest(unsigned aConstant, std::initializer_list<int> aIp, unsigned aPort) {
    std::string out = Bytes({0x00, 0xA0, 0x00, 0x07, 0x60, 0x01});
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(aConstant >> shift));
    for (int b : aIp) out.push_back(static_cast<char>(b));
    out.push_back(static_cast<char>(aPort & 0xFF));
    out.push_back(static_cast<char>(aPort >> 8));
    return out;
}

// The acknowledgement of packet 0 (count 1 as 1 1 0001, single, 00 00), then type 2, unreliable,
// not split, 2 bytes (1 1 0010), aligned {1, 53}.
inline std::string RudpRefusalAckingPacket0() {
    return Bytes({0xE3, 0x00, 0x00, 0x02, 0x0C, 0x80, 0x01, 0x35});
}

}  // namespace rttest
