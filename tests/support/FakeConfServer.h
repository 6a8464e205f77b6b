// CFakeConfServer: a conference server for join tests on our own reliable TCP server, or one of its
// data ports (keep-alive TCP or reliable UDP, by the connection type given). Each request is
// answered by the action scripted for its message type (the u16 at its start, or at a given offset
// for servers that put a word in front of their messages), the first action for
// the first request of that type and so on, the last one for every later request; a type without a
// script is only recorded.
// Header only: the test support library does not see the network headers.
#pragma once

#include <algorithm>
#include <map>

#include "FakeRlbServer.h"

namespace rttest {

class CFakeConfServer : public CFakeRlbServer {
public:
    explicit CFakeConfServer(unsigned aType = TYPE_RELIABLE_TCP) : CFakeConfServer(aType, 0, true) {}
    ~CFakeConfServer() override { Stop(); }

    void On(unsigned short aType, CServerAction aAction) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_actions[aType].push_back(std::move(aAction));
    }

    // The requests of one type, in order.
    std::vector<std::string> RequestsOf(unsigned short aType) {
        std::vector<std::string> out;
        for (std::string const& request : Requests()) {
            if (TypeOf(request, m_typeOffset) == aType) out.push_back(request);
        }
        return out;
    }

    // Waits (10 s at most) until aCount requests of one type have arrived.
    bool WaitRequestsOf(unsigned short aType, size_t aCount) {
        return WaitRequestsFor([&](std::vector<std::string> const& aRequests) {
            return static_cast<size_t>(std::count_if(aRequests.begin(), aRequests.end(), [&](std::string const& aRequest) {
                       return TypeOf(aRequest, m_typeOffset) == aType;
                   })) >= aCount;
        });
    }

    // The u16 at aOffset; 0 when the bytes end before it.
    static unsigned short TypeOf(std::string const& aBytes, size_t aOffset = 0) {
        if (aBytes.size() < aOffset + 2) return 0;
        return static_cast<unsigned short>(static_cast<unsigned char>(aBytes[aOffset]) |
                                           (static_cast<unsigned char>(aBytes[aOffset + 1]) << 8));
    }

protected:
    CFakeConfServer(unsigned aType, size_t aTypeOffset, bool aHandUnit)
        : CFakeRlbServer(aType, aHandUnit), m_typeOffset(aTypeOffset) {}

    CServerAction Choose(std::string const& aBytes, size_t) override {
        unsigned short const type = TypeOf(aBytes, m_typeOffset);
        size_t const seen = m_seen[type]++;
        auto found = m_actions.find(type);
        if (found == m_actions.end() || found->second.empty()) return CServerAction::Silent();
        return found->second[std::min(seen, found->second.size() - 1)];
    }

private:
    size_t m_typeOffset;
    std::map<unsigned short, std::vector<CServerAction> > m_actions;
    std::map<unsigned short, size_t> m_seen;
};

}  // namespace rttest
