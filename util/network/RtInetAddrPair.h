// Hash-map keys of the UDP layer: CRtPairIpPort names a local address (one endpoint per key),
// CRtPairInetAddr a peer seen from a local address (one transport per key).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>

#include "RtInetAddr.h"

class CRtPairIpPort {
public:
    // aIpAddr in network order, aPort in host order.
    CRtPairIpPort(uint32_t aIpAddr, uint16_t aPort) : m_dwIpAddr(aIpAddr), m_wPort(aPort) {}
    explicit CRtPairIpPort(CRtInetAddr const& aAddr)
        : CRtPairIpPort(aAddr.GetIpAddrInNetworkOrder(), aAddr.GetPort()) {}

    bool operator==(CRtPairIpPort const& aRight) const {
        return m_dwIpAddr == aRight.m_dwIpAddr && m_wPort == aRight.m_wPort;
    }
    bool operator!=(CRtPairIpPort const& aRight) const { return !(*this == aRight); }

    uint32_t m_dwIpAddr;
    uint16_t m_wPort;
};

class CRtPairInetAddr {
public:
    // Addresses and ports all in network order, as they stand in the socket addresses.
    CRtPairInetAddr(uint32_t aPeerIp, uint16_t aPeerPort, uint32_t aLocalIp, uint16_t aLocalPort)
        : m_dwPeerIp(aPeerIp), m_wPeerPort(aPeerPort), m_dwLocalIp(aLocalIp), m_wLocalPort(aLocalPort) {}
    CRtPairInetAddr(CRtInetAddr const& aPeer, CRtInetAddr const& aLocal)
        : CRtPairInetAddr(aPeer.GetIpAddrInNetworkOrder(), htons(aPeer.GetPort()),
                          aLocal.GetIpAddrInNetworkOrder(), htons(aLocal.GetPort())) {}

    bool operator==(CRtPairInetAddr const& aRight) const {
        return m_dwPeerIp == aRight.m_dwPeerIp && m_wPeerPort == aRight.m_wPeerPort &&
               m_dwLocalIp == aRight.m_dwLocalIp && m_wLocalPort == aRight.m_wLocalPort;
    }
    bool operator!=(CRtPairInetAddr const& aRight) const { return !(*this == aRight); }

    uint32_t m_dwPeerIp;
    uint16_t m_wPeerPort;
    uint32_t m_dwLocalIp;
    uint16_t m_wLocalPort;
};

namespace std {

template <>
struct hash<CRtPairIpPort> {
    size_t operator()(CRtPairIpPort const& aKey) const {
        return aKey.m_dwIpAddr ^ (static_cast<uint32_t>(aKey.m_wPort) * 65537u);
    }
};

template <>
struct hash<CRtPairInetAddr> {
    size_t operator()(CRtPairInetAddr const& aKey) const {
        int32_t h =
            static_cast<int32_t>(aKey.m_dwPeerIp ^ aKey.m_dwLocalIp ^ aKey.m_wPeerPort ^ aKey.m_wLocalPort);
        h ^= ShiftRight(h, 16);
        h ^= ShiftRight(h, 8);
        // Through 32 bits: the same value on 32- and 64-bit targets.
        return static_cast<uint32_t>(h);
    }

private:
    // Sign-propagating shift, spelt out: the right shift of a negative value is left to the compiler.
    static int32_t ShiftRight(int32_t aValue, int aBits) {
        return aValue < 0 ? ~(~aValue >> aBits) : aValue >> aBits;
    }
};

}  // namespace std
