// IConference: one conference for one user, driven by conference control on the thread that created
// it; IConferenceSink: its events, raised on that same thread; CJoinInfo: how a join locates its server.
#pragma once

#include <list>

#include "OrvoSessionApiDefine.h"
#include "OrvoSvrMembershipPdu.h"
#include "OrvoSvrPduBase.h"
#include "OrvoTelPdu.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "TransportAddress.h"

class IConference;
// Sessions pass through the sink as pointers only, so a forward declaration is enough here.
class ISessionClient;

// The way a join finds its session server, and what a previous join learned of the client's network.
struct CJoinInfo {
    // The values of m_mode; a join pings unless the caller picks the other one.
    enum { JOIN_MODE_PING = 0, JOIN_MODE_ORIENT = 1 };
    enum { CONF_KIND_MAIN = 0, CONF_KIND_SUB = 1 };

    // A default-constructed CJoinInfo asks for a ping join of a main conference with no remembered
    // addresses, so a caller sets only what differs.
    unsigned m_mode = JOIN_MODE_PING;
    unsigned m_confKind = CONF_KIND_MAIN;
    // OnConferenceJoinConfirm hands out three matching strings; a caller that keeps them can pass
    // them in here at its next join. Empty means nothing is remembered yet.
    CRtString m_lastPubAddr;
    CRtString m_lastUserArea;
    CRtString m_lastPingSvrAddr;
};

// Conference states (the conference's m_conf_status).
enum {
    // The numbering has a gap at 2, so the highest value plus one is not the number of states.
    CONF_STATUS_IDLE = 0,
    CONF_STATUS_ORIENTING = 1,
    CONF_STATUS_PING = 3,
    CONF_STATUS_CONNECTING = 4,
    CONF_STATUS_JOIN_REQUEST = 5,
    CONF_STATUS_JOIN_SUCCESS = 6,
    CONF_STATUS_ENROLL_REQUEST = 7,
    CONF_STATUS_ENROLL_SUCCESS = 8,
    CONF_STATUS_DESTROYING = 9,
};

// Conference results of the core.
enum {
    ConfSysErrCode_Join_Failed = 40100,  // also the command connection lost
    ConfSysErrCode_PubAddr_Changed = 40102,
    ConfSysErrCode_Join_Timeout = 40205,
    ConfSysErrCode_User_Leave_Noraml = 40501,
    ConfSysErrCode_User_Leave_Destroy = 40505,
};

