// CConference: one conference for one user. It locates the session server through the controllers,
// makes the command connection, joins and enrols, and is left, reset, torn down on the loss of its
// command connection or destroyed; after every teardown it is idle and may join again. It lives on
// the thread that created it; its reference count is thread-safe.
#pragma once

#include <vector>

#include "IConference.h"
#include "RtAutoPtr.h"
#include "RtFunctor.h"
#include "RtObserver.h"
#include "RtReferenceControl.h"
#include "RtThreadManager.h"
#include "RtTimerWrapper.h"
#include "cmimconn.h"

class CConfPing;
class CConfPort;
class IRtEventQueue;

class CConference : public IConference,
                    public IConnProviderSink,
                    public CRtTimerWrapperSink,
                    public IRtObserver,
                    public CRtReferenceControlT<CRtMutexThread> {
public:
    enum { JOIN_ERROR_NONE = 0, JOIN_ERROR_CONTROLLERS = 1, JOIN_ERROR_CONNECT = 2 };
    enum : long { CONNECT_TIMEOUT_SEC = 7, JOIN_TIMEOUT_SEC = 300, LEAVE_TIMEOUT_SEC = 10 };
    // The connection kind of the command connection.
    enum { COMMAND_EVENT_TYPE = 2 };

    CConference(CRtString const& aConfId, CCmUserID const& aUserId, unsigned int aSpeedThreshold,
                IConferenceSink const* aSink);
    ~CConference() override;

    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

    // IConference: the join road and the teardown.
    int JoinConference(CConfDetailInfo const& aDetail, COrvoRosterInfo const& aSelf, unsigned short aControllerCount,
                       CRtString const* aControllers, int aIsSingleServer, unsigned aJoinFlag, unsigned aSpeedRecord,
                       CJoinInfo const& aJoinInfo) override;
    int GetJoinConferenceErrorInfo(bool& aControllersUnreachable, TransportAddressList& aAddresses) override;
    int LeaveConference(unsigned aReason, int aConfClose) override;
    int ResetConference(unsigned aReason) override;

    // IConference: operations of features this core does not carry yet; each answers 10004.
    int CreateSubConference(COrvoSubConference& aInfo, CCmUserID const& aUserId, IConferenceSink const* aSink,
                            IConference*& aConference) override;
    int DestorySubConference(CRtString const& aSubConfId) override;
    int UpdateSubConference(unsigned aCount, CUpdateSubConference const* aList) override;
    int UpdateResource(unsigned aCount, CUpdateResource const* aList) override;
    int UpdateChannel(unsigned aCount, CUpdateChannel const* aList) override;
    int UpdateRoster(COrvoRosterInfo const& aEntry) override;
    int SetUserRole(unsigned aOldRole, unsigned aNewRole, COrvoSID const& aNode, int aIgnored) override;
    int SetUserPriviledge(unsigned aCount, CUpdatePriviledge const* aList) override;
    int SetUserStatus(unsigned aOldStatus, unsigned aNewStatus, COrvoSID const& aNode) override;
    int SetConferenceStatus(CONF_STATUS_TYPE aStatus) override;
    int EjectUser(COrvoSID const& aNode) override;
    int SendData(COrvoSID const& aDestination, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                 unsigned char* aData) override;
    int CreateSession(CSessionKey const& aKey, unsigned aResourceCount, COrvoResource const* aResources,
                      CRtString const& aName) override;
    int CloseSession(CSessionKey const& aKey, int aReason) override;
    int SetOption(unsigned aOption, void* aValue) override;
    int GetOption(unsigned aOption, void* aValue) override;
    int EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) override;
    int DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) override;
    int BeginRecord(bool aBegin) override;
    int InviteH323User(CRtString const& aGatewayIp, CRtString const& aMcuIp, CRtString const& aUserName,
                       InviteType aType) override;
    int InvitePhones(CPhoneInfoList const& aPhones) override;
    int CancelInvitePhone(CRtString const& aPhoneNo) override;
    int EjectPhone(CPhoneInfo const& aPhone) override;
    int Send2TCSData(unsigned aLength, unsigned char* aData) override;
    int StartLocalRecord(char* aPath, int aArg1, bool aAudio, int aArg2, int aArg3, int aArg4, bool aVideo,
                         int aArg5, int aArg6, int aArg7, int aArg8) override;
    int StopLocalRecord() override;
    int StartRecordPCMFile(char* aPath) override;
    int StopRecordPCMFile() override;
    int BeginCloudRecord(CRtString aText, unsigned aValue1, unsigned aValue2, unsigned aValue3,
                         unsigned aValue4) override;
    int StopCloudRecord() override;
    int StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) override;
    int StopRtmpSend() override;
    int GetRtmpStatus() override;

    // IConnProviderSink: the command connect.
    void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const* aPeer) override;
    // CRtTimerWrapperSink
    void OnTimer(CRtTimerWrapper* aId) override;
    // IRtObserver: loss notices of a reliable-UDP data transport.
    void OnObserve(char const* aTopic, void* aData) override;

    // The controller ping's calls.
    // 0 lets the ping go on; otherwise the translated code, already confirmed and torn down.
    int HandleBillingErr(int aCode);
    void OnPingResult(int aResult, unsigned aServerId, unsigned short aCount, TransportAddress const* aServers,
                      TransportAddress const& aTopServer);
    // The main conference of a sub-conference (same user), no reference added; null otherwise.
    CConference* GetMainConference();

    // The connections' calls.
    // One whole message from a connection (lent for the call).
    void OnReceiveData(CRtMessageBlock& aData);
    // 1: the command connection is gone; 0: the data connection.
    void OnDisconnect(int aIsCommand);
    void ResetDataTransportStatus();

    // Returns the object to idle with every connection and server ID gone; harmless when re-entered.
    void Destroy(int aReason);
    // Runs the functor on the conference's thread: posted (aPost non-zero) or sent.
    int Switch2CnfThread(Function::Functor* aFunctor, int aPost);

    CRtString const& GetConfId() const { return m_confDetail.ID; }
    CCmUserID const& GetUserId() const { return m_selfRoster.GetUserID(); }
    CConfDetailInfo const& GetConfDetail() const { return m_confDetail; }
    COrvoRosterInfo const& GetSelfRoster() const { return m_selfRoster; }
    unsigned GetServerId() const { return m_serverID; }
    int GetStatus() const { return m_conf_status; }

    // The translation of a controller's billing code (an unknown one stays itself).
    static int TranslateBillingCode(int aCode);
    // The data-connection candidates of a join answer: addresses on the command connection's IP, each
    // (port, protocol) once; when none shares that IP, the command IP with every distinct (port,
    // protocol); the command address last. aUsed and aUnused get the log lists.
    static std::vector<TransportAddress> MakeDataCandidates(TransportAddress const& aCommand, unsigned short aCount,
                                                            TransportAddress const* aAddresses, CRtString& aUsed,
                                                            CRtString& aUnused);

    // Conferences of each kind deleted since the last conference was made.
    static int m_ReleaseMainConfTime;
    static int m_ReleaseSubConfTime;

