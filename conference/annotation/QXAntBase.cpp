/*
 * Gives annotations their ids and copies the identity fields that the derived shapes' clones start
 * from.
 */
#include "QXAntBase.h"

namespace qxnconf {

std::atomic<unsigned> CQXAntBase::g_dwCurrentAtnID(300);

CQXAntBase::CQXAntBase() : m_nType(ATN_OBJECT_BASE), m_dwObjID(0), m_dwUserID(0), m_bNdf(false) {}

CQXAntBase::~CQXAntBase() = default;

void CQXAntBase::ReleaseObject() {
    delete this;
}

// Prefix 0x10000 with the counter at 300 gives 0x1012C; prefix bits overlapping the counter's
// would be lost in the OR.
unsigned CQXAntBase::NewAtnObjectID(unsigned aPrefix) {
    m_dwObjID = aPrefix | g_dwCurrentAtnID.fetch_add(1);
    return m_dwObjID;
}

void CQXAntBase::CloneObject(CQXAntBase* aTarget) {
    if (!aTarget) return;
    aTarget->SetUserID(m_dwUserID);
    aTarget->SetAtnType(m_nType);
    aTarget->SetAtnObjectID(m_dwObjID);
    CDSObjBase::CloneObject(aTarget);
}

}  // namespace qxnconf
