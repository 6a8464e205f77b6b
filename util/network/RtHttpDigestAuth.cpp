/*
 * Answers a Digest challenge by hashing user name, password, method and path together with the
 * server's nonce. do_GenerateCredentials first collects the request data from the channel, lets
 * ParseChallenge fill in the server's parameters, adds the nonce count and the client nonce, and
 * hands the finished CParams to FormatCredentials, which calls ComputeResponse for the hash. Hash
 * and text are made from the same CParams and must agree on its values. The source of the client
 * nonce is shared by all objects, while the nonce count belongs to one object.
 */
#include "RtHttpDigestAuth.h"

#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>

#include "RtAutoPtr.h"
#include "RtChannelHttpInterface.h"
#include "RtDebug.h"
#include "RtHttpUrl.h"
#include "RtMd5.h"

char const* const CRtHttpDigestAuth::s_pszDigestAuth = "Digest";

namespace {

// "Digest" and its blank.
size_t const kSchemeLength = 7;
size_t const kMd5Length = 16;
char const kHexDigits[] = "0123456789abcdef";

// One pointer for all objects. It is never null, because SetCnonceSource replaces null by the
// default, so do_GenerateCredentials calls it unchecked.
CRtHttpDigestAuth::CnonceSource s_CnonceSource = &CRtHttpDigestAuth::MakeRandomCnonce;

bool IsBlank(char aChar) {
    return aChar == ' ' || aChar == '\t' || aChar == '\r' || aChar == '\n';
}

CRtString ToHex(unsigned char const* aBytes, size_t aLength) {
    CRtString hex;
    for (size_t i = 0; i < aLength; ++i) {
        hex += kHexDigits[aBytes[i] >> 4];
        hex += kHexDigits[aBytes[i] & 0x0F];
    }
    return hex;
}

CRtString Md5(CRtString const& aText) {
    unsigned char digest[kMd5Length];
    RtMD5(reinterpret_cast<unsigned char const*>(aText.data()), aText.size(), digest);
    // The raw digest may contain zero bytes, so the length is passed along instead of relying on a
    // terminator.
    return CRtString(reinterpret_cast<char const*>(digest), kMd5Length);
}

CRtString Md5Hex(CRtString const& aText) {
    CRtString raw = Md5(aText);
    return ToHex(reinterpret_cast<unsigned char const*>(raw.data()), raw.size());
}

// Whole names only, without regard to case: "auth" does not match "auth-int".
bool NameIs(CRtString const& aName, char const* aExpected) {
    return aName.size() == ::strlen(aExpected) && ::strcasecmp(aName.c_str(), aExpected) == 0;
}

// "auth, auth-int" gives the tokens "auth", "" and "auth-int" and so the flags 1 | 2 = 3; the
// empty token matches nothing.
int QopFlags(CRtString const& aValue) {
    int flags = 0;
    size_t pos = 0;
    while (pos < aValue.size()) {
        size_t end = aValue.find_first_of(" \t\r\n,", pos);
        if (end == CRtString::npos) end = aValue.size();
        CRtString token = aValue.substr(pos, end - pos);
        if (NameIs(token, "auth")) flags |= CRtHttpDigestAuth::QOP_AUTH;
        if (NameIs(token, "auth-int")) flags |= CRtHttpDigestAuth::QOP_AUTH_INT;
        pos = end + 1;
    }
    return flags;
}

// Reads the parameters of a challenge; every step checks the end of the text first.
class CChallengeReader {
public:
    CChallengeReader(char const* aText) : m_pCur(aText), m_pEnd(aText + ::strlen(aText)) {
        // A text shorter than the scheme and its blank, such as "Digest", leaves the cursor at the
        // end instead of beyond it.
        m_pCur += std::min(kSchemeLength, static_cast<size_t>(m_pEnd - m_pCur));
    }

    // False at the end of the text.
    bool SkipSeparators() {
        while (m_pCur < m_pEnd && (*m_pCur == ',' || IsBlank(*m_pCur))) ++m_pCur;
        return m_pCur < m_pEnd;
    }

