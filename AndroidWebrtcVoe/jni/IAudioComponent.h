// IAudioComponent: the audio component, standing in until it is built: its
// operations do nothing and answer 0.
#pragma once

#include "ComponentPlaceholder.h"

class IAudioComponent : public CComponentPlaceholderT<IComponentBaseEx, COMPONENT_TYPE_AUDIO> {
public:
    static int CreateInstance(IAudioComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IAudioComponent** aComponent) { return DeleteComponent(aComponent); }
};
