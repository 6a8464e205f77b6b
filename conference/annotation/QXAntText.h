// CQXAntText: a UTF-16 text placed on the page with its font, colour and angle.
#pragma once

#include "AtnArrays.h"
#include "QXAntBase.h"

namespace qxnconf {

class CQXAntText : public CQXAntBase {
public:
    CQXAntText();
    ~CQXAntText() override;

    CConfLogFont const& GetFont() const { return m_font; }
    void SetFont(CConfLogFont const& aFont) { m_font = aFont; }
    unsigned GetColor() const { return m_dwColor; }
    void SetColor(unsigned aColor) { m_dwColor = aColor; }
    int GetAngle() const { return m_nAngle; }
    void SetAngle(int aAngle) { m_nAngle = aAngle; }
    // The text becomes a copy of aUnits UTF-16 units (2 x aUnits bytes), kept with a closing
    // zero unit; the text length is set apart (SetTextlen).
    void SetText(unsigned char const* aText, int aUnits) { m_text.Set(aText, aUnits > 0 ? 2 * aUnits : 0); }
    unsigned char const* GetText() const { return m_text.Data(); }
    // UTF-16 units the text holds.
    int GetTextUnits() const { return m_text.Size() / 2; }
    int GetTextlen() const { return m_nTextLen; }
    void SetTextlen(int aUnits) { m_nTextLen = aUnits; }
    __tagPoint GetPoint() const { return m_point; }
    void SetPoint(__tagPoint aPoint) { m_point = aPoint; }
    tagrect GetBound() const { return m_rcBound; }
    void SetBound(tagrect aBound) { m_rcBound = aBound; }

    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    CConfLogFont m_font;
    unsigned m_dwColor;
    int m_nAngle;
    CAtnByteArray m_text;
    __tagPoint m_point;
    tagrect m_rcBound;
    int m_nTextLen;
};

}  // namespace qxnconf
