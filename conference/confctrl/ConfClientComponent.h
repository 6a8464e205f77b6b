// IConfClientComponent: the conference-control component (type 1), a facade over one CConfClient
// that the container creates and the JNI bridge drives.
#pragma once

#include "ComponentBase.h"
#include "IConfClient.h"
#include "IConfData.h"

class CConfClient;

class IConfClientComponent : public IConfClient, public IComponentBase {
public:
    IConfClientComponent();
    ~IConfClientComponent() override;
    IConfClientComponent(IConfClientComponent const&) = delete;
    IConfClientComponent& operator=(IConfClientComponent const&) = delete;

    static int CreateInstance(IConfClientComponent** aOut);
    // Frees the implementation, then the facade; clears *aComponent.
    static int DestoryInstance(IConfClientComponent** aComponent);

    int JoinConference(char const* aXml, int aLength) override;
    int LeaveConference(int aMode) override;
    int GetSelfID(unsigned int* aNodeId) override;
    int CloseConference() override;
    int IsSupportSvc() override;
    int IsSupportCloudRecord() override;
    int SetMeetingBox() override;
    int SetMixVideo() override;

    virtual void SetSink(IConfClientSink* aSink);
    virtual IConfClientSink* GetSink();
    virtual void SetComponents(tagComponetNode** aList, int aCount);
    virtual void SetConfdata(IConfData* aConfData);
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_CONFCLIENT; }
    void DestroyComponent() override;

private:
    CConfClient* m_pImpl;
};
