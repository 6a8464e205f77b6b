// The session control messages: creating and closing sessions, enrolling in and detaching from
// them, a user's status in a session, identifier look-ups and the video notice.
#pragma once

#include "OrvoResource.h"
#include "OrvoSID.h"
#include "OrvoSvrListUpdatePdu.h"
#include "OrvoSvrPduBase.h"
#include "RtString.h"
#include "SessRosterInfo.h"
#include "SessionKey.h"

// 120, up: create a session with its name and resources.
class COrvoSvrSessionCreateRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 120 };
    COrvoSvrSessionCreateRqstPdu();
    // The resource array is borrowed: it must outlive the encoding, and the message never frees it.
    COrvoSvrSessionCreateRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                 CSessionKey const& aSessionKey, unsigned short aCount,
                                 COrvoResource* aResources, CRtString const& aSessionName);

    int Encode(CRtMessageBlock& aMb) const override;
    // 10007 when the resource array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CSessionKey m_sessionKey;
    CRtString m_sessionName;
    unsigned short m_wCount;
    // m_wCount resources: the sender's array, or after decoding one the message owns.
    COrvoResource* m_pResources;

private:
    COrvoRecordArrayT<COrvoResource, COrvoResource::MIN_WIRE_LENGTH> m_OwnedResources;
};

// 121, down: the create result. 122 and 123 share its layout, with a reason in m_result.
class COrvoSvrSessionCreateRspnPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 121 };
    COrvoSvrSessionCreateRspnPdu();
    COrvoSvrSessionCreateRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                 CSessionKey const& aSessionKey, int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CSessionKey m_sessionKey;
    int m_result;

protected:
    COrvoSvrSessionCreateRspnPdu(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                                 CSessionKey const& aSessionKey, int aResult);
};

// 122, up: close a session, with the reason.
class COrvoSvrSessionClosedRqstPdu : public COrvoSvrSessionCreateRspnPdu {
public:
    enum { PDU_TYPE = 122 };
    COrvoSvrSessionClosedRqstPdu();
    COrvoSvrSessionClosedRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                 CSessionKey const& aSessionKey, int aReason);
};

// 123, down: a session was closed, with the reason.
class COrvoSvrSessionClosedIndicatePdu : public COrvoSvrSessionCreateRspnPdu {
public:
    enum { PDU_TYPE = 123 };
    COrvoSvrSessionClosedIndicatePdu();
    COrvoSvrSessionClosedIndicatePdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                     CSessionKey const& aSessionKey, int aReason);
};

// 124, down: a session was created, by whom and on which server.
class COrvoSvrSessionCreateIndicatePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 124 };
    enum { FURTHER_ID_COUNT = 3 };
    COrvoSvrSessionCreateIndicatePdu();
    COrvoSvrSessionCreateIndicatePdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                     CSessionKey const& aSessionKey, COrvoSID const& aSessSvrId,
                                     COrvoSID const& aCreatorId, CRtString const& aSessionName,
                                     COrvoSID const& aFirstId, COrvoSID const& aSecondId,
                                     COrvoSID const& aThirdId);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CSessionKey m_sessionKey;
    COrvoSID m_sessSvrID;
    COrvoSID m_CreatorID;
    CRtString m_sessionName;
    // Carried as their plain 12 bytes, without the validity check; the conference core fills and
    // reads them.
    COrvoSID m_furtherIDs[FURTHER_ID_COUNT];
};

// 201, up: enrol in a session with the own roster entry.
class COrvoSvrEnrollSessionRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 201 };
    COrvoSvrEnrollSessionRqstPdu();
    COrvoSvrEnrollSessionRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                 CSessionKey const& aSessionKey, CSessRosterInfo const& aRosterInfo,
                                 unsigned aWord);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CSessionKey m_sessionKey;
    CSessRosterInfo m_RosterInfo;
    // Filled and read by the conference core.
    unsigned m_dwWord;
};

// 202, down: the session enrol result and the identifiers given.
class COrvoSvrEnrollSessionRspnPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 202 };
    COrvoSvrEnrollSessionRspnPdu();
    COrvoSvrEnrollSessionRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                 CSessionKey const& aSessionKey, COrvoSID const& aUserId,
                                 COrvoSID const& aSvrId, COrvoSID const& aTopId, int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CSessionKey m_sessionKey;
    COrvoSID m_userID;
    COrvoSID m_svrID;
    COrvoSID m_topID;
    int m_result;
};

// 205, up: detach from a session.
class COrvoSvrUserDetachRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 205 };
    COrvoSvrUserDetachRqstPdu();
    COrvoSvrUserDetachRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination, int aReason);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    int m_reason;
};

// 208, both ways: a user's status in a session changed.
class COrvoSvrUpdateSessUserStatusPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 208 };
    COrvoSvrUpdateSessUserStatusPdu();
    COrvoSvrUpdateSessUserStatusPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                    COrvoSID const& aUpdatedId, unsigned aOldStatus, unsigned aNewStatus);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoSID m_UpdatedID;
    unsigned m_oldStatus;
    unsigned m_newStatus;
};

// 210, up: look up a user's identifier. 211 shares its layout.
class COrvoSvrQueryUserIdRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 210 };
    COrvoSvrQueryUserIdRqstPdu();
    COrvoSvrQueryUserIdRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                               COrvoSID const& aNodeId);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoSID m_queryNodeID;

protected:
    COrvoSvrQueryUserIdRqstPdu(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                               COrvoSID const& aNodeId);
};

// 211, down: the looked-up identifier.
class COrvoSvrQueryUserIdRspnPdu : public COrvoSvrQueryUserIdRqstPdu {
public:
    enum { PDU_TYPE = 211 };
    COrvoSvrQueryUserIdRspnPdu();
    COrvoSvrQueryUserIdRspnPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                               COrvoSID const& aNodeId);
};

// 215, both ways: the video notice; one word that the conference core fills and reads.
class COrvoSvrUpdateVideoPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 215 };
    COrvoSvrUpdateVideoPdu();
    COrvoSvrUpdateVideoPdu(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aVideoWord);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned m_dwVideoWord;
};

// 216, up: a session enrolment was confirmed. Only sent; the factory does not decode it.
class COrvoSvrSessionNotifyRqstPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 216 };
    COrvoSvrSessionNotifyRqstPdu();
    COrvoSvrSessionNotifyRqstPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                 CSessionKey const& aSessionKey, CSessRosterInfo const& aRosterInfo);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CSessionKey m_sessionKey;
    CSessRosterInfo m_RosterInfo;
};

// The factory's entries for the types above but 216.
COrvoSvrPduTypeList OrvoSvrSessionPduTypes();
