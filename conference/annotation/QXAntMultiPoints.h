// CQXAntMultiPoints and the shapes drawn from it: free-hand polyline, highlighter and polygon.
#pragma once

#include "AtnArrays.h"
#include "QXAntBase.h"

namespace qxnconf {

class CQXAntMultiPoints : public CQXAntBase {
public:
    CQXAntMultiPoints();
    ~CQXAntMultiPoints() override;

    virtual void AddPoint(__tagPoint const& aPoint) { m_points.Add(aPoint); }
    // The array becomes a copy of aCount points.
    virtual void SetPoints(__tagPoint const* aPoints, int aCount) { m_points.Set(aPoints, aCount); }
    virtual int GetPointCount() const { return m_points.Count(); }
    virtual __tagPoint const* GetPoints() const { return m_points.Data(); }
    // Recomputes the bound from the points when there are any; else the stored one.
    virtual void GetBound(tagrect& aBound);
    virtual void SetBound(tagrect aBound) { m_rcBound = aBound; }

    // Base fields, then the points and the bound.
    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    CAtnPointArray m_points;
    tagrect m_rcBound;
};

class CQXAntPolyline : public CQXAntMultiPoints {
public:
    CQXAntPolyline();
    ~CQXAntPolyline() override;

    int GetLineWidth() const { return m_nLineWidth; }
    void SetLineWidth(int aWidth) { m_nLineWidth = aWidth; }
    unsigned GetLineColor() const { return m_dwLineColor; }
    void SetLineColor(unsigned aColor) { m_dwLineColor = aColor; }

    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    int m_nLineWidth;
    unsigned m_dwLineColor;
};

class CQXAntHilight : public CQXAntPolyline {
public:
    CQXAntHilight();
    ~CQXAntHilight() override;

    unsigned GetHiLightColor() const { return m_dwHiLightColor; }
    void SetHiLightColor(unsigned aColor) { m_dwHiLightColor = aColor; }
    unsigned char GetHiLightMode() const { return m_btHiLightMode; }
    void SetHiLightMode(unsigned char aMode) { m_btHiLightMode = aMode; }

    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    unsigned m_dwHiLightColor;
    unsigned char m_btHiLightMode;
};

class CQXAntPolygon : public CQXAntMultiPoints {
public:
    CQXAntPolygon();
    ~CQXAntPolygon() override;

    int GetLineWidth() const { return m_nLineWidth; }
    void SetLineWidth(int aWidth) { m_nLineWidth = aWidth; }
    unsigned GetLineColor() const { return m_dwLineColor; }
    void SetLineColor(unsigned aColor) { m_dwLineColor = aColor; }
    // Local only: the polygon id does not travel.
    int GetPolygonID() const { return m_nPolygonID; }
    void SetPolygonID(int aID) { m_nPolygonID = aID; }

    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    int m_nLineWidth;
    unsigned m_dwLineColor;
    int m_nPolygonID;
};

}  // namespace qxnconf
