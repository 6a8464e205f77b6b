// The base of the call wrappers that keep one component (borrowed, cleared at exit), and the shell
// of the IM wrapper until its own bridge gives it operations.
#pragma once

#include <atomic>

#include "JNIBase.h"
#include "JniComponentHost.h"

class IConfManager;

template <class Component>
class CJNIComponentWrapperT : public CJNIBase {
public:
    CJNIComponentWrapperT(CRtThread* aMainThread, Component* aComponent)
        : CJNIBase(aMainThread), m_pComponent(aComponent) {}
    // After an exit the component is gone: no call may reach it.
    void ClearTargets() { m_pComponent = nullptr; }

protected:
    std::atomic<Component*> m_pComponent;
};


// The IM wrapper also borrows the conference manager (none on the older road).
template <class Component>
class CJNIManagedWrapperT : public CJNIComponentWrapperT<Component> {
public:
    CJNIManagedWrapperT(CRtThread* aMainThread, Component* aComponent, IConfManager* aManager = nullptr)
        : CJNIComponentWrapperT<Component>(aMainThread, aComponent), m_pConfManager(aManager) {}
    void ClearTargets() {
        CJNIComponentWrapperT<Component>::ClearTargets();
        m_pConfManager = nullptr;
    }

protected:
    std::atomic<IConfManager*> m_pConfManager;
};

class CJNIImClient : public CJNIManagedWrapperT<IIMClientComponent> {
    using CJNIManagedWrapperT::CJNIManagedWrapperT;
};
