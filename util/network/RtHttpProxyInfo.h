// CRtHttpProxyInfo: one proxy (host, port, kind) with the user name, password and authentication
// scheme used with it; the HTTP client channel also keeps an origin server's credentials in one.
#pragma once

#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtString.h"

class CRtHttpProxyInfo : public CRtReferenceControlT<CRtMutexThread> {
public:
    // 1 and 2 are HTTP proxies (HTTP and HTTPS server settings), 3 SOCKS4, anything above SOCKS5.
    enum PROXY_TYPE {
        HTTP_PROXY = 1,
        HTTPS_PROXY = 2,
        SOCKS4_PROXY = 3,
        SOCKS5_PROXY = 4,
    };

    static unsigned short const kDefaultHttpPort = 80;
    static unsigned short const kDefaultSocksPort = 1080;

    CRtHttpProxyInfo() = default;

    // The host is trimmed of blanks and must not be empty (10008); a port of 0 takes the type's
    // default; the remembered scheme is emptied. 0 on success.
    int Init(CRtString const& aHost, unsigned short aPort, PROXY_TYPE aType);
    // "host" or "host:port" (split at the first colon, the port read with atoi).
    int Init(CRtString const& aHostAndPort, PROXY_TYPE aType);

    // The same object, or byte-equal hosts and equal ports.
    bool Equal(CRtHttpProxyInfo const& aOther) const;

    static bool IsSocks(PROXY_TYPE aType) { return aType > HTTPS_PROXY; }

    CRtString const& GetHostName() const { return m_strHost; }
    unsigned short GetPort() const { return m_wPort; }
    PROXY_TYPE GetProxyType() const { return m_Type; }

    CRtString const& GetUserName() const { return m_strUserName; }
    CRtString const& GetPassword() const { return m_strPassword; }
    CRtString const& GetAuthScheme() const { return m_strAuthScheme; }
    void SetUserName(CRtString const& aUserName) { m_strUserName = aUserName; }
    // Never written to the log.
    void SetPassword(CRtString const& aPassword) { m_strPassword = aPassword; }
    void SetAuthScheme(CRtString const& aScheme) { m_strAuthScheme = aScheme; }

private:
    CRtString m_strUserName;
    CRtString m_strPassword;
    CRtString m_strAuthScheme;
    CRtString m_strHost;
    unsigned short m_wPort = 0;
    PROXY_TYPE m_Type = HTTP_PROXY;
};
