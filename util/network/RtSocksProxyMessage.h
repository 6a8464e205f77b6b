// The SOCKS4 and SOCKS5 messages of a proxy connect: the requests we send and the judging of the
// replies, which may arrive in pieces. Addresses and ports are in network byte order.
#pragma once

#include <stddef.h>

#include "RtString.h"

namespace RtSocks {

// The fixed user id of our SOCKS4 requests.
extern char const kSocks4UserId[4];

size_t const kSocks4RequestLength = 12;
size_t const kSocks5GreetingLength = 3;
size_t const kSocks5RequestLength = 10;
// The longest reply: a SOCKS5 reply naming a host of 255 characters.
size_t const kMaxReplyLength = 4 + 1 + 255 + 2;

CRtString Socks4ConnectRequest(unsigned aIpNetOrder, unsigned short aPortNetOrder);
CRtString Socks5Greeting();
CRtString Socks5ConnectRequest(unsigned aIpNetOrder, unsigned short aPortNetOrder);

// Answers of the judges: a refusal or malformed reply, or more bytes needed; otherwise the length
// of the complete reply at the front of the bytes (what follows belongs to the tunnel).
int const kReplyFailed = -1;
int const kReplyIncomplete = 0;

int JudgeSocks5MethodReply(CRtString const& aData);
int JudgeSocks4Reply(CRtString const& aData);
int JudgeSocks5Reply(CRtString const& aData);

}  // namespace RtSocks
