/*
 * Builds and clones the shapes that keep their points in CQXAntPoints. A clone passes the base
 * fields, then the points, then the style, and CloneStyle does that last step for every shape
 * through a pointer to the shape's own style setter.
 */
#include "QXAntPoints.h"

namespace qxnconf {

namespace {

// The style byte, colour and width that every two-point shape adds to its points.
template <class Shape>
void CloneStyle(Shape const& aSource, unsigned char aStyle, Shape* aTarget,
                void (Shape::*aSetStyle)(unsigned char)) {
    // The callers pass the result of a dynamic_cast, so null means a missing target or one of
    // another shape, which keeps its own style.
    if (!aTarget) return;
    (aTarget->*aSetStyle)(aStyle);
    aTarget->SetLineColor(aSource.GetLineColor());
    aTarget->SetLineWidth(aSource.GetLineWidth());
}

}  // namespace

CQXAntPoints::CQXAntPoints() = default;
CQXAntPoints::~CQXAntPoints() = default;

void CQXAntPoints::CloneObject(CQXAntBase* aTarget) {
    CQXAntBase::CloneObject(aTarget);
    // A target without a point list still has the base fields from the call above.
    if (CQXAntPoints* target = dynamic_cast<CQXAntPoints*>(aTarget))
        target->SetPoints(GetPoints(), GetPointCount());
}

CQXAntLine::CQXAntLine() : m_btLineType(1), m_nLineWidth(1), m_dwLineColor(ATN_DEFAULT_COLOR) {
    SetAtnType(ATN_OBJECT_LINE);
}
CQXAntLine::~CQXAntLine() = default;

void CQXAntLine::CloneObject(CQXAntBase* aTarget) {
    CQXAntPoints::CloneObject(aTarget);
    CloneStyle(*this, m_btLineType, dynamic_cast<CQXAntLine*>(aTarget), &CQXAntLine::SetLineType);
}

CQXAntRect::CQXAntRect() : m_btFillType(1), m_nLineWidth(1), m_dwLineColor(ATN_DEFAULT_COLOR) {
    SetAtnType(ATN_OBJECT_RECT);
}
CQXAntRect::~CQXAntRect() = default;

void CQXAntRect::CloneObject(CQXAntBase* aTarget) {
    CQXAntPoints::CloneObject(aTarget);
    CloneStyle(*this, m_btFillType, dynamic_cast<CQXAntRect*>(aTarget), &CQXAntRect::SetFillType);
}

CQXAntEllipse::CQXAntEllipse() {
    // The rectangle constructor has already set its own type number, which this replaces; fill
    // type, width and colour keep the rectangle's defaults.
    SetAtnType(ATN_OBJECT_ELLIPSE);
}
CQXAntEllipse::~CQXAntEllipse() = default;

CQXAntCheckObject::CQXAntCheckObject() : m_btCheckType(1), m_nLineWidth(1), m_dwLineColor(ATN_DEFAULT_COLOR) {
    SetAtnType(ATN_OBJECT_CHECK);
}
CQXAntCheckObject::~CQXAntCheckObject() = default;

void CQXAntCheckObject::CloneObject(CQXAntBase* aTarget) {
    CQXAntPoints::CloneObject(aTarget);
    CloneStyle(*this, m_btCheckType, dynamic_cast<CQXAntCheckObject*>(aTarget),
               &CQXAntCheckObject::SetCheckType);
}

}  // namespace qxnconf
