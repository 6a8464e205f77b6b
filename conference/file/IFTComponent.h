// IFTComponent: the file-transfer component, standing in until it is built: its
// operations do nothing and answer 0.
#pragma once

#include "ComponentPlaceholder.h"

class IFTComponent : public CComponentPlaceholderT<IComponentBaseEx, COMPONENT_TYPE_FT> {
public:
    static int CreateInstance(IFTComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IFTComponent** aComponent) { return DeleteComponent(aComponent); }
};
