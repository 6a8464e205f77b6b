/*
 * Clones a custom mark: base fields go to whatever target is given, while colour, angle, buffer
 * and points go only to another CQXAntCustom. A null target is ignored.
 */
#include "QXAntCustom.h"

namespace qxnconf {

CQXAntCustom::CQXAntCustom() : m_dwColor(ATN_DEFAULT_COLOR), m_nAngle(0), m_buffer(0) {
    SetAtnType(ATN_OBJECT_COUSTOM);
}
CQXAntCustom::~CQXAntCustom() = default;

void CQXAntCustom::CloneObject(CQXAntBase* aTarget) {
    CQXAntBase::CloneObject(aTarget);
    CQXAntCustom* target = dynamic_cast<CQXAntCustom*>(aTarget);
    if (!target) return;
    target->SetColor(m_dwColor);
    target->SetAngle(m_nAngle);
    target->SetAntBuff(GetAntBuff(), GetAntBuffLen());
    target->SetPoints(GetPoints(), GetPointCount());
}

}  // namespace qxnconf
