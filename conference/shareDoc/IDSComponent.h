// IDSComponent: the document-sharing component as the container makes it: a facade over CDs.
#pragma once

#include "ComponentBase.h"
#include "IDs.h"

class CDs;
class IConfData;

class IDSComponent : public IComponentBaseEx, public IDs {
public:
    IDSComponent();
    // The CDs object is owned through a raw pointer, so a copy would delete it a second time.
    IDSComponent(IDSComponent const&) = delete;
    IDSComponent& operator=(IDSComponent const&) = delete;
    ~IDSComponent() override;

    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_DS; }
    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    // This and the next three settings are accepted without effect and answer 0.
    int SetSecurity(bool) override { return 0; }
    int BeginRecord(bool) override { return 0; }
    int SetH323UserInside(bool) override { return 0; }
    int SetSvcSupportFlag(bool) override { return 0; }
    virtual int SetSink(IDsSink* aSink);
    int SendCommend(void* aCommand) override;
    virtual int SetConfData(IConfData* aConfData);

    static int CreateInstance(IDSComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IDSComponent** aComponent) { return DeleteComponent(aComponent); }

    // Null if the object could not be allocated; it stays the component's and must not be deleted
    // by the caller.
    CDs* GetImpl() const { return m_pDs; }

private:
    // Created in the constructor and deleted in the destructor.
    CDs* m_pDs;
};