    // False when the text ends inside the name or before its value.
    bool ReadName(CRtString& aName) {
        char const* pStart = m_pCur;
        while (m_pCur < m_pEnd && !IsBlank(*m_pCur) && *m_pCur != '=') ++m_pCur;
        aName.assign(pStart, m_pCur);
        while (m_pCur < m_pEnd && (IsBlank(*m_pCur) || *m_pCur == '=')) ++m_pCur;
        // True guarantees one more character, which ReadValue reads without a check of its own.
        return m_pCur < m_pEnd;
    }

    // False for a quoted value without its closing quote.
    bool ReadValue(CRtString& aValue) {
        // Inside quotes, commas and blanks belong to the value, as in qop="auth,auth-int"; without
        // quotes they end it.
        if (*m_pCur == '"') {
            char const* pStart = ++m_pCur;
            while (m_pCur < m_pEnd && *m_pCur != '"') ++m_pCur;
            if (m_pCur == m_pEnd) return false;
            aValue.assign(pStart, m_pCur++);
            return true;
        }
        char const* pStart = m_pCur;
        while (m_pCur < m_pEnd && !IsBlank(*m_pCur) && *m_pCur != ',') ++m_pCur;
        aValue.assign(pStart, m_pCur);
        return true;
    }

private:
    char const* m_pCur;
    char const* m_pEnd;
};

}  // namespace

void CRtHttpDigestAuth::SetCnonceSource(CnonceSource aSource) {
    s_CnonceSource = aSource ? aSource : &CRtHttpDigestAuth::MakeRandomCnonce;
}

CRtString CRtHttpDigestAuth::MakeRandomCnonce() {
    CRtString cnonce;
    for (int i = 0; i < 16; ++i) {
        // The digit index runs from 0 to 14: lrand48 stays below 2^31.
        int index = static_cast<int>(15.0 * static_cast<double>(::lrand48()) / 2147483648.0);
        cnonce += kHexDigits[index];
    }
    return cnonce;
}

// Realm, nonce and opaque are appended to, so the caller passes them empty; algorithm and qop are
// set here. After false the arguments may hold the part read so far.
bool CRtHttpDigestAuth::ParseChallenge(char const* aChallenge, CRtString& aRealm, CRtString& aNonce,
                                       CRtString& aOpaque, int& aAlgorithm, int& aQop) {
    aAlgorithm = ALGORITHM_MD5;
    aQop = 0;
    CChallengeReader reader(aChallenge);
    CRtString name;
    CRtString value;
    while (reader.SkipSeparators()) {
        if (!reader.ReadName(name) || !reader.ReadValue(value)) return false;
        if (NameIs(name, "realm")) {
            aRealm += value;
        } else if (NameIs(name, "nonce")) {
            aNonce += value;
        } else if (NameIs(name, "opaque")) {
            aOpaque += value;
        } else if (NameIs(name, "algorithm")) {
            // Drops the MD5 default that holds for a challenge without this parameter. "MD5" gives
            // 1 | 2 = 3, "MD5-sess" gives 1 | 4 = 5, and an unknown name leaves 1, which
            // do_GenerateCredentials refuses.
            aAlgorithm = ALGORITHM_NAMED;
            if (NameIs(value, "MD5")) aAlgorithm |= ALGORITHM_MD5;
            if (NameIs(value, "MD5-sess")) aAlgorithm |= ALGORITHM_MD5_SESS;
        } else if (NameIs(name, "qop")) {
            aQop |= QopFlags(value);
        }
    }
    return true;
}

// The digest of user, realm and password stays raw until ToHex, because the MD5-sess step hashes
// its bytes and not their hex form.
CRtString CRtHttpDigestAuth::ComputeResponse(CParams const& aParams) {
    CRtString ha1 = Md5(aParams.m_strUserName + ":" + aParams.m_strRealm + ":" + aParams.m_strPassword);
    if (!(aParams.m_nAlgorithm & ALGORITHM_MD5))
        // MD5-sess over the raw 16 bytes of the first digest, as the peers of this system expect.
        ha1 = Md5(ha1 + ":" + aParams.m_strNonce + ":" + aParams.m_strCnonce);
    CRtString ha1Hex = ToHex(reinterpret_cast<unsigned char const*>(ha1.data()), ha1.size());
    CRtString ha2Hex = Md5Hex(aParams.m_strMethod + ":" + aParams.m_strUri);

    CRtString text = ha1Hex + ":" + aParams.m_strNonce + ":";
    // With "auth" the hashed text is HA1:nonce:count:cnonce:auth:HA2, without it HA1:nonce:HA2.
    // The scheme fixes this order; a change makes the server's own result differ.
    if (aParams.m_nQop & QOP_AUTH) text += aParams.m_strNonceCount + ":" + aParams.m_strCnonce + ":auth:";
    return Md5Hex(text + ha2Hex);
}

