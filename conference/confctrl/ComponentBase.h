// The bases every meeting component shares: its type number, the session-bound operations that
// conference control calls, and one entry of the container's component list.
#pragma once

#include <new>

#include "OrvoRosterInfo.h"
#include "RtDefines.h"

class ISessionClient;

enum _COMPONENT_TYPE {
    COMPONENT_TYPE_NONE = 0,
    COMPONENT_TYPE_CONFCLIENT = 1,
    COMPONENT_TYPE_AS = 2,
    COMPONENT_TYPE_DS = 3,
    COMPONENT_TYPE_CHAT = 4,
    COMPONENT_TYPE_POLLING = 5,
    COMPONENT_TYPE_CB = 6,
    COMPONENT_TYPE_FT = 7,
    COMPONENT_TYPE_VIDEO = 8,
    COMPONENT_TYPE_AUDIO = 9,
    COMPONENT_TYPE_AVSHARE = 12,
    COMPONENT_TYPE_CONFDATA = 14,
    COMPONENT_TYPE_IMCLIENT = 16,
    // Entries of the container's node list, indexed by type.
    COMPONENT_TYPE_COUNT = 17,
};

class IComponentBase {
public:
    virtual _COMPONENT_TYPE GetComponentType() const = 0;
    // Only conference control frees its implementation here.
    virtual void DestroyComponent() {}
    virtual ~IComponentBase() = default;
};

// A component that works through a session of the meeting.
class IComponentBaseEx : public IComponentBase {
public:
    virtual int Attach(ISessionClient* aSession) = 0;
    virtual int Detach(int aReason) = 0;
    // The local user's roster entry.
    virtual int SetUserInfo(COrvoRosterInfo const& aInfo) = 0;
    virtual int SetSecurity(bool aOn) = 0;
    virtual int BeginRecord(bool aBegin) = 0;
    virtual int SetH323UserInside(bool aInside) = 0;
    virtual int SetSvcSupportFlag(bool aSvc) = 0;
};

// One entry of the component list: the component as its IComponentBase part, and its type.
struct tagComponetNode {
    IComponentBase* pComponent;
    _COMPONENT_TYPE type;
};

// The static CreateInstance and DestoryInstance of a component facade: make it into *aOut; delete
// *aComponent and clear it.
template <class Component>
int NewComponent(Component** aOut) {
    if (!aOut) return RT_ERROR_INVALID_ARG;
    *aOut = new (std::nothrow) Component;
    return *aOut ? RT_OK : RT_ERROR_OUT_OF_MEMORY;
}

template <class Component>
int DeleteComponent(Component** aComponent) {
    if (!aComponent) return RT_ERROR_INVALID_ARG;
    delete *aComponent;
    *aComponent = nullptr;
    return RT_OK;
}
