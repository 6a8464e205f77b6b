// CFakeImServer: an IM server for IM session tests on our own reliable TCP server. Its clients send no
// hand unit; every message is a u16 wrap type and then an IM message, scripted and recorded by the IM
// message's type (the u16 behind the wrap type).
// Header only: the test support library does not see the network headers.
#pragma once

#include "FakeConfServer.h"

namespace rttest {

class CFakeImServer : public CFakeConfServer {
public:
    enum : size_t { WRAP_LENGTH = 2 };

    CFakeImServer() : CFakeConfServer(TYPE_RELIABLE_TCP, WRAP_LENGTH, false) {}
    ~CFakeImServer() override { Stop(); }

    // The wrap type of a recorded message.
    static unsigned short WrapOf(std::string const& aBytes) { return TypeOf(aBytes); }
    // The message behind its wrap type.
    static std::string Unwrapped(std::string const& aBytes) {
        return aBytes.size() < WRAP_LENGTH ? std::string() : aBytes.substr(WRAP_LENGTH);
    }
};

}  // namespace rttest
