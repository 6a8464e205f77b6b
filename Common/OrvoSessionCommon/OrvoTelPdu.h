// The telephone-meeting messages (501-516): inviting, ejecting and cancelling phone participants,
// their updates and the application data exchanged with the telephony server, and the messages
// the telephony servers exchange among themselves.
#pragma once

#include <list>

#include "OrvoSID.h"
#include "OrvoSvrDataPdu.h"
#include "OrvoSvrPduBase.h"
#include "PhoneInfo.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// The kind of a telephony server; its values belong to the telephony side. One byte on the wire.
enum CTI_Server_Type : unsigned char {};

// An operation on a list; one byte on the wire. 509 uses the two below, the other messages give
// their own values.
enum OpType : unsigned char {
    OP_TYPE_INVITE = 1,  // invite the listed phones
    OP_TYPE_EJECT = 2,   // eject the one listed phone
};

typedef std::list<CPhoneInfo> CPhoneInfoList;
typedef std::list<COrvoSID> COrvoSIDList;

// 501: a telephony server registers.
class CRegisterToCTIServerPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 501 };
    CRegisterToCTIServerPdu();
    explicit CRegisterToCTIServerPdu(CTI_Server_Type aServerType);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CTI_Server_Type GetServerType() const { return m_serverType; }

private:
    CTI_Server_Type m_serverType;
};

// 502: the registration result.
class CRegisterToCTIServerRespPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 502 };
    CRegisterToCTIServerRespPdu();
    explicit CRegisterToCTIServerRespPdu(int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    int GetResult() const { return m_result; }

private:
    int m_result;
};

// 503: create a telephone meeting for a conference. The password is never logged.
class CCreateTelMeetingPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 503, MEETING_TYPE = 1 };
    CCreateTelMeetingPdu();
    CCreateTelMeetingPdu(unsigned aSiteId, CRtString const& aConferenceId, CRtString const& aDisplayPhoneNo,
                         unsigned aTelMeetingId, CRtString const& aTopServerIP, unsigned short aTopServerPort,
                         unsigned aPassword, COrvoSID const& aCreatorId);
    // Empty texts, port 0, the empty creator.
    CCreateTelMeetingPdu(unsigned aSiteId, unsigned aTelMeetingId, unsigned aPassword);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned char GetMeetingType() const { return m_meetingType; }
    CRtString const& GetTopOrvoServerIP() const { return m_topServerIP; }
    unsigned short GetTopOrvoServerPort() const { return m_topServerPort; }
    unsigned GetSiteID() const { return m_siteId; }
    COrvoSID const& GetCreatorID() const { return m_creatorId; }
    CRtString const& GetConferenceID() const { return m_conferenceId; }
    unsigned GetTelMeetingID() const { return m_telMeetingId; }
    unsigned GetPassword() const { return m_password; }
    CRtString const& GetDisplayPhoneNo() const { return m_displayPhoneNo; }

private:
    unsigned m_telMeetingId;
    unsigned char m_meetingType;
    CRtString m_topServerIP;
    unsigned short m_topServerPort;
    unsigned m_siteId;
    CRtString m_conferenceId;
    CRtString m_displayPhoneNo;
    unsigned m_password;
    COrvoSID m_creatorId;
};

// 504: the telephone meeting was created, or not.
class CCreateTelMeetingRespPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 504 };
    CCreateTelMeetingRespPdu();
    CCreateTelMeetingRespPdu(int aResult, CRtString const& aConferenceId, unsigned aTelMeetingId,
                             COrvoSID const& aCreatorId, unsigned aSiteId);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    int GetResult() const { return m_result; }
    unsigned GetSiteID() const { return m_siteId; }
    COrvoSID const& GetCreatorID() const { return m_creatorId; }
    CRtString const& GetConferenceID() const { return m_conferenceId; }
    unsigned GetTelMeetingID() const { return m_telMeetingId; }

private:
    unsigned m_telMeetingId;
    unsigned m_siteId;
    COrvoSID m_creatorId;
    CRtString m_conferenceId;
    int m_result;
};

// 505: attach a telephone meeting to a conference, with its phones.
class CTelMeetingAttachConferencePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 505 };
    CTelMeetingAttachConferencePdu();
    CTelMeetingAttachConferencePdu(unsigned aWord1, CRtString const& aText, unsigned aWord2, unsigned aWord3,
                                   CPhoneInfoList const& aPhones);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned GetWord1() const { return m_dwWord1; }
    CRtString const& GetText() const { return m_text; }
    unsigned GetWord2() const { return m_dwWord2; }
    unsigned GetWord3() const { return m_dwWord3; }
    CPhoneInfoList const& GetPhoneNos() const { return m_phones; }

private:
    unsigned m_dwWord1;
    CRtString m_text;
    unsigned m_dwWord2;
    unsigned m_dwWord3;
    CPhoneInfoList m_phones;
};

// 506: the attachment's result.
class CTelMeetingAttachConferenceRespPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 506 };
    CTelMeetingAttachConferenceRespPdu();
    CTelMeetingAttachConferenceRespPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                       COrvoSID const& aFirstId, COrvoSID const& aSecondId, int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    COrvoSID const& GetFirstID() const { return m_firstId; }
    COrvoSID const& GetSecondID() const { return m_secondId; }
    int GetResult() const { return m_result; }

private:
    COrvoSID m_firstId;
    COrvoSID m_secondId;
    int m_result;
};

// 507: close a telephone meeting.
class CCloseTelMeetingPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 507 };
    CCloseTelMeetingPdu();
    CCloseTelMeetingPdu(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned aWord, int aValue);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned GetWord() const { return m_dwWord; }
    int GetValue() const { return m_value; }

