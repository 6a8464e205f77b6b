/*
 * Computes bounds of point-list shapes and clones them level by level. Each CloneObject calls its
 * parent's first, then casts the target to its own class and stops if that fails, so a target of
 * another kind receives just the levels it shares. A null target passes through the same checks
 * unharmed.
 */
#include "QXAntMultiPoints.h"

#include <algorithm>

#include "RtLog.h"

namespace qxnconf {

CQXAntMultiPoints::CQXAntMultiPoints() : m_rcBound{0, 0, 0, 0} {}
CQXAntMultiPoints::~CQXAntMultiPoints() = default;

void CQXAntMultiPoints::GetBound(tagrect& aBound) {
    int count = m_points.Count();
    __tagPoint const* points = m_points.Data();
    if (count > 0) {
        // Seeding from the first point instead of zeros keeps the origin out of the box. Points
        // (5,9), (2,12), (7,3) start as 5,9,5,9 and end with left 2, top 3, right 7, bottom 12.
        m_rcBound = tagrect{points[0].x, points[0].y, points[0].x, points[0].y};
        for (int i = 1; i < count; ++i) {
            m_rcBound.left = std::min(m_rcBound.left, points[i].x);
            m_rcBound.top = std::min(m_rcBound.top, points[i].y);
            m_rcBound.right = std::max(m_rcBound.right, points[i].x);
            m_rcBound.bottom = std::max(m_rcBound.bottom, points[i].y);
        }
    }
    aBound = m_rcBound;
}

void CQXAntMultiPoints::CloneObject(CQXAntBase* aTarget) {
    CQXAntBase::CloneObject(aTarget);
    CQXAntMultiPoints* target = dynamic_cast<CQXAntMultiPoints*>(aTarget);
    if (!target) return;
    target->SetPoints(GetPoints(), GetPointCount());
    // This is the stored bound, which may lag behind the points; GetBound on the target recomputes
    // it when there are points.
    target->SetBound(m_rcBound);
}

CQXAntPolyline::CQXAntPolyline() : m_nLineWidth(1), m_dwLineColor(ATN_DEFAULT_COLOR) {
    SetAtnType(ATN_OBJECT_POLYLINE);
}
CQXAntPolyline::~CQXAntPolyline() = default;

void CQXAntPolyline::CloneObject(CQXAntBase* aTarget) {
    CQXAntMultiPoints::CloneObject(aTarget);
    CQXAntPolyline* target = dynamic_cast<CQXAntPolyline*>(aTarget);
    if (!target) return;
    // Traced before the setters run, while the target still has its old colour.
    RT_INFO_TRACE("CIWAntPolyline::CloneObject , oldColor = " << target->GetLineColor()
                                                              << " newColor = " << m_dwLineColor);
    target->SetLineWidth(m_nLineWidth);
    target->SetLineColor(m_dwLineColor);
}

CQXAntHilight::CQXAntHilight() : m_dwHiLightColor(ATN_DEFAULT_COLOR), m_btHiLightMode(0) {
    // Runs after the polyline constructor and so replaces the type number and the width of 1 set
    // there.
    SetAtnType(ATN_OBJECT_HILIGHT);
    SetLineWidth(10);
}
CQXAntHilight::~CQXAntHilight() = default;

void CQXAntHilight::CloneObject(CQXAntBase* aTarget) {
    CQXAntPolyline::CloneObject(aTarget);
    CQXAntHilight* target = dynamic_cast<CQXAntHilight*>(aTarget);
    if (!target) return;
    target->SetHiLightColor(m_dwHiLightColor);
    target->SetHiLightMode(m_btHiLightMode);
}

CQXAntPolygon::CQXAntPolygon() : m_nLineWidth(1), m_dwLineColor(ATN_DEFAULT_COLOR), m_nPolygonID(0) {
    SetAtnType(ATN_OBJECT_POLYGON);
}
CQXAntPolygon::~CQXAntPolygon() = default;

void CQXAntPolygon::CloneObject(CQXAntBase* aTarget) {
    CQXAntMultiPoints::CloneObject(aTarget);
    CQXAntPolygon* target = dynamic_cast<CQXAntPolygon*>(aTarget);
    if (!target) return;
    target->SetLineWidth(m_nLineWidth);
    target->SetLineColor(m_dwLineColor);
    // The id is copied as it is, so the clone and its source share it.
    target->SetPolygonID(m_nPolygonID);
}

}  // namespace qxnconf
