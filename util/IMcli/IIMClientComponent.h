// IIMClientComponent: the IM component (type 16) of the component container, a facade over its
// implementation; created and destroyed by the container with the other components.
#pragma once

#include "ComponentBase.h"
#include "IIMClient.h"

class CIMClient;

class IIMClientComponent : public IIMClient, public IComponentBase {
public:
    static int CreateInstance(IIMClientComponent** aOut);
    // Deletes the component (its session with it) and clears the caller's pointer.
    static int DestoryInstance(IIMClientComponent** aComponent);

    IIMClientComponent();
    ~IIMClientComponent() override;

    // IIMClient: 10002 once the implementation is gone.
    int GetSelfID(unsigned int* aOut) override;
    int LoginIM_(char const* aClusterId, int aServerCount, char const* aServers, char const* aUserName,
                 char const* aSiteName, unsigned long aUserId, unsigned long aSiteId, char const* aSecondText,
                 char const* aThirdText, bool aSingleServer, int aPingType) override;
    int Logoff() override;
    int SetPresence(int aPresence) override;
    int SendIMChat(unsigned long aUserId, char const* aData, int aLength) override;
    int SubscribeUserStatus(std::vector<im_User> aUsers) override;

    void DestroyComponent() override;
    virtual void SetComponents(tagComponetNode** aList, int aCount);
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_IMCLIENT; }
    virtual void SetSink(IIMClientSink* aSink);
    virtual IIMClientSink* GetSink();

    IIMClientComponent(IIMClientComponent const&) = delete;
    IIMClientComponent& operator=(IIMClientComponent const&) = delete;

private:
    CIMClient* m_pImpl;
};
