// The node and group messages: node updates (411), joining a group (413, 414), authenticating a
// peer (416, 417) and the slave-server messages (419 to 422), which the client only carries.
#pragma once

#include "FlowsStatistics.h"
#include "SDGroupInfo.h"
#include "TransportAddress.h"
#include "sdpdu.h"

// 411, both ways: news about a node, its payload chosen by the kind.
class CSDNodeInfoUpdate : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_NODE_INFO_UPDATE };
    enum Update_Type : unsigned char {
        UPDATE_P2P_STATUS = 0,  // u32 P2P status of the updated node
        UPDATE_FLOWS = 1,       // a string of the 40 bytes of a CFlowsStatistics
        UPDATE_NODE_ID = 2,     // nothing: the sender's node ID changed from updateID to the source
    };

    CSDNodeInfoUpdate();
    CSDNodeInfoUpdate(COrvoSID const& aSource, COrvoSID const& aDestination, COrvoSID const& aUpdateID,
                      Update_Type aKind);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    void SetP2PStatus(unsigned aStatus) { m_p2pStatus = aStatus; }
    // Stores the record's 40 bytes as the kind-1 payload.
    int SetFlows(CFlowsStatistics const& aFlows);
    // Reads the record back from the payload; 10001 when it holds fewer than 40 bytes.
    int GetFlows(CFlowsStatistics& aFlows) const;

    COrvoSID const& GetUpdateID() const { return m_updateID; }
    Update_Type GetKind() const { return m_kind; }
    unsigned GetP2PStatus() const { return m_p2pStatus; }
    CRtString const& GetFlowsBytes() const { return m_flows; }

private:
    COrvoSID m_updateID;
    Update_Type m_kind;
    unsigned m_p2pStatus;
    CRtString m_flows;
};

// The body of 413 and 416: the group, the joiner's P2P address (host, port, protocol), its capability.
struct CSDJoinBody {
    CSDGroupInfo group;
    TransportAddress address;
    unsigned capability = 0;
};

// What 413 and 416 share: the header, then the join body.
class CSDJoinPduBase : public CSDPduBase {
public:
    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CSDJoinBody const& GetBody() const { return m_body; }

protected:
    explicit CSDJoinPduBase(unsigned short aType);
    CSDJoinPduBase(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                   CSDGroupInfo const& aGroup, TransportAddress const& aAddress, unsigned aCapability);

private:
    CSDJoinBody m_body;
};

// 413, up: join a group. Source and destination stay empty.
class CSDNodeJoinGroupRqst : public CSDJoinPduBase {
public:
    enum { PDU_TYPE = SD_NODE_JOIN_GROUP_RQST };

    CSDNodeJoinGroupRqst();
    CSDNodeJoinGroupRqst(CSDGroupInfo const& aGroup, TransportAddress const& aAddress, unsigned aCapability);
};

// 416, both ways with peers: the 413 body between two nodes.
class CSDNodeAuthRqst : public CSDJoinPduBase {
public:
    enum { PDU_TYPE = SD_NODE_AUTH_RQST };

    CSDNodeAuthRqst();
    CSDNodeAuthRqst(COrvoSID const& aSource, COrvoSID const& aDestination, CSDGroupInfo const& aGroup,
                    TransportAddress const& aAddress, unsigned aCapability);
};

// 414, down: the join answer; five node IDs, a text, the result and the joiner's external address.
class CSDNodeJoinGroupRspn : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_NODE_JOIN_GROUP_RSPN };

    CSDNodeJoinGroupRspn();
    CSDNodeJoinGroupRspn(COrvoSID const& aSource, COrvoSID const& aDestination, COrvoSID const& aLocalID,
                         COrvoSID const& aServerID, COrvoSID const& aThirdID, COrvoSID const& aPushAbortID,
                         COrvoSID const& aFileInfoID, CRtString const& aText, int aResult,
                         TransportAddress const& aAddress);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoSID const& GetLocalID() const { return m_localID; }
    COrvoSID const& GetServerID() const { return m_serverID; }
    COrvoSID const& GetThirdID() const { return m_thirdID; }
    COrvoSID const& GetPushAbortID() const { return m_pushAbortID; }
    COrvoSID const& GetFileInfoID() const { return m_fileInfoID; }
    CRtString const& GetText() const { return m_text; }
    int GetResult() const { return m_result; }
    TransportAddress const& GetAddress() const { return m_address; }

