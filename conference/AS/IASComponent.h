// IASComponent: the application-sharing component, standing in until it is built: its
// operations do nothing and answer 0.
#pragma once

#include "ComponentPlaceholder.h"

class IASComponent : public CComponentPlaceholderT<IComponentBaseEx, COMPONENT_TYPE_AS> {
public:
    static int CreateInstance(IASComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IASComponent** aComponent) { return DeleteComponent(aComponent); }
};
