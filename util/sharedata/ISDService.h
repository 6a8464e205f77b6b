// The share-data client as the conference core uses it: the process-wide service (ISDService) that
// hands out one group per conference and runs the P2P listener, a group (ISDGroup) that joins its
// share-data server and offers its file service, and the sink (ISDGroupSink) that hears each join's end.
#pragma once

#include <vector>

#include "CmUserID.h"
#include "ISDFileService.h"
#include "OrvoRosterInfo.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "SDGroupInfo.h"
#include "TransportAddress.h"

class ISDGroupSink {
public:
    // Once at the end of every join attempt and again after every reconnection; 0 for success.
    virtual void OnJoinSDGroup(CRtString const& aGroupID, int aResult) = 0;

protected:
    virtual ~ISDGroupSink() = default;
};

class ISDGroup : public IRtReferenceControl {
public:
    virtual CRtString const& GetGroupID() const = 0;
    virtual CCmUserID const& GetUserID() const = 0;
    // 0 or 10015; the outcome comes through the sink.
    virtual int JoinGroup(CSDGroupInfo const& aInfo, COrvoRosterInfo const& aUser, unsigned short aControllerCount,
                          CRtString const* aControllers, int aIsSingleServer) = 0;
    virtual int LeaveGroup(unsigned aReason) = 0;
    // One "tcp://ip:port" text per server of the last successful ping answer.
    virtual void GetServerAddresses(std::vector<CRtString>& aOut) const = 0;
    // No reference is added.
    virtual ISDFileService* GetFileService() = 0;

protected:
    ~ISDGroup() override = default;
};

class ISDService {
public:
    static ISDService* Instance();

    virtual int IsSupportP2P() const = 0;
    virtual int StartP2P(TransportAddress const& aAddr) = 0;
    virtual TransportAddress const& GetLocalAddress() const = 0;
    virtual void StoppP2P() = 0;
    virtual void StopService() = 0;
    virtual CRtString GetNewGroupID() = 0;
    // aGroup receives one reference for the caller; 10012 hands out the existing group.
    virtual int CreateGroup(CRtString const& aGroupID, CCmUserID const& aUserID, ISDGroupSink* aSink,
                            ISDGroup*& aGroup) = 0;
    virtual void DestoryGroup(ISDGroup* aGroup) = 0;

protected:
    virtual ~ISDService() = default;
};
