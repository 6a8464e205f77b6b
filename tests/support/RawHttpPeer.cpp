/*
 * Collects blocks from the socket until the blank line shows up, reads the body length from the
 * header lines, then gathers the body. Each wait gets the full time-out afresh, so a slow sender
 * can hold the caller longer than aMsec. A body cut short is returned as far as it came.
 */
#include "RawHttpPeer.h"

#include <poll.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>

namespace rttest {

namespace {

// Content-Length of a head, 0 when absent.
size_t DeclaredLength(std::string const& aHead) {
    // Starts at the first line end, so the request or status line is never taken for a header.
    for (size_t pos = aHead.find("\r\n"); pos != std::string::npos; pos = aHead.find("\r\n", pos + 2)) {
        static char const kName[] = "Content-Length:";
        if (::strncasecmp(aHead.c_str() + pos + 2, kName, sizeof(kName) - 1) == 0)
            return static_cast<size_t>(::atol(aHead.c_str() + pos + 2 + sizeof(kName) - 1));
    }
    return 0;
}

bool ReadMore(int aFd, std::string& aData, int aMsec) {
    pollfd entry = {aFd, POLLIN, 0};
    if (::poll(&entry, 1, aMsec) != 1) return false;
    char buffer[4096];
    ssize_t n = ::recv(aFd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    aData.append(buffer, static_cast<size_t>(n));
    return true;
}

}  // namespace

std::string ReadHttpMessage(int aFd, int aMsec) {
    std::string data;
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadMore(aFd, data, aMsec)) return std::string();
    }
    // With the blank line found at offset 40 and a Content-Length of 5, total is 40 + 4 + 5 = 49.
    size_t const total = end + 4 + DeclaredLength(data.substr(0, end + 2));
    // Byte by byte past the head, so that nothing of a following message is taken.
    while (data.size() < total) {
        char byte;
        pollfd entry = {aFd, POLLIN, 0};
        if (::poll(&entry, 1, aMsec) != 1 || ::recv(aFd, &byte, 1, 0) != 1) break;
        data += byte;
    }
    return data.substr(0, total);
}

}  // namespace rttest
