// CJniContainerHost: the bridge's host over the component container of subsystem 6 (one
// IConfControllerComponent for the life of the controller).
#pragma once

#include "JniComponentHost.h"

class IConfControllerComponent;

class CJniContainerHost : public IJniComponentHost {
public:
    // Null when the container cannot be made.
    static IJniComponentHost* Create();
    ~CJniContainerHost() override;

    // Makes the components; the container gets no sink.
    int ConfInit(char* aData, int aLength) override;
    int ConfExit(char* aData, int aLength) override;
    CJniComponentSet GetComponentSet() override;
    void SetConfClientSink(IConfClientSink* aSink) override;
    void SetMeetingSinks(CJniMeetingSinks const& aSinks) override;

private:
    explicit CJniContainerHost(IConfControllerComponent* aContainer) : m_pContainer(aContainer) {}

    IConfControllerComponent* m_pContainer;
};
