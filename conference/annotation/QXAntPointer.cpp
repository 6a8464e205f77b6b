#include "QXAntPointer.h"

namespace qxnconf {

CQXAntPointer::CQXAntPointer()
    : m_name(2), m_dwColor(ATN_DEFAULT_COLOR), m_nNeedZoom(0), m_point{0, 0}, m_nBmpid(0), m_nDataLength(0) {
    SetAtnType(ATN_OBJECT_POINTER);
}
CQXAntPointer::~CQXAntPointer() = default;

void CQXAntPointer::SetName(unsigned char const* aBytes, int aSize) {
    m_name.Set(aBytes, aSize);
    m_nDataLength = m_name.Size() / 2;
}

void CQXAntPointer::CloneObject(CQXAntBase* aTarget) {
    CQXAntBase::CloneObject(aTarget);
    CQXAntPointer* target = dynamic_cast<CQXAntPointer*>(aTarget);
    if (!target) return;
    target->SetMyColor(m_dwColor);
    // Bitmap and zoom too: a new pointer is made as a copy of the application's one.
    target->SetBmpid(m_nBmpid);
    target->SetNeedZoom(m_nNeedZoom);
    target->SetName(GetName(), GetNameSize());
    target->Setdatalength(m_nDataLength);
    target->SetPoint(m_point);
}

}  // namespace qxnconf
