// IDSComponent: the document-sharing component, standing in until it is built: its
// operations do nothing and answer 0.
#pragma once

#include "ComponentPlaceholder.h"

class IDSComponent : public CComponentPlaceholderT<IComponentBaseEx, COMPONENT_TYPE_DS> {
public:
    static int CreateInstance(IDSComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IDSComponent** aComponent) { return DeleteComponent(aComponent); }
};
