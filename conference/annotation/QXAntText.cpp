#include "QXAntText.h"

namespace qxnconf {

CQXAntText::CQXAntText()
    : m_dwColor(ATN_DEFAULT_COLOR),
      m_nAngle(0),
      m_text(2),
      m_point{0, 0},
      m_rcBound{0, 0, 0, 0},
      m_nTextLen(0) {
    SetAtnType(ATN_OBJECT_TEXT);
}
CQXAntText::~CQXAntText() = default;

void CQXAntText::CloneObject(CQXAntBase* aTarget) {
    CQXAntBase::CloneObject(aTarget);
    CQXAntText* target = dynamic_cast<CQXAntText*>(aTarget);
    if (!target) return;
    target->SetColor(m_dwColor);
    // The angle too: a new text is made as a copy of the application's one.
    target->SetAngle(m_nAngle);
    target->SetFont(m_font);
    target->SetText(GetText(), GetTextUnits());
    target->SetTextlen(m_nTextLen);
    target->SetBound(m_rcBound);
    target->SetPoint(m_point);
}

}  // namespace qxnconf
