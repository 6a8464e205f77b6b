// CQXAntCustom: a mark the application defines itself: points and an opaque buffer.
#pragma once

#include "AtnArrays.h"
#include "QXAntBase.h"

namespace qxnconf {

class CQXAntCustom : public CQXAntBase {
public:
    CQXAntCustom();
    ~CQXAntCustom() override;

    // The array becomes a copy of aCount points.
    void SetPoints(__tagPoint const* aPoints, int aCount) { m_points.Set(aPoints, aCount); }
    virtual __tagPoint const* GetPoints() const { return m_points.Data(); }
    int GetPointCount() const { return m_points.Count(); }
    unsigned GetColor() const { return m_dwColor; }
    void SetColor(unsigned aColor) { m_dwColor = aColor; }
    int GetAngle() const { return m_nAngle; }
    void SetAngle(int aAngle) { m_nAngle = aAngle; }
    // The buffer becomes a copy of aSize bytes.
    void SetAntBuff(unsigned char const* aBytes, int aSize) { m_buffer.Set(aBytes, aSize); }
    unsigned char const* GetAntBuff() const { return m_buffer.Data(); }
    int GetAntBuffLen() const { return m_buffer.Size(); }

    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    CAtnPointArray m_points;
    unsigned m_dwColor;
    int m_nAngle;
    CAtnByteArray m_buffer;
};

}  // namespace qxnconf
