/*
 * Splits a URL text into scheme, host, port and path, and joins them again on request. Init finds
 * the scheme, then hands the authority to SetNameAndPort and the rest to SetPath, while a file URL
 * stores its path directly. The joined text is built on demand in GetAsciiSpec; an empty
 * m_strAsciiSpec marks it as stale, so a setter clears it.
 */
#include "RtHttpUrl.h"

#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

char const* const CRtHttpUrl::s_pszSchemeHttp = "http";
char const* const CRtHttpUrl::s_pszSchemeHttps = "https";
char const* const CRtHttpUrl::s_pszSchemeFile = "file";

namespace {

// Tried in this order; "https://" must not be taken for "http://" and more.
char const* const kSchemes[] = {CRtHttpUrl::s_pszSchemeHttps, CRtHttpUrl::s_pszSchemeHttp,
                                CRtHttpUrl::s_pszSchemeFile};

// aPos must not exceed the text's size, or the unsigned subtraction wraps.
bool StartsWithNoCase(CRtString const& aText, size_t aPos, CRtString const& aPrefix) {
    return aText.size() - aPos >= aPrefix.size() &&
           ::strncasecmp(aText.c_str() + aPos, aPrefix.c_str(), aPrefix.size()) == 0;
}

}  // namespace

bool CRtHttpUrl::Init(CRtString const& aText) {
    size_t pos = aText.find_first_not_of(' ');
    if (pos == CRtString::npos) return false;

    char const* pScheme = nullptr;
    for (char const* candidate : kSchemes) {
        if (StartsWithNoCase(aText, pos, CRtString(candidate) + "://")) {
            pScheme = candidate;
            break;
        }
    }
    if (!pScheme) return false;
    m_strScheme = pScheme;
    m_strAsciiSpec.clear();
    CRtString const rest = aText.substr(pos + m_strScheme.size() + 3);
    size_t const slash = rest.find('/');

    if (m_strScheme == s_pszSchemeFile) {
        m_strPath = slash == CRtString::npos ? rest : CRtString(rest.substr(slash));
        return true;
    }
    if (!SetNameAndPort(rest.substr(0, slash))) return false;
    SetPath(slash == CRtString::npos ? CRtString() : CRtString(rest.substr(slash)));
    return true;
}

unsigned short CRtHttpUrl::GetDefaultPort() const {
    if (m_strScheme == s_pszSchemeHttp) return 80;
    if (m_strScheme == s_pszSchemeHttps) return 443;
    return 0;
}

void CRtHttpUrl::SetPort(unsigned short aPort) {
    // The default depends on m_strScheme, so Init sets the scheme before it gets here.
    m_wPort = aPort ? aPort : GetDefaultPort();
    m_strAsciiSpec.clear();
}

void CRtHttpUrl::SetPath(CRtString const& aPath) {
    m_strPath = aPath.empty() ? CRtString("/") : aPath;
    m_strAsciiSpec.clear();
}

bool CRtHttpUrl::SetNameAndPort(CRtString const& aText) {
    if (aText.empty()) return false;
    size_t const colon = aText.find(':');
    CRtString const host = aText.substr(0, colon);
    if (host.empty()) return false;
    unsigned short const port =
        colon == CRtString::npos ? 0 : static_cast<unsigned short>(::atoi(aText.c_str() + colon + 1));
    m_strHostName = host;
    SetPort(port);
    return true;
}

CRtString CRtHttpUrl::GetNameAndPort(int aWithPort) const {
    CRtString text = m_strHostName;
    // For https, port 443 gives "a" and port 8443 gives "a:8443" when aWithPort is 0.
    if (aWithPort || m_wPort != GetDefaultPort()) {
        char port[16];
        ::snprintf(port, sizeof(port), ":%hu", m_wPort);
        text += port;
    }
    return text;
}

CRtString CRtHttpUrl::GetAsciiSpec() {
    if (m_strAsciiSpec.empty()) {
        m_strAsciiSpec = m_strScheme + "://" + GetNameAndPort(0);
        if (m_strPath.empty() || m_strPath[0] != '/') m_strAsciiSpec += "/";
        m_strAsciiSpec += m_strPath;
    }
    return m_strAsciiSpec;
}