private:
    int Ping();
    int SendPdu(COrvoSvrPduBase& aPdu);
    void HandleJoinConfRspn(COrvoSvrJoinConfRspnPdu& aPdu);
    void HandleEnrollConfRspn(COrvoSvrEnrollConfRspnPdu& aPdu);
    void HandleLeaveConfRspn();
    void CommandConnectFailed(int aReason);
    // The join confirm of a failure (empty IDs and strings, indication 0).
    void ConfirmFailure(int aResult);
    void JoinConfirm(int aResult, unsigned aIndication);
    void SetStatus(int aStatus, char const* aWhere);

    IConferenceSink* m_pSink;
    int m_conf_status;
    CConfDetailInfo m_confDetail;
    COrvoRosterInfo m_selfRoster;
    pthread_t m_selfThread;
    IRtEventQueue* m_selfEvtQueue;
    CRtAutoPtr<CConfPort> m_conn;
    COrvoSID m_srcServerID;
    COrvoSID m_topServerID;
    CRtAutoPtr<CConfPing> m_gcPing;
    unsigned m_joinFlag;
    int m_isSingleServer;
    std::vector<CRtString> m_controllers;
    unsigned m_serverID;
    TransportAddress m_cmdAddr;
    std::vector<TransportAddress> m_dataAddrs;
    int m_data_status;
    CRtTimerWrapper m_joinTimer;
    CRtTimerWrapper m_leaveTimer;
    unsigned m_optionFlags;
    int m_joinError;
    TransportAddressList m_serverAddrs;
    unsigned m_speedThreshold;
    CJoinInfo m_joinParams;
    CRtString m_originalArea;
    CRtString m_pubAddr;
    CRtString m_userArea;
    CRtString m_pingSvrAddr;
};
