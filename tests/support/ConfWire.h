// Golden bytes of the session-server and controller-ping messages of a join, written field by field
// from the layouts, and the records they carry; shared by the conference tests, fuzz targets and
// benchmarks.
#pragma once

#include <string>
#include <vector>

#include "ConfDetailInfo.h"
#include "OrvoRosterInfo.h"
#include "PduWire.h"
#include "TransportAddress.h"

namespace conftest {

using rttest::CWireBytes;

// Identifiers of the join answer (valid words: type 2 node, type 4 servers).
unsigned const kNodeId = 0x01200100;
unsigned const kSrcServerId = 0x01400000;
unsigned const kTopServerId = 0x02400000;

inline CWireBytes& Header(CWireBytes& aWire, unsigned aType, unsigned aDestination = 0, unsigned aSource = 0) {
    return aWire.U16(aType).Sid(aDestination).Sid(aSource).U32(1).U16(1);
}

// The detail of the main row: conference "1001", password "pw".
inline CConfDetailInfo Detail(std::string const& aId = "1001", std::string const& aMainId = "") {
    CConfDetailInfo detail;
    detail.ID = aId;
    detail.cluster = "c1";
    detail.name = "weekly";
    detail.pass = "pw";
    detail.flag = 0x80000000u;
    detail.attendee = 9;
    detail.start = 1000;
    detail.duration = 60;
    detail.type = 2;
    detail.license = "lic";
    detail.area = "north";
    detail.extend = "";
    detail.mainID = aMainId;
    detail.siteId = 7;
    return detail;
}

inline CWireBytes& DetailBytes(CWireBytes& aWire, CConfDetailInfo const& aDetail) {
    return aWire.Str(aDetail.ID)
        .Str(aDetail.cluster)
        .Str(aDetail.name)
        .Str(aDetail.pass)
        .U32(aDetail.flag)
        .U16(aDetail.attendee)
        .U32(aDetail.start)
        .U32(aDetail.duration)
        .U32(aDetail.type)
        .Str(aDetail.license)
        .Str(aDetail.area)
        .Str(aDetail.extend)
        .Str(aDetail.mainID)
        .U32(aDetail.siteId)
        .U32(0);
}

unsigned const kSiteId = 5;
unsigned const kUserId = 77;
unsigned const kRole = 0x10000080;

inline COrvoRosterInfo Self() {
    COrvoRosterInfo self(COrvoSID(), CCmUserID(kSiteId, kUserId), "ann", kRole, 3, "x");
    self.SetArea("east");
    return self;
}

// 10111 of the main row: the detail, the user, its area and role, server type 1, main server id.
inline std::string ConfPingRequest(CConfDetailInfo const& aDetail, unsigned aMainServerId = 0,
                                   std::string const& aArea = "east") {
    CWireBytes wire;
    wire.U16(10111);
    DetailBytes(wire, aDetail);
    return wire.U32(kSiteId).U32(kUserId).Str(aArea).U32(kRole).U16(1).U32(aMainServerId);
}

inline TransportAddress Tcp(std::string const& aIp, unsigned short aPort) {
    TransportAddress address;
    address.ip = aIp;
    address.port = aPort;
    address.protocol = NET_PROTOCOL_TCP;
    return address;
}

// 10112: two strings, the servers and the top server with their protocols, the result, the server id.
inline std::string ConfPingAnswer(int aResult, std::vector<TransportAddress> const& aServers = {},
                                  unsigned aServerId = 0) {
    CWireBytes wire;
    wire.U16(10112).Str("").Str("").U32(static_cast<uint32_t>(aServers.size()));
    for (TransportAddress const& address : aServers) wire.U16(address.port).Str(address.ip).U32(address.protocol);
    return wire.U16(9100).Str("10.0.0.9").U32(2).I32(aResult).U32(aServerId);
}

// 101: the detail, password included; both identifiers empty.
inline std::string JoinRequest(CConfDetailInfo const& aDetail) {
    CWireBytes wire;
    Header(wire, 101);
    return DetailBytes(wire, aDetail);
}

struct CAnswerAddress {
    std::string m_ip;
    unsigned short m_port;
    unsigned short m_protocol;
};

// 102: conference ID, result, node, source and top server, u16 count, each port, IP and u16 protocol.
inline std::string JoinAnswer(int aResult, std::vector<CAnswerAddress> const& aAddresses = {}) {
    CWireBytes wire;
    Header(wire, 102, kNodeId);
    wire.Str("1001").I32(aResult).Sid(kNodeId).Sid(kSrcServerId).Sid(kTopServerId);
    wire.U16(static_cast<unsigned>(aAddresses.size()));
    for (CAnswerAddress const& address : aAddresses) wire.U16(address.m_port).Str(address.m_ip).U16(address.m_protocol);
    return wire;
}

// 106 from the node to the source server: the own entry with the node ID, then the join flag.
inline std::string EnrollRequest(unsigned aJoinFlag) {
    CWireBytes wire;
    Header(wire, 106, kSrcServerId, kNodeId);
    return wire.Sid(kNodeId).U32(kSiteId).U32(kUserId).U32(kRole).U32(3).Str("ann").Str("east").Str("x").U32(0).U32(0)
        .U32(aJoinFlag);
}

// 107: result, indication.
inline std::string EnrollAnswer(int aResult, unsigned aIndication = 0x55) {
    CWireBytes wire;
    Header(wire, 107, kNodeId, kSrcServerId);
    return wire.I32(aResult).U32(aIndication);
}

// 103 from the node to the source server: the close flag and reason 40501.
inline std::string LeaveRequest(int aConfClose) {
    CWireBytes wire;
    Header(wire, 103, kSrcServerId, kNodeId);
    return wire.I32(aConfClose).I32(40501);
}

// 104: the header alone.
inline std::string LeaveAnswer() {
    CWireBytes wire;
    return Header(wire, 104, kNodeId, kSrcServerId);
}

}  // namespace conftest
