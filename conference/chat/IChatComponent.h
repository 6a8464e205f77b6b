// IChatComponent: the chat component, standing in until it is built: its
// operations do nothing and answer 0.
#pragma once

#include "ComponentPlaceholder.h"

class IChatComponent : public CComponentPlaceholderT<IComponentBaseEx, COMPONENT_TYPE_CHAT> {
public:
    static int CreateInstance(IChatComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IChatComponent** aComponent) { return DeleteComponent(aComponent); }
};
