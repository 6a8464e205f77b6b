/*
 * Builds URLs, HTTP client channels and server acceptors, and gives each to the caller with one
 * reference. Every create call clears its out pointer first, so a failure leaves it null. The
 * client calls take a URL that is already parsed and refuse one with a line break before any
 * channel is made. The manager keeps no state between calls.
 */
#include "RtChannelManager.h"

#include <new>

#include "RtChannelHttpClient.h"
#include "RtChannelHttpClientWithBrowerProxy.h"
#include "RtChannelHttpServerAcceptor.h"
#include "RtDebug.h"
#include "RtHttpUrl.h"

namespace {

CRtChannelManager s_ChannelManager;

// A line break in the URL would split the request line it is written into.
bool IsWritableUrl(CRtHttpUrl* aUrl) {
    return aUrl->GetAsciiSpec().find_first_of("\r\n") == CRtString::npos;
}

// aMade (one of ours, or null when it could not be made) with one reference for the caller.
template <class Made, class Interface>
int HandOver(Made* aMade, Interface*& aOut) {
    // Callers pass the result of a nothrow new straight in, so this is their only check for lack
    // of memory.
    if (!aMade) return RT_ERROR_OUT_OF_MEMORY;
    aMade->AddReference();
    aOut = aMade;
    return RT_OK;
}

}  // namespace

CRtChannelManager* CRtChannelManager::Instance() {
    return &s_ChannelManager;
}

int CRtChannelManager::CreateUrl(CRtHttpUrl*& aUrl, CRtString const& aText) {
    aUrl = nullptr;
    CRtHttpUrl* pUrl = new (std::nothrow) CRtHttpUrl();
    if (!pUrl) return RT_ERROR_OUT_OF_MEMORY;
    if (!pUrl->Init(aText)) {
        // No reference has been added yet, so the object is deleted directly.
        delete pUrl;
        return RT_ERROR_FAILURE;
    }
    pUrl->AddReference();
    aUrl = pUrl;
    return RT_OK;
}

int CRtChannelManager::CreateChannelHttpClient(IRtChannelHttpClient*& aClient, CRtHttpUrl* aURL,
                                               unsigned aFlags) {
    aClient = nullptr;
    RT_ASSERTE_RETURN(aURL, RT_ERROR_INVALID_ARG);
    if (!IsWritableUrl(aURL)) return RT_ERROR_INVALID_ARG;
    // Both conditions must hold: flags 2 with an http URL gives the browser-proxy client, while 2
    // with another scheme falls through to the plain client, which still receives the flags.
    if ((aFlags & CRtChannelHttpClient::FLAG_BROWSER_PROXY) &&
        aURL->GetScheme() == CRtHttpUrl::s_pszSchemeHttp)
        return HandOver(new (std::nothrow) CRtChannelHttpClientWithBrowerProxy(aURL, aFlags), aClient);
    return HandOver(new (std::nothrow) CRtChannelHttpClient(aURL, aFlags), aClient);
}

int CRtChannelManager::CreateChannelHttpClientWithProxy(IRtChannelHttpClient*& aClient, CRtHttpUrl* aURL,
                                                        CRtHttpProxyInfo* aProxy) {
    aClient = nullptr;
    RT_ASSERTE_RETURN(aURL, RT_ERROR_INVALID_ARG);
    if (!IsWritableUrl(aURL)) return RT_ERROR_INVALID_ARG;
    return HandOver(new (std::nothrow) CRtChannelHttpClient(aURL, aProxy), aClient);
}

int CRtChannelManager::CreateHttpAcceptor(IRtChannelServerAcceptor*& aAcceptor, unsigned aFlags) {
    aAcceptor = nullptr;
    return HandOver(new (std::nothrow) CRtChannelHttpServerAcceptor(aFlags), aAcceptor);
}
