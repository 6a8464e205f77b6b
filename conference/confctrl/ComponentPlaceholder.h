// CComponentPlaceholderT: a session-bound component whose operations do nothing yet and answer 0,
// so that the container and conference control can make, wire and attach it.
#pragma once

#include "ComponentBase.h"

class IConfData;

template <class Base, _COMPONENT_TYPE Type>
class CComponentPlaceholderT : public Base {
public:
    _COMPONENT_TYPE GetComponentType() const override { return Type; }
    int Attach(ISessionClient*) override { return 0; }
    int Detach(int) override { return 0; }
    int SetUserInfo(COrvoRosterInfo const&) override { return 0; }
    int SetSecurity(bool) override { return 0; }
    int BeginRecord(bool) override { return 0; }
    int SetH323UserInside(bool) override { return 0; }
    int SetSvcSupportFlag(bool) override { return 0; }
    // The roster-data store, for the components that read the roster.
    int SetConfData(IConfData*) { return 0; }
};