private:
    unsigned m_dwWord;
    int m_value;
};

// 508: network users came or went.
class CNetworkUserUpdateNotifyPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 508 };
    CNetworkUserUpdateNotifyPdu();
    CNetworkUserUpdateNotifyPdu(COrvoSID const& aSource, COrvoSID const& aDestination, OpType aOpType,
                                COrvoSIDList const& aIds);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    OpType GetOpType() const { return m_opType; }
    COrvoSIDList const& GetIDs() const { return m_ids; }

private:
    OpType m_opType;
    COrvoSIDList m_ids;
};

// 509, up: invite the listed phones (OP_TYPE_INVITE) or eject the one listed (OP_TYPE_EJECT).
class CInviteTelUserRequestPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 509 };
    CInviteTelUserRequestPdu();
    CInviteTelUserRequestPdu(COrvoSID const& aSource, COrvoSID const& aDestination, OpType aInviteType,
                             unsigned aSiteId, COrvoSID const& aInviterNodeId, unsigned aTelMeetingId,
                             CPhoneInfoList const& aPhones);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    OpType GetInviteType() const { return m_inviteType; }
    void SetInviteType(OpType aInviteType) { m_inviteType = aInviteType; }
    unsigned GetSiteID() const { return m_siteId; }
    COrvoSID const& GetInviterNodeID() const { return m_inviterNodeId; }
    unsigned GetTelMeetingID() const { return m_telMeetingId; }
    CPhoneInfoList const& GetPhoneNos() const { return m_phones; }

private:
    OpType m_inviteType;
    unsigned m_siteId;
    COrvoSID m_inviterNodeId;
    unsigned m_telMeetingId;
    CPhoneInfoList m_phones;
};

// 510, down: how an invitation went.
class CInviteTelUserResponsePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 510 };
    CInviteTelUserResponsePdu();
    CInviteTelUserResponsePdu(COrvoSID const& aSource, COrvoSID const& aDestination, int aResult,
                              unsigned short aInviteState, CPhoneInfo const& aPhone);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    int GetResult() const { return m_result; }
    unsigned short GetInviteState() const { return m_inviteState; }
    CPhoneInfo const& GetPhoneNo() const { return m_phone; }

private:
    CPhoneInfo m_phone;
    int m_result;
    unsigned short m_inviteState;
};

// 511, up: withdraw the invitation of a phone number.
class CCancelInviteTelUserPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 511 };
    CCancelInviteTelUserPdu();
    CCancelInviteTelUserPdu(COrvoSID const& aSource, COrvoSID const& aDestination, CRtString const& aPhoneNo);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtString const& GetPhoneNo() const { return m_phoneNo; }

private:
    CRtString m_phoneNo;
};

// 512, down: the listed phones joined (UPDATE_TYPE_JOINED) or, for any other value, left.
class CTelUserUpdateIndication : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 512, UPDATE_TYPE_JOINED = 1 };
    CTelUserUpdateIndication();
    CTelUserUpdateIndication(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned char aUpdateType,
                             CPhoneInfoList const& aPhones);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned char GetUpdateType() const { return m_updateType; }
    CPhoneInfoList const& GetPhoneNos() const { return m_phones; }

private:
    unsigned char m_updateType;
    CPhoneInfoList m_phones;
};

// 514, both ways: opaque bytes between the client and the telephony server, after the header.
// Encode links a shared duplicate of the payload behind aMb (free it with DestroyChained); Decode
// cuts the rest of the block off as the payload.
class CAppDataBetweenClientAndTCS : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 514 };
    CAppDataBetweenClientAndTCS();
    // Keeps a shared duplicate of aPayload, which stays the caller's.
    CAppDataBetweenClientAndTCS(COrvoSID const& aSource, COrvoSID const& aDestination,
                                CRtMessageBlock const& aPayload);

    int Encode(CRtMessageBlock& aMb) const override;
    // Frees a payload already held; a message that ends after its header has none.
    int Decode(CRtMessageBlock& aMb) override;
    // The header alone: the payload travels in further segments.
    int GetLength() override;

    // Null when there is none; owned by the message.
    CRtMessageBlock* GetData() const { return m_payload.Get(); }

private:
    COrvoPduPayload m_payload;
};

// 515: subscribe to, or drop, the audio of an identifier.
class CSubscribeAudioDataUpdatePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 515 };
    CSubscribeAudioDataUpdatePdu();
    CSubscribeAudioDataUpdatePdu(COrvoSID const& aSource, COrvoSID const& aDestination, COrvoSID const& aId,
                                 OpType aOpType);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    OpType GetOpType() const { return m_opType; }
    COrvoSID const& GetID() const { return m_id; }

private:
    OpType m_opType;
    COrvoSID m_id;
};

// 516: a phone left; never built from a received block.
class CTCSTelUserLeaveNotify : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 516 };
    CTCSTelUserLeaveNotify();
    CTCSTelUserLeaveNotify(COrvoSID const& aSource, COrvoSID const& aDestination, CPhoneInfo const& aPhone);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CPhoneInfo const& GetPhoneNo() const { return m_phone; }

private:
    CPhoneInfo m_phone;
};

// A second class for session application data (209) with its layout; the factory builds 209 as
// COrvoSvrSessApplicationData, and nothing here creates this one.
class COrvoSvrSessionApplicationData : public COrvoSvrSessApplicationData {
public:
    using COrvoSvrSessApplicationData::COrvoSvrSessApplicationData;
};

// The factory's entries for 501-512, 514 and 515.
COrvoSvrPduTypeList OrvoSvrTelPduTypes();
