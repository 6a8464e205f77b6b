// Golden bytes of the IM client's traffic, written field by field from the message layouts: the IM
// controller's ping and answer, and the IM-server messages with the wrap type in front of them.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "PduWire.h"

namespace rttest {

namespace imwire {

enum : unsigned { WRAP_CONTROL = 0, WRAP_CHAT = 1 };

// Both IM-server branches begin with the type and a user identity (site, then user).
inline CWireBytes Head(unsigned aType, uint32_t aSite, uint32_t aUser) {
    return CWireBytes().U16(aType).U32(aSite).U32(aUser);
}

// The wrap type, then the message.
inline std::string Wrap(unsigned aWrap, std::string const& aMessage) {
    return CWireBytes().U16(aWrap).Raw(aMessage);
}

// 10103 (ping type 0) or 10105 (ping type 1): cluster id, user identity.
inline std::string PingRequest(unsigned aType, std::string const& aCluster, uint32_t aSite, uint32_t aUser) {
    return CWireBytes().U16(aType).Str(aCluster).U32(aSite).U32(aUser);
}

// 10104 or 10106: result, user identity, two addresses of port then IP, no protocol.
inline std::string PingAnswer(int32_t aResult, std::string const& aIp, unsigned aPort,
                              std::string const& aSecondIp = "", unsigned aSecondPort = 0, unsigned aType = 10104) {
    return CWireBytes().U16(aType).I32(aResult).U32(0).U32(0).U16(aPort).Str(aIp).U16(aSecondPort).Str(aSecondIp);
}

// 287: cluster id, user name, the third text, authentication type (u8), version.
inline std::string Login(uint32_t aSite, uint32_t aUser, std::string const& aCluster, std::string const& aName,
                         std::string const& aThird, std::string const& aVersion = "") {
    return Head(287, aSite, aUser).Str(aCluster).Str(aName).Str(aThird).U8(0).Str(aVersion);
}

// 258: the result.
inline std::string LoginAnswer(int32_t aResult, uint32_t aSite = 0, uint32_t aUser = 0) {
    return Head(258, aSite, aUser).I32(aResult);
}

// 259: the reason.
inline std::string Logoff(uint32_t aSite, uint32_t aUser, int32_t aReason = 0) {
    return Head(259, aSite, aUser).I32(aReason);
}

// 260: the head alone.
inline std::string KeepAlive(uint32_t aSite, uint32_t aUser) {
    return Head(260, aSite, aUser);
}

// 261: the word, a u16 count, the identities.
inline std::string Subscribe(uint32_t aSite, uint32_t aUser, std::vector<std::pair<uint32_t, uint32_t> > const& aUsers,
                             int32_t aWord = 1) {
    CWireBytes wire = Head(261, aSite, aUser);
    wire.I32(aWord).U16(static_cast<unsigned>(aUsers.size()));
    for (auto const& user : aUsers) wire.U32(user.first).U32(user.second);
    return wire;
}

// 262: the status (u8), the time in seconds.
inline std::string Status(uint32_t aSite, uint32_t aUser, unsigned aStatus, uint32_t aTime = 0) {
    return Head(262, aSite, aUser).U8(aStatus).U32(aTime);
}

struct CStatusEntry {
    uint32_t m_site;
    uint32_t m_user;
    unsigned m_status;
};

// 267: a u32 count, then 13-byte entries: identity, status (u8), a word.
inline std::string StatusList(std::vector<CStatusEntry> const& aEntries, uint32_t aSite = 0, uint32_t aUser = 0) {
    CWireBytes wire = Head(267, aSite, aUser);
    wire.U32(static_cast<uint32_t>(aEntries.size()));
    for (CStatusEntry const& entry : aEntries) wire.U32(entry.m_site).U32(entry.m_user).U8(entry.m_status).U32(0);
    return wire;
}

// 529: sender name, three words (0, 1, 0), message type (u8), receiver identity, a word (2000),
// then the text bytes to the end.
inline std::string Chat(uint32_t aSite, uint32_t aUser, std::string const& aName, uint32_t aPeerSite,
                        uint32_t aPeerUser, std::string const& aText) {
    return Head(529, aSite, aUser)
        .Str(aName)
        .U32(0)
        .U32(1)
        .U32(0)
        .U8(0)
        .U32(aPeerSite)
        .U32(aPeerUser)
        .U32(2000)
        .Raw(aText);
}

}  // namespace imwire

}  // namespace rttest
