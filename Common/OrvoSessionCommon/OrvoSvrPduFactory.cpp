// The session-server decoding factory: the type table gathered from every message family.
#include <algorithm>
#include <vector>

#include "OrvoSvrDataPdu.h"
#include "OrvoSvrInvitePdu.h"
#include "OrvoSvrListUpdatePdu.h"
#include "OrvoSvrMembershipPdu.h"
#include "OrvoSvrPduBase.h"
#include "OrvoSvrSessionPdu.h"
#include "OrvoTelPdu.h"
#include "RtDebug.h"
#include "RtLog.h"

namespace {

// Each family lists its types in its own file; a family joins the factory with one line here.
// Until it does, its types are answered 1236 like any unknown type.
COrvoSvrPduTypeList (*const kFamilies[])() = {
    &OrvoSvrMembershipPduTypes,  // 101-107, 112-114, 116, 117, 127, 135, 203, 204
    &OrvoSvrDataPduTypes,        // 115, 209, 0xC12E, 0xD12C, 0xE12D
    &OrvoSvrInvitePduTypes,      // 118, 119, 140-143, 155-157, 221, 223
    &OrvoSvrListUpdatePduTypes,  // 108-111, 125, 126, 129, 130, 206, 207, 212-214
    &OrvoSvrSessionPduTypes,     // 120-124, 201, 202, 205, 208, 210, 211, 215
    &OrvoSvrTelPduTypes,         // 501-512, 514, 515
    // conference and session list updates, session control, data carriers, invitations and
    // recording, telephone meeting
};

bool TypeLess(COrvoSvrPduEntry const& aLeft, COrvoSvrPduEntry const& aRight) {
    return aLeft.m_wType < aRight.m_wType;
}

std::vector<COrvoSvrPduEntry> GatherTable() {
    std::vector<COrvoSvrPduEntry> table;
    for (auto family : kFamilies) {
        COrvoSvrPduTypeList list = family();
        table.insert(table.end(), list.m_pEntries, list.m_pEntries + list.m_nCount);
    }
    std::sort(table.begin(), table.end(), TypeLess);
    auto twice = [](COrvoSvrPduEntry const& aLeft, COrvoSvrPduEntry const& aRight) {
        return aLeft.m_wType == aRight.m_wType;
    };
    RT_ASSERTE(std::adjacent_find(table.begin(), table.end(), twice) == table.end());
    return table;
}

COrvoSvrPduEntry const* FindEntry(unsigned short aType) {
    // Built once, on first use, from any thread.
    static std::vector<COrvoSvrPduEntry> const s_table = GatherTable();
    COrvoSvrPduEntry key{aType, nullptr};
    auto it = std::lower_bound(s_table.begin(), s_table.end(), key, TypeLess);
    return it != s_table.end() && it->m_wType == aType ? &*it : nullptr;
}

}  // namespace

int COrvoSvrPduBase::DecodePdu(CRtMessageBlock& aMb, COrvoSvrPduBase*& aPdu) {
    aPdu = nullptr;
    unsigned short type = 0;  // a block too short for the type is an unknown type
    PeekType(aMb, type);
    COrvoSvrPduEntry const* entry = FindEntry(type);
    if (!entry) {
        RT_ERROR_TRACE("COrvoSvrPduBase::DecodePdu, have no such pdu, pduType=" << type);
        return RT_ERROR_NO_SUCH_PDU;
    }
    return CreateAndDecodePdu(entry->m_pfnCreate, aMb, aPdu, [type] {
        RT_ERROR_TRACE("COrvoSvrPduBase::DecodePdu, decode pdu failed, pduType=" << type);
    });
}
