// CSDPing: the share-data group ping on the controller-ping engine: it asks the controllers which
// share-data servers serve its group (10113 carrying the group's description) and hands the answer,
// or the engine's final failure, to its group. Runs on the group's thread.
#pragma once

#include "RtMessageBlock.h"
#include "RtString.h"
#include "pingbase.h"

class CSDCliGroup;
class CSDGroupInfo;

class CSDPing : public CPingBase {
public:
    // The fixed part of the group block: five u16 string lengths or type, and the u32 p2p word.
    enum { GROUP_BLOCK_FIXED_LENGTH = 14 };

    // The engine's cluster ID is the description's reserved1.
    CSDPing(unsigned short aControllerCount, CRtString const* aControllers, int aIsSingleServer,
            CSDCliGroup& aGroup);
    ~CSDPing() override;

    // groupID, u16 type, name, u32 p2p, area, reserved2, in a block of exactly their size.
    static int EncodeGroupBlock(CSDGroupInfo const& aInfo, CRtMessageBlock*& aBlock);

protected:
    void PingRequest() override;
    void PingTimeOut() override;
    void OnReceiveData(CGcPduBase* aPdu) override;
    using CPingBase::OnReceiveData;

private:
    CSDCliGroup& m_group;
};
