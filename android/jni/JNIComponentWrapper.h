// CJNIComponentWrapperT: the base of the call wrappers that keep one component (borrowed, cleared
// at exit) beside their main worker thread.
#pragma once

#include <atomic>

#include "JNIBase.h"
#include "JniComponentHost.h"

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
