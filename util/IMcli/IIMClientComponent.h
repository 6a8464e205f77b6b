// IIMClientComponent: the IM component (type 16), standing in until it is built.
#pragma once

#include "ComponentBase.h"

class IIMClientComponent : public IComponentBase {
public:
    static int CreateInstance(IIMClientComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IIMClientComponent** aComponent) { return DeleteComponent(aComponent); }

    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_IMCLIENT; }
};