// Every event runs on the conference's thread; arguments are lent for the call.
class IConferenceSink {
public:
    // The three strings come by value, so an implementation owns its copies; the identifiers are
    // references and have to be copied to outlast the call.
    virtual void OnConferenceJoinConfirm(int aResult, COrvoSID const& aNodeId, COrvoSID const& aSrcServerId,
                                         COrvoSID const& aTopServerId, unsigned aIndication,
                                         CRtString aPubAddr, CRtString aUserArea, CRtString aPingSvrAddr) = 0;
    // Carries no result or reason, unlike OnConferenceLeave, which names both a reason and a
    // requester.
    virtual void OnConferenceLeaveConfirm() = 0;
    virtual void OnConferenceLeave(int aReason, COrvoSID const& aRequester) = 0;
    virtual void OnSubConferenceUpdate(unsigned aCount, CUpdateSubConference const* aList) = 0;
    virtual void OnRosterUpdate(unsigned aCount, CUpdateRoster const* aList) = 0;
    // The array holds aCount changes, not the full set: GetUpdateType of an entry tells the kind
    // of change and GetRecord the resource, so a receiver applies them to what it already has.
    virtual void OnResourceUpdate(unsigned aCount, CUpdateResource const* aList) = 0;
    virtual void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aList) = 0;
    // Old and new role come together, so a receiver can tell what changed without having kept the
    // earlier value.
    virtual void OnUserRole(COrvoSID const& aSource, COrvoSID const& aUser, unsigned aOldRole,
                            unsigned aNewRole) = 0;
    virtual void OnUserPriviledge(COrvoSID const& aSource, unsigned aCount, CUpdatePriviledge const* aList) = 0;
    virtual void OnUserStatus(COrvoSID const& aSource, COrvoSID const& aUser, unsigned aOldStatus,
                              unsigned aNewStatus) = 0;
    // Hands over the roster record itself rather than an identifier, so the receiver needs no
    // lookup for a user who is gone.
    virtual void OnUserDisconnected(COrvoRosterInfo const& aUser, unsigned aUserRole) = 0;
    virtual void OnConferenceStatus(COrvoSID const& aSource, CONF_STATUS_TYPE aStatus) = 0;
    // A sink that needs the bytes later has to copy aLength of them before it returns.
    virtual void OnReceiveData(COrvoSID const& aDestination, COrvoSID const& aSource, DATA_Priority aPriority,
                               unsigned aDataFlag, unsigned aLength, unsigned char* aData) = 0;
    // Has a result where OnSessionCreateIndication has a creator; the key and name tell the
    // receiver which session is meant.
    virtual void OnSessionCreateConfirm(int aResult, CSessionKey const& aKey, CRtString const& aName,
                                        ISessionClient* aSession) = 0;
    virtual void OnSessionCreateIndication(COrvoSID const& aCreator, CSessionKey const& aKey,
                                           CRtString const& aName, ISessionClient* aSession) = 0;
    virtual void OnSessionClose(int aReason, CSessionKey const& aKey, COrvoSID const& aSource) = 0;
    // Repeats the gateway, MCU and user name that InviteH323User takes, so an answer can be
    // matched to its invitation.
    virtual void OnInviteH323Response(CRtString const& aGatewayIp, CRtString const& aMcuIp,
                                      CRtString const& aUserName, int aResult) = 0;
    virtual void OnDelayTime(unsigned aDelayCount, unsigned aDelaySeconds) = 0;
    virtual void OnBeginRecordFailed(bool aBegin) = 0;
    virtual void OnRecordNotify(bool aBegin) = 0;
    // InvitePhones takes a list while this reports a single number, so aPhoneNo is what ties the
    // result to one of the invited phones.
    virtual void OnInvitePhoneConfirm(int aResult, CRtString const& aPhoneNo) = 0;
    virtual void OnConferencePhone(CUpdateType aType, CPhoneInfoList const& aPhones) = 0;
    virtual void OnReceiveTCSData(unsigned aLength, unsigned char* aData) = 0;
    // What aValue points to depends on aOption, so check the option before casting.
    virtual void OnOptionUpdate(unsigned aOption, void* aValue) = 0;
    // The length is unsigned long here, not unsigned as in the other data events; an override has
    // to repeat that type exactly or it does not override.
    virtual void OnTransparent_RecvData(unsigned long aLength, unsigned char const* aData) = 0;
    virtual void OnRecordStateResponse(int aState, int aRecording) = 0;
    virtual void OnRecordStartRequest(COrvoSID const& aSource, COrvoSID const& aDestination,
                                      CRtString const& aText1, CRtString const& aText2, CRtString const& aText3,
                                      CRtString const& aText4, CRtString const& aText5, unsigned aValue1,
                                      unsigned aValue2, unsigned aValue3, unsigned aValue4) = 0;
    virtual void OnRecordStopRequest(COrvoSID const& aSource, COrvoSID const& aDestination) = 0;
    virtual ~IConferenceSink() = default;
};

// Holds addresses by value, so the list that GetJoinConferenceErrorInfo fills belongs to the
// caller.
typedef std::list<TransportAddress> TransportAddressList;

class IConference : public IRtReferenceControl {
public:
    // The H.323 invitation kind, carried as one byte.
    enum InviteType : int {};

    // One object per (conference ID, user): 0 and a new object, or 10012 and the existing one; either
    // way aConference holds one reference, given back through DestoryInstance. 10008 for an empty ID,
    // user id 0 or no sink.
    static int CreateInstance(CRtString const& aConfId, CCmUserID const& aUserId, unsigned int aSpeedThreshold,
                              IConferenceSink const* aSink, IConference*& aConference);
    // Tears the conference down and drops the reference CreateInstance handed out.
    static void DestoryInstance(IConference* aConference);