CRtString CRtHttpDigestAuth::FormatCredentials(CParams const& aParams) {
    CRtString out;
    out.reserve(256);
    // out is empty only for the first parameter, which therefore gets the scheme name in front;
    // the later ones get a comma.
    auto add = [&out](char const* aName, CRtString const& aValue, bool aQuoted) {
        out += out.empty() ? CRtString(s_pszDigestAuth) + " " : CRtString(", ");
        out += CRtString(aName) + "=" + (aQuoted ? "\"" + aValue + "\"" : std::string(aValue));
    };
    add("username", aParams.m_strUserName, true);
    add("realm", aParams.m_strRealm, true);
    add("nonce", aParams.m_strNonce, true);
    add("uri", aParams.m_strUri, true);
    // The algorithm is sent back only if the challenge named one.
    if (aParams.m_nAlgorithm & ALGORITHM_NAMED)
        add("algorithm", (aParams.m_nAlgorithm & ALGORITHM_MD5_SESS) ? "MD5-sess" : "MD5", false);
    add("response", ComputeResponse(aParams), true);
    if (!aParams.m_strOpaque.empty()) add("opaque", aParams.m_strOpaque, true);
    // The condition must match the one in ComputeResponse: the server needs the count and the
    // client nonce to repeat this hash.
    if (aParams.m_nQop & QOP_AUTH) {
        add("qop", "auth", false);
        add("nc", aParams.m_strNonceCount, false);
        add("cnonce", aParams.m_strCnonce, true);
    }
    return out;
}

CRtString CRtHttpDigestAuth::do_GenerateCredentials(IRtChannelHttpClient* aChannel, char const* aChallenge,
                                                    char const* aUserName, char const* aPassword) {
    RT_ASSERTE_RETURN(aChannel && aChallenge, CRtString());
    CParams params;
    params.m_strUserName = aUserName;
    params.m_strPassword = aPassword;
    // The password is never logged.
    RT_INFO_TRACE_THIS("CRtHttpDigestAuth::do_GenerateCredentials, Username=" << params.m_strUserName);
    if (params.m_strUserName.empty() || !RtHttpAuthStartsWith(aChallenge, s_pszDigestAuth)) return CRtString();

    CRtAutoPtr<CRtHttpUrl> url;
    if (RT_FAILED(aChannel->GetUrl(*url.ParaOut())) || !url) return CRtString();
    if (RT_FAILED(aChannel->GetRequestMethod(params.m_strMethod))) return CRtString();
    params.m_strUri = url->GetPath();

    if (!ParseChallenge(aChallenge, params.m_strRealm, params.m_strNonce, params.m_strOpaque,
                        params.m_nAlgorithm, params.m_nQop)) {
        RT_ERROR_TRACE_THIS("CRtHttpDigestAuth::::do_GenerateCredentials, ParseChallenge() failed!");
        return CRtString();
    }
    // Only "auth" is offered.
    params.m_nQop &= ~QOP_AUTH_INT;
    if (!(params.m_nAlgorithm & (ALGORITHM_MD5 | ALGORITHM_MD5_SESS))) {
        RT_ERROR_TRACE_THIS(
            "CRtHttpDigestAuth::::do_GenerateCredentials, unsupported algorithm requested by Digest authentication");
        return CRtString();
    }

    // Eight hex digits and the terminator fit in 16. The first answer of an object gets
    // "00000001"; the returns above use up no number.
    char count[16];
    ::snprintf(count, sizeof(count), "%08x", ++m_dwNonceCount);
    params.m_strNonceCount = count;
    params.m_strCnonce = s_CnonceSource();
    return FormatCredentials(params);
}
