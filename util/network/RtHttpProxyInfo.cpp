/*
 * Fills in and compares proxy records. The text form of Init splits off the port and passes both
 * parts to the other Init, which rejects a blank host before it changes any member.
 */
#include "RtHttpProxyInfo.h"

#include <stdlib.h>

namespace {

CRtString TrimBlanks(CRtString const& aText) {
    size_t first = aText.find_first_not_of(" \t");
    if (first == CRtString::npos) return CRtString();
    size_t last = aText.find_last_not_of(" \t");
    return aText.substr(first, last - first + 1);
}

}  // namespace

int CRtHttpProxyInfo::Init(CRtString const& aHost, unsigned short aPort, PROXY_TYPE aType) {
    CRtString host = TrimBlanks(aHost);
    if (host.empty()) return RT_ERROR_INVALID_ARG;
    m_strHost = host;
    m_Type = aType;
    if (aPort == 0) aPort = IsSocks(aType) ? kDefaultSocksPort : kDefaultHttpPort;
    m_wPort = aPort;
    m_strAuthScheme.clear();
    return RT_OK;
}

int CRtHttpProxyInfo::Init(CRtString const& aHostAndPort, PROXY_TYPE aType) {
    size_t colon = aHostAndPort.find(':');
    if (colon == CRtString::npos) return Init(aHostAndPort, 0, aType);
    // With nothing after the colon, atoi gives 0: "proxy:" as HTTP_PROXY ends up with port 80.
    int port = ::atoi(aHostAndPort.c_str() + colon + 1);
    return Init(aHostAndPort.substr(0, colon), static_cast<unsigned short>(port), aType);
}

bool CRtHttpProxyInfo::Equal(CRtHttpProxyInfo const& aOther) const {
    // Kind and credentials take no part in the comparison.
    return this == &aOther || (m_strHost == aOther.m_strHost && m_wPort == aOther.m_wPort);
}
