// Reading HTTP messages on the peer's end of a plain blocking socket, for tests that script the
// other side of an HTTP connection byte for byte.
#pragma once

#include <string>

namespace rttest {

// One request or response: the head up to the blank line and as many body bytes as its
// Content-Length names. Empty on time-out or end of stream before a whole head.
std::string ReadHttpMessage(int aFd, int aMsec = 5000);

}  // namespace rttest
