// CQXAntPoints and the two-point shapes drawn from it: line, rectangle, ellipse and check mark.
#pragma once

#include "AtnArrays.h"
#include "QXAntBase.h"

namespace qxnconf {

// Shared point storage for these shapes. Unlike CQXAntMultiPoints it keeps no bounding box, and
// nothing here limits the number of points to two.
class CQXAntPoints : public CQXAntBase {
public:
    CQXAntPoints();
    ~CQXAntPoints() override;

    // Appends to the points already there; SetPoints is the call that replaces them.
    virtual void AddPoint(__tagPoint const& aPoint) { m_points.Add(aPoint); }
    // The array becomes a copy of aCount points.
    virtual void SetPoints(__tagPoint const* aPoints, int aCount) { m_points.Set(aPoints, aCount); }
    virtual int GetPointCount() const { return m_points.Count(); }
    // Points into this object's own array, so it must not outlive the object; GetPointCount tells
    // how many points may be read.
    virtual __tagPoint const* GetPoints() const { return m_points.Data(); }

    // Base fields, then the points.
    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    CAtnPointArray m_points;
};

// A line with a type byte, width and colour. It does not derive from CQXAntRect, so cloning
// between the two carries the points but no style.
class CQXAntLine : public CQXAntPoints {
public:
    CQXAntLine();
    ~CQXAntLine() override;

    unsigned char GetLineType() const { return m_btLineType; }
    void SetLineType(unsigned char aType) { m_btLineType = aType; }
    int GetLineWidth() const { return m_nLineWidth; }
    void SetLineWidth(int aWidth) { m_nLineWidth = aWidth; }
    unsigned GetLineColor() const { return m_dwLineColor; }
    void SetLineColor(unsigned aColor) { m_dwLineColor = aColor; }

    // Extends the inherited copy with line type, colour and width when the target is a CQXAntLine.
    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    // Stored and cloned without a range check; it starts at 1.
    unsigned char m_btLineType;
    int m_nLineWidth;
    unsigned m_dwLineColor;
};

// A rectangle given by its points, with a fill type in place of the line type. It is also the base
// of the ellipse, so a change here affects both.
class CQXAntRect : public CQXAntPoints {
public:
    CQXAntRect();
    ~CQXAntRect() override;

    unsigned char GetFillType() const { return m_btFillType; }
    void SetFillType(unsigned char aType) { m_btFillType = aType; }
    int GetLineWidth() const { return m_nLineWidth; }
    void SetLineWidth(int aWidth) { m_nLineWidth = aWidth; }
    unsigned GetLineColor() const { return m_dwLineColor; }
    void SetLineColor(unsigned aColor) { m_dwLineColor = aColor; }

    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    unsigned char m_btFillType;
    int m_nLineWidth;
    unsigned m_dwLineColor;
};

// Differs from a rectangle only in its type number. It inherits the rectangle's CloneObject, whose
// cast accepts an ellipse as target too, so fill type, colour and width are copied.
class CQXAntEllipse : public CQXAntRect {
public:
    CQXAntEllipse();
    ~CQXAntEllipse() override;
};

// A check mark, with its own type byte and setter; CloneObject hands that setter to the shared
// style copy.
class CQXAntCheckObject : public CQXAntPoints {
public:
    CQXAntCheckObject();
    ~CQXAntCheckObject() override;

    unsigned char GetCheckType() const { return m_btCheckType; }
    void SetCheckType(unsigned char aType) { m_btCheckType = aType; }
    int GetLineWidth() const { return m_nLineWidth; }
    void SetLineWidth(int aWidth) { m_nLineWidth = aWidth; }
    unsigned GetLineColor() const { return m_dwLineColor; }
    void SetLineColor(unsigned aColor) { m_dwLineColor = aColor; }

    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    unsigned char m_btCheckType;
    int m_nLineWidth;
    unsigned m_dwLineColor;
};

}  // namespace qxnconf
