// The conference membership messages: joining, enrolling, leaving, binding the data connection,
// the conference-wide status, role and user-status changes, ejection and the delay-time notices.
#pragma once

#include <memory>

#include "ConfDetailInfo.h"
#include "OrvoRosterInfo.h"
#include "OrvoSID.h"
#include "OrvoSvrPduBase.h"
#include "RtString.h"
#include "TransportAddress.h"

// The conference's status as the conference core names it; only the low 16 bits travel.
enum CONF_STATUS_TYPE : unsigned {};

// 101, up: the conference to join.
class COrvoSvrJoinConfRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 101 };
    COrvoSvrJoinConfRqstPdu();
    // Both header identifiers stay empty.
    explicit COrvoSvrJoinConfRqstPdu(CConfDetailInfo const& aConfInfo);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CConfDetailInfo m_ConfInfo;
};

// 102, down: the join result, the node the user became and the data-connection addresses.
class COrvoSvrJoinConfRspnPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 102 };
    // An address on the wire: u16 port, IP string, protocol in 16 bits.
    enum { MIN_ADDRESS_LENGTH = 6 };

    COrvoSvrJoinConfRspnPdu();
    // Source empty, destination aNodeId. The address array is borrowed: the message never frees it.
    COrvoSvrJoinConfRspnPdu(CRtString const& aConfId, int aJoinResult, COrvoSID const& aNodeId,
                            COrvoSID const& aSrcServerId, COrvoSID const& aTopServerId,
                            unsigned short aAddrNum, TransportAddress* aDataTransport);

    int Encode(CRtMessageBlock& aMb) const override;
    // 10007 when the address array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtString m_confID;
    int m_JoinResult;
    COrvoSID m_nodeID;
    COrvoSID m_src_serverID;
    COrvoSID m_top_serverID;
    unsigned short m_addrNum;
    // m_addrNum addresses: the sender's array, or after decoding one the message owns.
    TransportAddress* m_pDataTransport;

private:
    std::unique_ptr<TransportAddress[]> m_OwnedDataTransport;
};

// 103, up: leaving, with the close-conference flag and the reason.
class COrvoSvrLeaveConfRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 103 };
    COrvoSvrLeaveConfRqstPdu();
    COrvoSvrLeaveConfRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination, int aConfClose,
                             int aReason);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    int m_confClose;
    int m_reason;
};

// 104, down: the leave is done; the header alone.
class COrvoSvrLeaveConfRspnPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 104 };
    COrvoSvrLeaveConfRspnPdu();
    COrvoSvrLeaveConfRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination);
};

// 105, down: a user left.
class COrvoSvrLeaveNotifyPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 105 };
    COrvoSvrLeaveNotifyPdu();
    COrvoSvrLeaveNotifyPdu(COrvoSID const& aSource, COrvoSID const& aDestination, COrvoSID const& aRqstId,
                           int aReason);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoSID m_rqstID;
    int m_reason;
};

// 106, up: the own roster entry, then the enrol word.
class COrvoSvrEnrollConfRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 106 };
    COrvoSvrEnrollConfRqstPdu();
    COrvoSvrEnrollConfRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aEnrollFlag,
                              COrvoRosterInfo const& aRosterInfo);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoRosterInfo m_RosterInfo;
    unsigned m_dwEnrollFlag;
};

// 107, down: the enrol result.
class COrvoSvrEnrollConfRspnPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 107 };
    COrvoSvrEnrollConfRspnPdu();
    COrvoSvrEnrollConfRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination, int aEnrollResult,
                              unsigned aIndication);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    int m_EnrollResult;
    unsigned m_dwIndication;
};

// 112, both ways: a user's role changed.
class COrvoSvrUpdateRolePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 112 };
    COrvoSvrUpdateRolePdu();
    COrvoSvrUpdateRolePdu(COrvoSID const& aSource, COrvoSID const& aDestination, COrvoSID const& aUpdatedId,
                          unsigned aOldRole, unsigned aNewRole);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoSID m_updatedID;
    unsigned m_oldRole;
    unsigned m_newRole;
};

// 113, both ways: the conference's status.
class COrvoSvrUpdateConfStatusPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 113 };
    COrvoSvrUpdateConfStatusPdu();
    COrvoSvrUpdateConfStatusPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                CONF_STATUS_TYPE aConfStatus);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CONF_STATUS_TYPE m_confstatus;
};

// 114, up: eject a user.
class COrvoSvrKickUserOutRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 114 };
    COrvoSvrKickUserOutRqstPdu();
    COrvoSvrKickUserOutRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                               COrvoSID const& aKickedId);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoSID m_kickedID;
};

// 116, down: the delay-time notice.
class COrvoSvrDelayTimeIndicationPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 116 };
    COrvoSvrDelayTimeIndicationPdu();
    COrvoSvrDelayTimeIndicationPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                   unsigned aDelayCount, unsigned aDelaySecond);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned m_delayCount;
    unsigned m_delaySecond;
};

// 117: decoded and ignored; one word.
class COrvoSvrDelayTimeUpdatePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 117 };
    COrvoSvrDelayTimeUpdatePdu();
    COrvoSvrDelayTimeUpdatePdu(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aValue);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned m_dwValue;
};

// 127, both ways: a user's status in the conference changed.
class COrvoSvrUpdateConfUserStatusPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 127 };
    COrvoSvrUpdateConfUserStatusPdu();
    COrvoSvrUpdateConfUserStatusPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                    COrvoSID const& aUpdateId, unsigned aOldStatus, unsigned aNewStatus);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoSID m_updateID;
    unsigned m_oldStatus;
    unsigned m_newStatus;
};

// 135, down: a user's connection was lost.
class COrvoSvrNotifyUserDisconnectPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 135 };
    COrvoSvrNotifyUserDisconnectPdu();
    COrvoSvrNotifyUserDisconnectPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                    COrvoRosterInfo const& aUserInfo, unsigned aUserRole);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoRosterInfo m_userInfo;
    unsigned m_userRole;
};

// 203, up: bind the data connection to the conference with this short id.
class COrvoSvrUserBindDataChannelRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 203 };
    COrvoSvrUserBindDataChannelRqstPdu();
    COrvoSvrUserBindDataChannelRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                       CRtString const& aConfId);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtString m_confID;
};

// 204, down: the bind result.
class COrvoSvrUserBindDataChannelRspnPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 204 };
    COrvoSvrUserBindDataChannelRspnPdu();
    COrvoSvrUserBindDataChannelRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                       CRtString const& aText, int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtString m_strText;
    int m_result;
};

// The factory's entries for the types above.
COrvoSvrPduTypeList OrvoSvrMembershipPduTypes();
