// ISDUser: a member of a share-data group (the server or a peer) as the block store and the group
// see it: its node ID, its message send, and what is known of its reachability.
#pragma once

#include "OrvoSID.h"
#include "RtReferenceControl.h"
#include "TransportAddress.h"

class CSDPduBase;

class ISDUser : public IRtReferenceControl {
public:
    virtual COrvoSID const& GetNodeID() const = 0;
    virtual int SendData(CSDPduBase* aPdu) = 0;
    virtual int IsSupportP2P() const = 0;
    virtual int IsPublic() const = 0;
    virtual int IsAuthorized() const = 0;
    // IPv4 in network byte order.
    virtual unsigned GetExternalIP() const = 0;
    virtual TransportAddress const& GetAddress() const = 0;

protected:
    ~ISDUser() override = default;
};