    // aControllers points to aControllerCount strings. The returned int is the result of the call
    // itself; the outcome of the join arrives through OnConferenceJoinConfirm.
    virtual int JoinConference(CConfDetailInfo const& aDetail, COrvoRosterInfo const& aSelf,
                               unsigned short aControllerCount, CRtString const* aControllers,
                               int aIsSingleServer, unsigned aJoinFlag, unsigned aSpeedRecord,
                               CJoinInfo const& aJoinInfo) = 0;
    // Readable inside the confirm that reports a failed join: whether the controllers were out of
    // reach, and the addresses that failed.
    virtual int GetJoinConferenceErrorInfo(bool& aControllersUnreachable, TransportAddressList& aAddresses) = 0;
    virtual int LeaveConference(unsigned aReason, int aConfClose) = 0;
    virtual int ResetConference(unsigned aReason) = 0;
    // The sink is taken as a pointer to const although its events are non-const methods, so an
    // implementation has to cast the const away to raise them, and the object passed must not
    // itself be defined const.
    virtual int CreateSubConference(COrvoSubConference& aInfo, CCmUserID const& aUserId,
                                    IConferenceSink const* aSink, IConference*& aConference) = 0;
    virtual int DestorySubConference(CRtString const& aSubConfId) = 0;
    virtual int UpdateSubConference(unsigned aCount, CUpdateSubConference const* aList) = 0;
    virtual int UpdateResource(unsigned aCount, CUpdateResource const* aList) = 0;
    virtual int UpdateChannel(unsigned aCount, CUpdateChannel const* aList) = 0;
    virtual int UpdateRoster(COrvoRosterInfo const& aEntry) = 0;
    virtual int SetUserRole(unsigned aOldRole, unsigned aNewRole, COrvoSID const& aNode, int aIgnored) = 0;
    virtual int SetUserPriviledge(unsigned aCount, CUpdatePriviledge const* aList) = 0;
    virtual int SetUserStatus(unsigned aOldStatus, unsigned aNewStatus, COrvoSID const& aNode) = 0;
    virtual int SetConferenceStatus(CONF_STATUS_TYPE aStatus) = 0;
    virtual int EjectUser(COrvoSID const& aNode) = 0;
    // The flag is more than a label: in CConfPort::SendData it decides which of the two
    // connections carries the data.
    virtual int SendData(COrvoSID const& aDestination, DATA_Priority aPriority, unsigned aDataFlag,
                         unsigned aLength, unsigned char* aData) = 0;
    virtual int CreateSession(CSessionKey const& aKey, unsigned aResourceCount, COrvoResource const* aResources,
                              CRtString const& aName) = 0;
    virtual int CloseSession(CSessionKey const& aKey, int aReason) = 0;
    virtual int SetOption(unsigned aOption, void* aValue) = 0;
    // The result is written through aValue, so it must point to a writable object of the type that
    // aOption calls for.
    virtual int GetOption(unsigned aOption, void* aValue) = 0;
    // The output length comes back through aOutLength, since encrypted data need not be as long as
    // its input.
    virtual int EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) = 0;
    virtual int DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) = 0;
    // One flag covers both directions here, where local and cloud recording have separate start
    // and stop methods.
    virtual int BeginRecord(bool aBegin) = 0;
    virtual int InviteH323User(CRtString const& aGatewayIp, CRtString const& aMcuIp, CRtString const& aUserName,
                               InviteType aType) = 0;
    virtual int InvitePhones(CPhoneInfoList const& aPhones) = 0;
    virtual int CancelInvitePhone(CRtString const& aPhoneNo) = 0;
    virtual int EjectPhone(CPhoneInfo const& aPhone) = 0;
    virtual int Send2TCSData(unsigned aLength, unsigned char* aData) = 0;
    // int and bool convert into each other silently, so swapped arguments still compile. Count
    // positions when calling: aAudio is the third argument and aVideo the seventh.
    virtual int StartLocalRecord(char* aPath, int aArg1, bool aAudio, int aArg2, int aArg3, int aArg4,
                                 bool aVideo, int aArg5, int aArg6, int aArg7, int aArg8) = 0;
    virtual int StopLocalRecord() = 0;
    virtual int StartRecordPCMFile(char* aPath) = 0;
    virtual int StopRecordPCMFile() = 0;
    virtual int BeginCloudRecord(CRtString aText, unsigned aValue1, unsigned aValue2, unsigned aValue3,
                                 unsigned aValue4) = 0;
    virtual int StopCloudRecord() = 0;
    virtual int StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) = 0;
    virtual int StopRtmpSend() = 0;
    // The publisher's status.
    virtual int GetRtmpStatus() = 0;

protected:
    // Protected, so deleting through an IConference pointer does not compile; holders give their
    // reference back instead.
    ~IConference() override;
};
