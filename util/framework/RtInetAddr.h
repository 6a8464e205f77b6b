// CRtInetAddr: an IPv4 endpoint ready for the socket calls, holding the host name until it is resolved.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include "RtString.h"

class CRtInetAddr {
public:
    // 0.0.0.0 port 0.
    CRtInetAddr();
    // Same results as the Set of the same arguments; check IsResolved() for a pending name.
    CRtInetAddr(char const* aHostName, unsigned short aPort);
    explicit CRtInetAddr(char const* aIpAddrAndPort);

    // aHostName: null, empty, a dotted IPv4 text or a name to resolve; aPort in host order.
    // 0, or the DNS manager's result (10010 while the name is being looked up).
    int Set(char const* aHostName, unsigned short aPort);
    // "host:port"; a text without ':' is a host with port 0.
    int Set(char const* aIpAddrAndPort);
    // Takes the address of a cached lookup of the host name; 10010 while it is looked up.
    int TryResolve();

    // A dotted IPv4 text, or null/empty for 0; 10001 leaves the address as it was.
    int SetIpAddrByString(char const* aIpAddr);
    // aIpAddr in network order; the address becomes resolved.
    void SetIpAddrBy4Bytes(unsigned int aIpAddr);
    // aPort in host order.
    void SetPort(unsigned short aPort);

    // The dotted address when resolved, else the host name.
    CRtString GetIpDisplayName() const;
    CRtString const& GetHostName() const { return m_strHostName; }
    bool IsResolved() const { return m_strHostName.empty(); }
    unsigned short GetPort() const { return ntohs(m_SockAddr.sin_port); }
    unsigned int GetIpAddrInNetworkOrder() const { return m_SockAddr.sin_addr.s_addr; }

    // The socket address as the socket calls take it.
    sockaddr const* GetPtr() const { return reinterpret_cast<sockaddr const*>(&m_SockAddr); }
    // For the calls that fill the address (getsockname, getpeername, recvfrom); the name is left as it is.
    sockaddr* GetPtr() { return reinterpret_cast<sockaddr*>(&m_SockAddr); }
    int GetSize() const { return static_cast<int>(sizeof(m_SockAddr)); }

    // Same IPv4 address and port.
    bool operator==(CRtInetAddr const& aRight) const;
    bool operator!=(CRtInetAddr const& aRight) const { return !(*this == aRight); }

    // aIpAddr in network order; empty when it cannot be formatted.
    static CRtString IpAddr4BytesToString(unsigned int aIpAddr);
    // aIpAddress (network order) is 0 unless a dotted text is parsed; true also for a null or empty text.
    static bool IpAddrStringTo4Bytes(char const* aIpAddr, unsigned int& aIpAddress);

    static CRtInetAddr const s_rtInetAddrNull;

private:
    sockaddr_in m_SockAddr;
    CRtString m_strHostName;
};
