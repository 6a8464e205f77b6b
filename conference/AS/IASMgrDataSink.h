// IASMgrDataSink: what the session side of application sharing reports to its control side.
#pragma once

#include "AsTypes.h"
#include "ISessionClient.h"

class IASMgrDataSink {
public:
    virtual void OnEnrollConfirm(int, COrvoSID const&, COrvoSID const&, COrvoSID const&) {}
    virtual void OnDetach(int) {}
    virtual void OnRosterUpdate(unsigned, CUpdateSessRoster const*) {}
    virtual void OnUpdateResource(unsigned, CUpdateResource const*) {}
    virtual void OnChannelUpdate(unsigned, CUpdateChannel const*) {}
    virtual void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) {}
    // A message of another participant; the bytes are lent for the call.
    virtual void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                               unsigned aDataFlag, unsigned aLength, unsigned char* aData) = 0;
    virtual void OnQueryUserID(COrvoSID const&, COrvoSID const&) {}
    virtual void SetAsMode(SHARE_MODE aMode) = 0;
    // A participant left the session: its identifier word.
    virtual void OnSharerLeaveConf(unsigned aUserWord) = 0;
    // A user of the list left: its node identifier word, for the control held by that node.
    virtual void OnUserNodeLeave(unsigned aNodeWord) = 0;
    virtual int SendAudioData(unsigned char*, int) { return 0; }
    virtual ~IASMgrDataSink() = default;
};
