// Authentication challenges as a proxy or server may send them: the Digest parameter reader, the
// credentials made from what it read, the realm shown to the user; and SOCKS replies.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "RtHttpAuthenticator.h"
#include "RtHttpDigestAuth.h"
#include "RtHttpProxyManager.h"
#include "RtSocksProxyMessage.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    // Exactly the text and its terminating zero: a read past the end is caught.
    std::vector<char> text(aData, aData + aSize);
    text.push_back('\0');
    char const* challenge = text.data();
    CRtString asString(challenge);

    CRtHttpDigestAuth::CParams params;
    if (CRtHttpDigestAuth::ParseChallenge(challenge, params.m_strRealm, params.m_strNonce, params.m_strOpaque,
                                          params.m_nAlgorithm, params.m_nQop)) {
        params.m_strUserName = "user";
        params.m_strMethod = "GET";
        params.m_strUri = "/";
        params.m_strNonceCount = "00000001";
        params.m_strCnonce = "0123456789abcdef";
        CRtHttpDigestAuth::FormatCredentials(params);
    }
    IRtHttpAuthenticator::IsKnownScheme(IRtHttpAuthenticator::GetSchemeFromChallenge(asString));

    CRtHttpProxyInfo holder;
    holder.Init("proxy", 8080, CRtHttpProxyInfo::HTTP_PROXY);
    CRtHttpProxyManager::MakeAuthShowText(asString, holder);

    CRtString reply(reinterpret_cast<char const*>(aData), aSize);
    RtSocks::JudgeSocks5MethodReply(reply);
    RtSocks::JudgeSocks4Reply(reply);
    RtSocks::JudgeSocks5Reply(reply);
    return 0;
}