protected:
    explicit CSDNodeJoinGroupRspn(unsigned short aType);
    CSDNodeJoinGroupRspn(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                         COrvoSID const& aLocalID, COrvoSID const& aServerID, COrvoSID const& aThirdID,
                         COrvoSID const& aPushAbortID, COrvoSID const& aFileInfoID, CRtString const& aText,
                         int aResult, TransportAddress const& aAddress);

private:
    COrvoSID m_localID;
    COrvoSID m_serverID;
    COrvoSID m_thirdID;
    COrvoSID m_pushAbortID;
    COrvoSID m_fileInfoID;
    CRtString m_text;
    int m_result;
    TransportAddress m_address;
};

// 420: the answer to 419, laid out as 414 with an empty local node ID and address.
class CSDSlaveServerConnectGroupResp : public CSDNodeJoinGroupRspn {
public:
    enum { PDU_TYPE = SD_SLAVE_CONNECT_GROUP_RESP };

    CSDSlaveServerConnectGroupResp();
    CSDSlaveServerConnectGroupResp(COrvoSID const& aSource, COrvoSID const& aDestination,
                                   COrvoSID const& aServerID, COrvoSID const& aThirdID,
                                   COrvoSID const& aPushAbortID, COrvoSID const& aFileInfoID,
                                   CRtString const& aText, int aResult);
};

// 417, both ways with peers: the authentication answer.
class CSDNodeAuthRspn : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_NODE_AUTH_RSPN };

    CSDNodeAuthRspn();
    CSDNodeAuthRspn(COrvoSID const& aSource, COrvoSID const& aDestination, CRtString const& aGroupID,
                    int aResult, TransportAddress const& aAddress);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtString const& GetGroupID() const { return m_groupID; }
    int GetResult() const { return m_result; }
    TransportAddress const& GetAddress() const { return m_address; }

private:
    CRtString m_groupID;
    int m_result;
    TransportAddress m_address;
};

// 419: a slave server connects a group; two opaque node IDs and a text, header IDs empty.
class CSDSlaveServerConnectGroupRqst : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_SLAVE_CONNECT_GROUP_RQST };

    CSDSlaveServerConnectGroupRqst();
    CSDSlaveServerConnectGroupRqst(COrvoSID const& aFirstID, COrvoSID const& aSecondID, CRtString const& aText);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoSID const& GetFirstID() const { return m_firstID; }
    COrvoSID const& GetSecondID() const { return m_secondID; }
    CRtString const& GetText() const { return m_text; }

private:
    COrvoSID m_firstID;
    COrvoSID m_secondID;
    CRtString m_text;
};

// 421: a slave server joins a group, with the long form of the description.
class CSDSlaveServerJoinGroupRqst : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_SLAVE_JOIN_GROUP_RQST };

    CSDSlaveServerJoinGroupRqst();
    CSDSlaveServerJoinGroupRqst(COrvoSID const& aSource, COrvoSID const& aDestination, CSDGroupInfo const& aGroup);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CSDGroupInfo const& GetGroup() const { return m_group; }

private:
    CSDGroupInfo m_group;
};

// 422: the answer to 421, an opaque text and the result.
class CSDSlaveServerJoinGroupResp : public CSDPduBase {
public:
    enum { PDU_TYPE = SD_SLAVE_JOIN_GROUP_RESP };

    CSDSlaveServerJoinGroupResp();
    CSDSlaveServerJoinGroupResp(COrvoSID const& aSource, COrvoSID const& aDestination, CRtString const& aText,
                                int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtString const& GetText() const { return m_text; }
    int GetResult() const { return m_result; }

private:
    CRtString m_text;
    int m_result;
};
