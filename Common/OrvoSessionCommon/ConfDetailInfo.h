// CConfDetailInfo: a conference's description, carried by the join request, the conference
// ping and the sub-conference records.
#pragma once

#include <vector>

#include "OrvoResource.h"

// Bits of the options word that conference control sets at join.
enum {
    CONF_OPTION_JOIN = 0x80000000u,
    CONF_OPTION_SVC = 0x02000000u,
    CONF_OPTION_MIX_SCREEN = 0x00080000u,
    CONF_OPTION_MONITOR_LIMIT = 0x00200000u,
    CONF_OPTION_CLOUD_RECORD = 0x00800000u,
};

class CConfDetailInfo {
public:
    CConfDetailInfo() { InitMember(); }

    // Zeroes the numbers and drops the resources; the strings stay.
    void InitMember();

    int GetLength() const;
    int Encode(CRtMessageBlock& aBlock) const;
    // Replaces the resources; a resource count the remaining bytes cannot hold is refused (10001)
    // before anything is allocated.
    int Decode(CRtMessageBlock& aBlock);

    CRtString ID;       // conference number
    CRtString cluster;  // cluster id
    CRtString name;     // conference name
    CRtString pass;     // conference password; never logged
    unsigned flag;      // options word
    unsigned short attendee;
    unsigned start;
    unsigned duration;
    unsigned type;      // service type
    CRtString license;  // extend data
    CRtString area;     // conference area code
    CRtString extend;   // user data, a CUserDataInfo byte string
    CRtString mainID;   // parent conference number, set on sub-conferences
    unsigned siteId;
    std::vector<COrvoResource> resources;
};
