/*
 * Builds an IPv4 socket address from a dotted text, a host name or a "host:port" string. The
 * address and port are stored in network order, and a non-empty host name marks an address still
 * waiting for its lookup. Each Set ends in the two-argument one, which parses dotted text directly
 * and passes other names to TryResolve; that can be called again later, since the name is kept
 * until a lookup succeeds.
 */
#include "RtInetAddr.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

#include "RtDebug.h"
#include "RtDnsManager.h"

// Built with a null name, for which Set returns before any lookup, so static initialisation does
// not reach the DNS manager.
CRtInetAddr const CRtInetAddr::s_rtInetAddrNull;

CRtInetAddr::CRtInetAddr() {
    Set(nullptr, 0);
}

CRtInetAddr::CRtInetAddr(char const* aHostName, unsigned short aPort) {
    Set(aHostName, aPort);
}

CRtInetAddr::CRtInetAddr(char const* aIpAddrAndPort) {
    Set(aIpAddrAndPort);
}

int CRtInetAddr::Set(char const* aHostName, unsigned short aPort) {
    ::memset(&m_SockAddr, 0, sizeof(m_SockAddr));
    m_SockAddr.sin_family = AF_INET;
    m_SockAddr.sin_port = htons(aPort);
    m_strHostName.clear();
    if (!aHostName || !*aHostName) return RT_OK;

    unsigned int nIp;
    if (IpAddrStringTo4Bytes(aHostName, nIp)) {
        m_SockAddr.sin_addr.s_addr = nIp;
        return RT_OK;
    }
    m_strHostName = aHostName;
    return TryResolve();
}

int CRtInetAddr::Set(char const* aIpAddrAndPort) {
    RT_ASSERTE_RETURN(aIpAddrAndPort, RT_ERROR_INVALID_ARG);
    char const* pColon = ::strchr(aIpAddrAndPort, ':');
    size_t nAddrLen;
    unsigned short nPort = 0;
    if (pColon) {
        nAddrLen = static_cast<size_t>(pColon - aIpAddrAndPort);
        // strtol rather than atoi: same value, defined on overflow.
        nPort = static_cast<unsigned short>(::strtol(pColon + 1, nullptr, 10));
    } else {
        RT_WARNING_TRACE("CRtInetAddr::Set, unknow aIpAddrAndPort=" << aIpAddrAndPort);
        nAddrLen = ::strlen(aIpAddrAndPort);
    }

    char szBuf[256];
    // The terminator needs one byte, so a host part may have at most 255 characters.
    RT_ASSERTE_RETURN((size_t)nAddrLen < sizeof(szBuf), RT_ERROR_NOT_AVAILABLE);
    ::memcpy(szBuf, aIpAddrAndPort, nAddrLen);
    szBuf[nAddrLen] = '\0';
    return Set(szBuf, nPort);
}

int CRtInetAddr::TryResolve() {
    RT_ASSERTE_RETURN(!IsResolved(), RT_OK);
    CRtDnsRecord* pRecord = nullptr;
    int rv = CRtDnsManager::Instance()->AsyncResolve(pRecord, m_strHostName, nullptr, 0, nullptr);
    if (RT_FAILED(rv)) return rv;
    RT_ASSERTE_RETURN(pRecord, RT_ERROR_FAILURE);

    // Uses the first address of the record. It is copied before the reference is released, and
    // clearing the name afterwards is what marks this object resolved.
    m_SockAddr.sin_addr.s_addr = *pRecord->begin();
    pRecord->ReleaseReference();
    m_strHostName.clear();
    return RT_OK;
}

int CRtInetAddr::SetIpAddrByString(char const* aIpAddr) {
    unsigned int nIp;
    if (!IpAddrStringTo4Bytes(aIpAddr, nIp)) return RT_ERROR_FAILURE;
    SetIpAddrBy4Bytes(nIp);
    return RT_OK;
}

void CRtInetAddr::SetIpAddrBy4Bytes(unsigned int aIpAddr) {
    m_SockAddr.sin_addr.s_addr = aIpAddr;
    m_strHostName.clear();
}

void CRtInetAddr::SetPort(unsigned short aPort) {
    m_SockAddr.sin_port = htons(aPort);
}

CRtString CRtInetAddr::GetIpDisplayName() const {
    return IsResolved() ? IpAddr4BytesToString(m_SockAddr.sin_addr.s_addr) : m_strHostName;
}

bool CRtInetAddr::operator==(CRtInetAddr const& aRight) const {
    return m_SockAddr.sin_addr.s_addr == aRight.m_SockAddr.sin_addr.s_addr &&
           m_SockAddr.sin_port == aRight.m_SockAddr.sin_port;
}

CRtString CRtInetAddr::IpAddr4BytesToString(unsigned int aIpAddr) {
    in_addr addr;
    addr.s_addr = aIpAddr;
    char szBuf[INET_ADDRSTRLEN];
    if (!::inet_ntop(AF_INET, &addr, szBuf, sizeof(szBuf))) return CRtString();
    return CRtString(szBuf);
}

bool CRtInetAddr::IpAddrStringTo4Bytes(char const* aIpAddr, unsigned int& aIpAddress) {
    aIpAddress = 0;
    if (!aIpAddr || !*aIpAddr) return true;
    in_addr addr;
    // Accepts just the full four-part form, so "10.1" is not an address here and Set treats it as
    // a host name. The result is already in network order and needs no htonl.
    if (::inet_pton(AF_INET, aIpAddr, &addr) != 1) return false;
    aIpAddress = addr.s_addr;
    return true;
}
