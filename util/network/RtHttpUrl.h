// CRtHttpUrl: a parsed http, https or file URL (scheme, host, port, path with query) and its text.
#pragma once

#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtString.h"

class CRtHttpUrl : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    static char const* const s_pszSchemeHttp;
    static char const* const s_pszSchemeHttps;
    static char const* const s_pszSchemeFile;

    CRtHttpUrl() = default;

    // "http://", "https://" or "file://" (any case) after leading blanks, then the authority and path.
    bool Init(CRtString const& aText);

    CRtString GetScheme() const { return m_strScheme; }
    CRtString GetHostName() const { return m_strHostName; }
    // From the first "/" after the authority on, query and fragment included.
    CRtString GetPath() const { return m_strPath; }
    unsigned short GetPort() const { return m_wPort; }
    // 80 for http, 443 for https, 0 otherwise.
    unsigned short GetDefaultPort() const;

    // 0 means the scheme's default.
    void SetPort(unsigned short aPort);
    // Empty means "/".
    void SetPath(CRtString const& aPath);
    // "host" or "host:port"; an empty or zero port means the default. False for an empty host.
    bool SetNameAndPort(CRtString const& aText);
    // The host, with ":port" when aWithPort is non-zero or the port is not the default.
    CRtString GetNameAndPort(int aWithPort) const;
    // scheme://host[:port]/path, cached until a part changes.
    CRtString GetAsciiSpec();

private:
    CRtString m_strAsciiSpec;
    CRtString m_strScheme;
    CRtString m_strPath;
    CRtString m_strHostName;
    unsigned short m_wPort = 0;
};
