/*
 * Builds the client side of a SOCKS4 or SOCKS5 connect as raw bytes and judges the proxy's
 * answers. The judges keep no state: they read from the first byte, so the caller hands in the
 * bytes gathered so far and asks again after kReplyIncomplete. With SOCKS5 the two bytes of the
 * method reply must be gone before the connect reply is judged, because both begin with version
 * and status.
 */
#include "RtSocksProxyMessage.h"

#include <string.h>

namespace RtSocks {

// Four bytes with the closing null, which ends the user id on the wire: 1 + 1 + 2 + 4 + 4 gives
// the 12 of kSocks4RequestLength.
char const kSocks4UserId[4] = "rtc";

namespace {

unsigned char const kVersion4Reply = 0;
unsigned char const kGranted4 = 90;
unsigned char const kVersion5 = 5;
unsigned char const kSucceeded5 = 0;
unsigned char const kCommandConnect = 1;
unsigned char const kAddrIpv4 = 1;
unsigned char const kAddrDomain = 3;
unsigned char const kAddrIpv6 = 4;
size_t const kSocks4ReplyLength = 8;
// Version, status, reserved and address type come before the address.
size_t const kSocks5ReplyHeadLength = 4;

// Plain char may be signed; without the cast a name length of 200 would read as -56.
unsigned char At(CRtString const& aData, size_t aIndex) {
    return static_cast<unsigned char>(aData[aIndex]);
}

void AppendBytes(CRtString& aOut, void const* aData, size_t aLength) {
    aOut.append(static_cast<char const*>(aData), aLength);
}

// The first two bytes decide as soon as they are there; then aLength bytes make the reply whole.
int Judge(CRtString const& aData, unsigned char aFirst, unsigned char aSecond, size_t aLength) {
    if (aData.size() < 2) return kReplyIncomplete;
    // A refusal needs just these two bytes: a SOCKS4 reply starting 0, 91 fails at once, not after
    // all 8.
    if (At(aData, 0) != aFirst || At(aData, 1) != aSecond) return kReplyFailed;
    return aData.size() < aLength ? kReplyIncomplete : static_cast<int>(aLength);
}

// The address of a SOCKS5 reply: 0 while its length is not known yet, kReplyFailed for an unknown type.
int Socks5ReplyLength(CRtString const& aData) {
    if (aData.size() < kSocks5ReplyHeadLength) return kReplyIncomplete;
    switch (At(aData, 3)) {
        case kAddrIpv4:
            return static_cast<int>(kSocks5ReplyHeadLength + 4 + 2);
        case kAddrIpv6:
            return static_cast<int>(kSocks5ReplyHeadLength + 16 + 2);
        case kAddrDomain:
            if (aData.size() < kSocks5ReplyHeadLength + 1) return kReplyIncomplete;
            // Length byte, name and port follow the head: an 11-character name gives 4 + 1 + 11 +
            // 2 = 18.
            return static_cast<int>(kSocks5ReplyHeadLength + 1 + At(aData, 4) + 2);
        default:
            return kReplyFailed;
    }
}

}  // namespace

CRtString Socks4ConnectRequest(unsigned aIpNetOrder, unsigned short aPortNetOrder) {
    CRtString out;
    out += static_cast<char>(4);
    out += static_cast<char>(kCommandConnect);
    // SOCKS4 wants the port before the address, SOCKS5 after it.
    AppendBytes(out, &aPortNetOrder, 2);
    AppendBytes(out, &aIpNetOrder, 4);
    AppendBytes(out, kSocks4UserId, sizeof(kSocks4UserId));
    return out;
}

CRtString Socks5Greeting() {
    // One method: no authentication.
    return CRtString("\x05\x01\x00", kSocks5GreetingLength);
}

CRtString Socks5ConnectRequest(unsigned aIpNetOrder, unsigned short aPortNetOrder) {
    CRtString out;
    out += static_cast<char>(kVersion5);
    out += static_cast<char>(kCommandConnect);
    out += '\0';
    out += static_cast<char>(kAddrIpv4);
    AppendBytes(out, &aIpNetOrder, 4);
    AppendBytes(out, &aPortNetOrder, 2);
    return out;
}

int JudgeSocks5MethodReply(CRtString const& aData) {
    return Judge(aData, kVersion5, kSucceeded5, 2);
}

int JudgeSocks4Reply(CRtString const& aData) {
    return Judge(aData, kVersion4Reply, kGranted4, kSocks4ReplyLength);
}

int JudgeSocks5Reply(CRtString const& aData) {
    int rv = Judge(aData, kVersion5, kSucceeded5, kSocks5ReplyHeadLength);
    // A positive answer covers the 4 head bytes only; the full length depends on the address type.
    if (rv <= 0) return rv;
    int length = Socks5ReplyLength(aData);
    if (length <= 0) return length;
    return aData.size() < static_cast<size_t>(length) ? kReplyIncomplete : length;
}

}  // namespace RtSocks
