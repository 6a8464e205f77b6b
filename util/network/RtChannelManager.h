// CRtChannelManager: the process-wide factory of the HTTP layer: parsed URLs, client channels and
// server acceptors.
#pragma once

#include "RtString.h"

class CRtHttpProxyInfo;
class CRtHttpUrl;
class IRtChannelHttpClient;
class IRtChannelServerAcceptor;

class CRtChannelManager {
public:
    // Built at load; lives as long as the process.
    static CRtChannelManager* Instance();

    // 0 with one reference for the caller; 10001 when aText does not parse, 10007 without memory.
    int CreateUrl(CRtHttpUrl*& aUrl, CRtString const& aText);
    // aFlags bit 1 (2) on an http URL makes the browser-proxy variant. 0, 10008 or 10007.
    int CreateChannelHttpClient(IRtChannelHttpClient*& aClient, CRtHttpUrl* aUrl, unsigned aFlags);
    // A channel that goes through aProxy. 0, 10008 or 10007.
    int CreateChannelHttpClientWithProxy(IRtChannelHttpClient*& aClient, CRtHttpUrl* aUrl,
                                         CRtHttpProxyInfo* aProxy);
    // An acceptor for HTTP server channels; aFlags bit 0 asks for packet framing. 0 or 10007.
    int CreateHttpAcceptor(IRtChannelServerAcceptor*& aAcceptor, unsigned aFlags);
};
