// IAtnObjectBase and CQXAntBase: what every annotation is, its type number, its user and object ids.
#pragma once

#include <atomic>

#include "AtnTypes.h"
#include "DSObjBase.h"

namespace qxnconf {

class IAtnObjectBase {
public:
    virtual int GetAtnType() const = 0;
    virtual unsigned GetAtnObjectID() const = 0;
    // Destroys the object.
    virtual void ReleaseObject() = 0;
    virtual unsigned GetUserID() const = 0;
    virtual ~IAtnObjectBase() = default;
};

class CQXAntBase : public IAtnObjectBase, public CDSObjBase {
public:
    // Process-wide source of object ids.
    static std::atomic<unsigned> g_dwCurrentAtnID;

    CQXAntBase();
    ~CQXAntBase() override;

    int GetAtnType() const override { return m_nType; }
    unsigned GetAtnObjectID() const override { return m_dwObjID; }
    void ReleaseObject() override;
    unsigned GetUserID() const override { return m_dwUserID; }

    virtual void SetAtnType(int aType) { m_nType = aType; }
    virtual void SetAtnObjectID(unsigned aID) { m_dwObjID = aID; }
    // Object id := aPrefix OR the counter, which then moves on; returns the new id.
    virtual unsigned NewAtnObjectID(unsigned aPrefix);
    virtual void SetUserID(unsigned aUserID) { m_dwUserID = aUserID; }
    // Marks an annotation that travels inside an NDF message.
    virtual void SetNDFAtnType(bool aNdf) { m_bNdf = aNdf; }
    virtual bool GetIsNdfAtn() const { return m_bNdf; }
    // Copies user id, type, object id and the model id into aTarget.
    virtual void CloneObject(CQXAntBase* aTarget);
    using CDSObjBase::CloneObject;

private:
    int m_nType;
    unsigned m_dwObjID;
    unsigned m_dwUserID;
    bool m_bNdf;
};

}  // namespace qxnconf
