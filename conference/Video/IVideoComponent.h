// IVideoComponent: the video component, standing in until it is built: its
// operations do nothing and answer 0.
#pragma once

#include "ComponentPlaceholder.h"
#include "IComponentVideo.h"

class IVideoComponent : public CComponentPlaceholderT<IComponentVideo, COMPONENT_TYPE_VIDEO> {
public:
    static int CreateInstance(IVideoComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IVideoComponent** aComponent) { return DeleteComponent(aComponent); }

    int SetMixVideoFlag(bool) override { return 0; }
    int UpdateUserInfo(COrvoRosterInfo const&, bool) override { return 0; }
};
