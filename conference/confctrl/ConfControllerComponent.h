// IConfControllerComponent: the container's facade, made once by the JNI bridge; it owns one
// CConfController.
#pragma once

#include <memory>

#include "IConfController.h"

class CConfController;

class IConfControllerComponent : public IConfController {
public:
    // Not used.
    struct Sinks {};

    IConfControllerComponent();
    ~IConfControllerComponent() override;

    static int CreateInstance(IConfControllerComponent** aOut);
    static int DestoryInstance(IConfControllerComponent** aComponent);

    int ConfInit(char* aParam, int aLength) override;
    int ConfExit(char* aParam, int aLength) override;
    virtual void SetSink(IConfControllerSink* aSink);
    virtual void SetSinks(Sinks* /*aSinks*/) {}
    virtual tagComponentSet* GetComponentSet();

private:
    std::unique_ptr<CConfController> m_pImpl;
};
