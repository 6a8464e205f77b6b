// CDSObjBase: the id every object of the document model carries, annotations included.
#pragma once

class CDSObjBase {
public:
    CDSObjBase() : m_dwID(0) {}
    virtual ~CDSObjBase();

    // Copies this object's id into aTarget; a missing target gets nothing.
    virtual void CloneObject(CDSObjBase* aTarget);

    unsigned GetID() const { return m_dwID; }
    void SetID(unsigned aID) { m_dwID = aID; }

private:
    unsigned m_dwID;
};
