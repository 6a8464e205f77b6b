// CQXAntPointer: the pointer a presenter moves over the page, with an optional UTF-16 name.
#pragma once

#include "AtnArrays.h"
#include "QXAntBase.h"

namespace qxnconf {

class CQXAntPointer : public CQXAntBase {
public:
    CQXAntPointer();
    ~CQXAntPointer() override;

    unsigned GetColor() const { return m_dwColor; }
    void SetMyColor(unsigned aColor) { m_dwColor = aColor; }
    int GetNeedZoom() const { return m_nNeedZoom; }
    void SetNeedZoom(int aZoom) { m_nNeedZoom = aZoom; }
    int GetBmpid() const { return m_nBmpid; }
    void SetBmpid(int aID) { m_nBmpid = aID; }
    __tagPoint GetPoint() const { return m_point; }
    __tagPoint* GetPointPtr() { return &m_point; }
    void SetPoint(__tagPoint const& aPoint) { m_point = aPoint; }
    // The name's length in UTF-16 units, as it travels.
    int GetdataLength() const { return m_nDataLength; }
    void Setdatalength(int aUnits) { m_nDataLength = aUnits; }

    // The name becomes a copy of aSize bytes closed by one zero unit; the data length becomes
    // the number of whole UTF-16 units in it.
    void SetName(unsigned char const* aBytes, int aSize);
    // The name's bytes with their zero unit, or none.
    unsigned char const* GetName() const { return m_name.Data(); }
    // Bytes of the name, without its zero unit.
    int GetNameSize() const { return m_name.Size(); }

    void CloneObject(CQXAntBase* aTarget) override;
    using CQXAntBase::CloneObject;

private:
    CAtnByteArray m_name;
    unsigned m_dwColor;
    int m_nNeedZoom;
    __tagPoint m_point;
    int m_nBmpid;
    int m_nDataLength;
};

}  // namespace qxnconf
