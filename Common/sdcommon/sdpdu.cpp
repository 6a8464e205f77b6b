/*
 * Builds message objects from received bytes and counts the messages made and destroyed. DecodePdu
 * peeks at the type, looks it up in a fixed table and passes the matching creator on to be filled
 * from the block. A type has to be in that table to be accepted from a link, even if its class
 * exists.
 */
#include "sdpdu.h"

#include <stdio.h>

#include <new>

#include "OrvoPduBase.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "SDDataPdu.h"
#include "SDFilePdu.h"
#include "SDNodePdu.h"
#include "SDOwnerPdu.h"

// Both counts only grow; a trace of c-12 d-10 reads as two messages still alive.
std::atomic<int> CSDPduBase::s_pdu_createcount(0);
std::atomic<int> CSDPduBase::s_pdu_destoycount(0);

namespace {

struct CSDPduEntry {
    unsigned short m_wType;
    CSDPduBase* (*m_pfnCreate)();
};

template <class PduT>
CSDPduBase* CreateSDPdu() {
    return new (std::nothrow) PduT;
}

// The type comes from the class itself, so a table row cannot pair a number with the wrong
// creator.
template <class PduT>
constexpr CSDPduEntry Entry() {
    return CSDPduEntry{PduT::PDU_TYPE, &CreateSDPdu<PduT>};
}

// The types a link may receive; the rest (415, 418 to 420, 422 to 431) are refused.
CSDPduEntry const kTypes[] = {
    Entry<CSDDataPush>(),        Entry<CSDDataPushConfirm>(),   Entry<CSDDataPushAbort>(),
    Entry<CSDDataPullRqst>(),    Entry<CSDDataPullRspn>(),      Entry<CSDDataPullRspnFail>(),
    Entry<CSDDataPullAbort>(),   Entry<CSDDataInfoNotify>(),    Entry<CSDDataOwnnNotify>(),
    Entry<CSDFileInfoUpdate>(),  Entry<CSDNodeInfoUpdate>(),    Entry<CSDDataP2pConfirm>(),
    Entry<CSDNodeJoinGroupRqst>(), Entry<CSDNodeJoinGroupRspn>(), Entry<CSDNodeAuthRqst>(),
    Entry<CSDNodeAuthRspn>(),    Entry<CSDSlaveServerJoinGroupRqst>(),
};

CSDPduEntry const* FindEntry(unsigned short aType) {
    for (CSDPduEntry const& entry : kTypes)
        if (entry.m_wType == aType) return &entry;
    return nullptr;
}

}  // namespace

CSDPduBase::CSDPduBase(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                       unsigned aWord)
    : COrvoSvrPduBase(aType, aSource, aDestination, aWord, DATA_PRIORITY_NORMAL) {
    // Relaxed order is enough because the counts serve statistics and guard no other data.
    s_pdu_createcount.fetch_add(1, std::memory_order_relaxed);
}

CSDPduBase::~CSDPduBase() {
    s_pdu_destoycount.fetch_add(1, std::memory_order_relaxed);
}

int CSDPduBase::PeekType(CRtMessageBlock const& aMb, unsigned short& aType) {
    return CPduBaseEx<unsigned short>::PeekType(aMb, aType);
}

bool CSDPduBase::IsDataPdu() const {
    return m_Type == SD_DATA_PUSH || m_Type == SD_DATA_PULL_RSPN || m_Type == SD_DATA_SEND_ITEM;
}

CRtString CSDPduBase::GetStatisticsTraceInfo() {
    // Two ints of at most 11 characters make the text 37 characters at its longest, so 64 is
    // ample.
    char text[64];
    snprintf(text, sizeof(text), " [sd pdu c-%d d-%d]", s_pdu_createcount.load(), s_pdu_destoycount.load());
    return CRtString(text);
}

int CSDPduBase::DecodePdu(CRtMessageBlock& aMb, CSDPduBase*& aPdu) {
    aPdu = nullptr;
    unsigned short type = 0;  // a block too short for the type names no type
    PeekType(aMb, type);
    CSDPduEntry const* entry = FindEntry(type);
    if (!entry) {
        RT_ERROR_TRACE("CSDPduBase::DecodePdu, no such pdu, type=" << type);
        return RT_ERROR_FAILURE;
    }
    // Peeking consumed nothing, so the message's own Decode still starts at the type.
    return CreateAndDecodePdu(entry->m_pfnCreate, aMb, aPdu, [type] {
        RT_ERROR_TRACE("CSDPduBase::DecodePdu, decode pdu failed, pduType=" << type);
    });
}
