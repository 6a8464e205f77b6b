// CConference: one conference for one user. It locates the session server through the controllers,
// makes the command connection, joins and enrols, and is left, reset, torn down on the loss of its
// command connection or destroyed; after every teardown it is idle and may join again. It lives on
// the thread that created it; its reference count is thread-safe.
#pragma once

#include <pthread.h>
#include <stdio.h>

#include <atomic>
#include <list>
#include <map>
#include <vector>

#include "IConference.h"
#include "ISDService.h"
#include "MMTool.h"
#include "OrvoSvrDataPdu.h"
#include "OrvoSvrInvitePdu.h"
#include "OrvoSvrListUpdatePdu.h"
#include "OrvoSvrSessionPdu.h"
#include "RtAutoPtr.h"
#include "RtFunctor.h"
#include "RtMutex.h"
#include "RtObserver.h"
#include "RtReferenceControl.h"
#include "RtThreadManager.h"
#include "RtTimerWrapper.h"
#include "cmimconn.h"
#include "orientation.h"

class CConfPing;
class CConfPingEx;
class CConfPort;
class CConfSession;
class CMMToolLog;
class IRtEventQueue;

class CConference : public IConference,
                    public IConnProviderSink,
                    public CRtTimerWrapperSink,
                    public IRtObserver,
                    public IOrientationSink,
                    public ISDGroupSink,
                    public ISDFileServiceSink,
                    public CRtReferenceControlT<CRtMutexThread> {
public:
    enum { JOIN_ERROR_NONE = 0, JOIN_ERROR_CONTROLLERS = 1, JOIN_ERROR_CONNECT = 2 };
    enum : long { CONNECT_TIMEOUT_SEC = 7, JOIN_TIMEOUT_SEC = 300, LEAVE_TIMEOUT_SEC = 10 };
    // The connection kind of the command connection.
    enum { COMMAND_EVENT_TYPE = 2 };
    // Conference options.
    enum : unsigned {
        OPT_CONNECTION_117 = 117,
        OPT_CMD_ADDRESS = 4097,
        OPT_SECURITY = 4098,
        OPT_PASSWORD = 4099,
        OPT_CONNECTION_4100 = 4100,
        OPT_CONNECTION_4101 = 4101,
        OPT_P2P = 4102,
        OPT_TCP_ONLY = 4103,
        OPT_JOIN_SDGROUP = 4104,
        OPT_CONNECTION_4105 = 4105,
        OPT_CONNECTION_4106 = 4106,
        OPT_JOIN_FLAG_BIT25 = 4107,
        OPT_REFUSED = 4353,
    };
    // Bits of m_optionFlags.
    enum : unsigned { OPTION_P2P = 0x1, OPTION_TCP_ONLY = 0x2, OPTION_JOIN_SDGROUP = 0x4 };
    // The data connection (m_data_status).
    enum { DATA_CONN_NONE = 0, DATA_CONN_CONNECTING = 1, DATA_CONN_CONNECTED = 2, DATA_CONN_BOUND = 3 };
    // Retries of the data connection: after a failed connect, after a loss, of the bind request.
    enum : long { DATA_RETRY_SEC = 5, DATA_RECONNECT_SEC = 1, BIND_RETRY_SEC = 5 };
    // The channel action that maps a session's sub channel.
    enum { UPDATE_CHANNEL_SUB = 3 };
    enum { SECURITY_KEY_LENGTH = 32 };
    // Server recording (m_lubo_status).
    enum { RECORD_NONE = 0, RECORD_BEGIN_SENT = 1, RECORD_BEGIN_FAILED = 2, RECORD_ON = 3, RECORD_END_SENT = 4,
           RECORD_ENDED = 5 };
    enum : long { RECORD_TIMEOUT_SEC = 15 };
    // The word the recording requests carry.
    enum : unsigned { RECORD_REQUEST_WORD = 3 };
    // The RTP header that the PCM file leaves off each voice packet.
    enum { RTP_HEADER_LENGTH = 12 };
    // The share-data group (m_shae_status).
    enum { SDGROUP_IDLE = 0, SDGROUP_JOINING = 1, SDGROUP_JOINED = 2 };
    // Own roles that serve no blocks to peers: host, presenter, assistant.
    enum : unsigned { ROLES_WITHOUT_P2P = 0x80000000u | 0x40000000u | 0x20000000u };
    // A failed group join is retried after this back-off, doubled on each failure up to the cap.
    enum : long { SDGROUP_RETRY_FIRST_SEC = 1, SDGROUP_RETRY_MAX_SEC = 60 };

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

    // IConference: requests, sessions, options and the key.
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
    int InviteH323User(CRtString const& aGatewayIp, CRtString const& aMcuIp, CRtString const& aUserName,
                       InviteType aType) override;
    int InvitePhones(CPhoneInfoList const& aPhones) override;
    int CancelInvitePhone(CRtString const& aPhoneNo) override;
    int EjectPhone(CPhoneInfo const& aPhone) override;
    int Send2TCSData(unsigned aLength, unsigned char* aData) override;

    // IConference: server and cloud recording, the local recorder, the RTMP publisher and the PCM file.
    int BeginRecord(bool aBegin) override;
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

    // IConnProviderSink: the command connect, and the data connect while it is under way.
    void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const* aPeer) override;
    // CRtTimerWrapperSink
    void OnTimer(CRtTimerWrapper* aId) override;
    // IRtObserver: heavy loss on the reliable-UDP data transport; network thread, only posts.
    void OnObserve(char const* aTopic, void* aData) override;

    // The controller ping's calls.
    // 0 lets the ping go on; otherwise the translated code, already confirmed and torn down.
    int HandleBillingErr(int aCode);
    void OnPingResult(int aResult, unsigned aServerId, unsigned short aCount, TransportAddress const* aServers,
                      TransportAddress const& aTopServer);
    // IOrientationSink: the orientation of a mode-1 join.
    void OnFirstResult(OrientResult aResult, CRtString const& aPublicAddress, CRtString const& aUserArea,
                       CRtString const& aPingServerAddress) override;
    void OnNonFirstResult(OrientResult aResult) override;

    // The main conference of a sub-conference (same user), no reference added; null otherwise.
    CConference* GetMainConference();

    // The connections' calls.
    // One whole message from a connection (lent for the call): decoded and dispatched by type.
    void OnReceiveData(CRtMessageBlock& aData);
    // 1: the command connection is gone; 0: the data connection.
    void OnDisconnect(int aIsCommand);
    void ResetDataTransportStatus();

    // Returns the object to idle with every connection and server ID gone; harmless when re-entered.
    void Destroy(int aReason);
    // Runs the functor on the conference's thread: posted (aPost non-zero) or sent.
    int Switch2CnfThread(Function::Functor* aFunctor, int aPost);

    // The sessions' calls.
    // The first session of the key (no reference added), or with aRemove set unlisted and null.
    CConfSession* GetSession(CSessionKey const& aKey, int aRemove);
    // The session an identifier is routed to, with a reference for the caller; null when none.
    CRtAutoPtr<CConfSession> GetSession(COrvoSID const& aId);
    void DetachSession(CConfSession* aSession);
    void UpdateSessionChannel(CConfSession* aSession, unsigned aCount, CUpdateChannel const* aList, int aIgnored,
                              int aSelfAdd);
    // With aCount 0: the number of entries; otherwise copies up to aCount into aOut and says how many.
    void GetSessionRosters(unsigned short aSessionId, unsigned& aCount, CUpdateSessRoster* aOut);
    int SendData(COrvoSvrPduBase* aPdu, DATA_Priority aPriority, unsigned aDataFlag);
    int SendData(CRtMessageBlock& aData, DATA_Priority aPriority, unsigned aDataFlag);
    // Makes the data connection on demand; aSession (may be null) hears the bind's outcome through
    // OnDataConnection, at once when the connection is already bound.
    int CreateDataConnection(CConfSession* aSession);
    // Joins the conference's share-data group once; aSession (may be null) hears OnSharedataGroup(0)
    // when it is joined, at once when it already is. Failed joins are retried after a back-off.
    int CreateSharedataGroup(CConfSession* aSession);
    // The joined group's file service, no reference added; null until joined.
    ISDFileService* GetFileService() const { return m_sdFileService.Get(); }
    // ISDGroupSink
    void OnJoinSDGroup(CRtString const& aGroupID, int aResult) override;
    // ISDFileServiceSink: each confirmation to the session of its user id; dropped without one.
    void OnShareBlockConfirm(ISDFileService* aService, COrvoSID const& aSession, unsigned aFileHandle,
                             unsigned aBlockID, int aResult) override;
    void OnRetrieveBlockConfirm(ISDFileService* aService, COrvoSID const& aSession, unsigned aFileHandle,
                                unsigned aBlockID, unsigned aLength, unsigned char* aData) override;
    int GetSharedataStatus() const { return m_shae_status; }
    // Sends the bind request on the data connection: from the conference's thread by way of the
    // network thread (waiting for it), then arms the bind retry.
    void BindDataChannelRequest();
    void BindDataChannelResult(int aResult);
    int GetDataStatus() const { return m_data_status; }
    // The destination of Send2TCSData, named by the voice session's resources.
    void SetTcsServerID(COrvoSID const& aId) { m_tcs_serverID = aId; }
    // Every outgoing media packet: to the local recorder, the PCM file (voice) and the publisher.
    void WriteLocalAVData(unsigned aDataFlag, unsigned char* aData, unsigned aLength);
    int GetRecordStatus() const { return m_lubo_status; }
    unsigned GetConfKind() const { return m_joinParams.m_confKind; }
    IRtEventQueue* GetEventQueue() const { return m_selfEvtQueue; }
    pthread_t GetThread() const { return m_selfThread; }
    // A user's identifier inside a session: the node ID with the session id as sub id.
    static COrvoSID GetSessRosterID(COrvoSID const& aNodeId, unsigned short aSessionId);

    CRtString const& GetConfId() const { return m_confDetail.ID; }
    CCmUserID const& GetUserId() const { return m_selfRoster.GetUserID(); }
    CConfDetailInfo const& GetConfDetail() const { return m_confDetail; }
    COrvoRosterInfo const& GetSelfRoster() const { return m_selfRoster; }
    unsigned GetServerId() const { return m_serverID; }
    int GetStatus() const { return m_conf_status; }
    unsigned GetOptionFlags() const { return m_optionFlags; }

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
    typedef std::list<CRtAutoPtr<CConfSession> > SessionList;
    typedef std::map<COrvoSID, CRtAutoPtr<CConfSession> > SessionMap;

    int Ping();
    // Steps 6 to 8 of a mode-1 join: the orientation objects for the join info, started.
    int Orient(CJoinInfo const& aJoinInfo, unsigned aSpeedRecord);
    // The join ping once the orientation has settled the area.
    void StartPingAfterOrientation();
    // An orientation result that ends the join.
    void OrientationFailed(int aResult, OrientResult aOrient);
    int SendPdu(COrvoSvrPduBase& aPdu);
    // Sends a request from the own node to the top server, priority 1, data flag 1.
    int SendToTop(COrvoSvrPduBase& aPdu);
    // The joined state, or the failed check and false.
    bool IsJoined() const;
    void Dispatch(COrvoSvrPduBase& aPdu);
    // Conference-wide events.
    int HandleLeaveNotify(COrvoSvrLeaveNotifyPdu& aPdu);
    int HandleUpdateRoster(COrvoSvrPduBase const& aPdu, unsigned aCount, CUpdateRoster const* aList, int aNotify);
    int HandleUpdatePriviledge(COrvoSvrUpdatePriviledgePdu& aPdu);
    int HandleUpdateRole(COrvoSvrUpdateRolePdu& aPdu);
    int HandleUpdateConfStatus(COrvoSvrUpdateConfStatusPdu& aPdu);
    int HandleConfApplicationData(COrvoSvrConfApplicationData& aPdu);
    int HandleDelayTimeIndication(COrvoSvrDelayTimeIndicationPdu& aPdu);
    int HandleInviteH323UserRspn(COrvoSvrInviteH323UserRspnPdu& aPdu);
    int HandleUpdateConfResource(COrvoSvrUpdateConfResourcePdu& aPdu);
    int HandleUpdateConfChannel(COrvoSvrUpdateConfChannelPdu& aPdu);
    int HandleUpdateConfUserStatus(COrvoSvrUpdateConfUserStatusPdu& aPdu);
    int HandleUpdateSubConference(COrvoSvrUpdateSubConferencePdu& aPdu);
    int HandleConfUserDisconnect(COrvoSvrNotifyUserDisconnectPdu& aPdu);
    int HandleRecordStartRequest(COrvoStartRecordPdu* aPdu);
    int HandleRecordStopRequest(COrvoStopRecordPdu* aPdu);
    int HandleRecordStateResponse(COrvoRecordStateResponsePdu* aPdu);
    int HandlePhoneInviteResponse(CInviteTelUserResponsePdu& aPdu);
    int HandlePhoneUpdateIndication(CTelUserUpdateIndication& aPdu);
    int HandlePhoneAppData(CAppDataBetweenClientAndTCS& aPdu);
    // Sessions and their traffic.
    int HandleSessionCreateRspn(COrvoSvrSessionCreateRspnPdu& aPdu);
    int HandleSessionClosedIndicate(COrvoSvrSessionClosedIndicatePdu& aPdu);
    int HandleSessionCreateIndicate(COrvoSvrSessionCreateIndicatePdu& aPdu);
    int HandleEnrollSessionRspn(COrvoSvrEnrollSessionRspnPdu& aPdu);
    // The joined state and the session of the PDU's destination: null after the failed check.
    CRtAutoPtr<CConfSession> RoutedSession(COrvoSvrPduBase const& aPdu, char const* aWhere, int& aResult);
    int HandleUpdateSessRoster(COrvoSvrUpdateSessRosterPdu& aPdu);
    int HandleUpdateSessUserStatus(COrvoSvrUpdateSessUserStatusPdu& aPdu);
    int HandleSessApplicationData(COrvoSvrSessApplicationData& aPdu);
    int HandleQueryUserIdRspn(COrvoSvrQueryUserIdRspnPdu& aPdu);
    int HandleUpdateSessResource(COrvoSvrUpdateSessResourceIndicationPdu& aPdu);
    int HandleUpdateSessChannel(COrvoSvrUpdateSessChannelIndicationPdu& aPdu);
    int HandleUpdateVideo(COrvoSvrUpdateVideoPdu& aPdu);
    int HandleAudioData(COrvoSvrAudioDataPdu& aPdu);
    int HandleAudioCombineData(COrvoSvrAudioCombineData& aPdu);
    // Posted from the network thread by the audio handlers.
    void StopBindTimer();
    int HandleUserBindDataChannelRspn(COrvoSvrUserBindDataChannelRspnPdu& aPdu);
    void OnDataConnectionReady(int aResult, IConnection* aConnection);
    // A data connect that failed or was refused: retried after DATA_RETRY_SEC.
    void DataConnectFailed(int aReason);
    // The loss notice on the conference's thread: the first one moves the data path to TCP.
    void SwitchDataToTcp();
    // A new session of the key, appended to the list; null after the failed check.
    CConfSession* MakeSession(CSessionKey const& aKey);
    // Takes every session out of the list, each told by OnDetach(aReason) and then unlinked.
    void DetachAllSessions(int aReason);
    void ResetDataConnection();
    void CalcSecurityKEY(CRtString const& aPassword);
    int CryptData(int aEncrypt, unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength);
    void LogSecurity();
    // Server recording.
    void HandleUserBeginRecordRspn(COrvoSvrPduUserBeginRecordRspn& aPdu);
    void HandleUserEndRecordRspn(COrvoSvrPduUserEndRecordRspn& aPdu);
    // The begin (true) or end request failed: refused or unanswered.
    void RecordFailed(bool aBegin, int aStatus);
    // A packet to a recorder or publisher: voice as audio, video frames as video, others not.
    template <class WriterT>
    static void WriteMedia(WriterT* aWriter, unsigned aDataFlag, unsigned char* aData, unsigned aLength);
    void HandleJoinConfRspn(COrvoSvrJoinConfRspnPdu& aPdu);
    void HandleEnrollConfRspn(COrvoSvrEnrollConfRspnPdu& aPdu);
    void HandleLeaveConfRspn();
    void CommandConnectFailed(int aReason);
    // The join confirm of a failure (empty IDs and strings, indication 0).
    void ConfirmFailure(int aResult);
    void JoinConfirm(int aResult, unsigned aIndication);
    void SetStatus(int aStatus, char const* aWhere);
    // The share-data group.
    // A host, presenter or assistant role turns P2P off for good (only option 4102 turns it on).
    void ChangeRoleService(unsigned aRole);
    // A join that failed or could not start: tried again after the back-off, which then doubles.
    void SharedataJoinFailed();
    // Forgets the file service and the join; with aDestroyGroup the group goes through the service.
    void ReleaseSharedata(bool aDestroyGroup);
    // The share-data service once a conference of the process has used it, else null: making it
    // only to ask or stop it would start the block store for nothing.
    static ISDService* SDServiceInUse();

    IConferenceSink* m_pSink;
    // Written on the conference's thread only; the audio handlers read it on the network thread.
    std::atomic<int> m_conf_status;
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
    CRtAutoPtr<CConfPingEx> m_orientPing;
    CRtAutoPtr<COrientation> m_orientation;
    // Armed by the data connection's bind.
    CRtTimerWrapper m_bindTimer;
    CRtTimerWrapper m_dataReconnectTimer;
    // Sessions waiting for the bind, in the order they asked.
    SessionList m_dataWaitSessions;

    SessionList m_sessions;
    // Guarded by m_sessionLock: the network thread routes audio through it.
    SessionMap m_ID2Session;
    CRtMutexThread m_sessionLock;
    std::map<COrvoSID, CSessRosterInfo> m_sessRosters;
    COrvoSID m_tcs_serverID;

    // Guarded by m_securityLock: sessions encrypt on the network thread too.
    int m_security;
    CRtString m_securityKey;
    CRtMutexThread m_securityLock;
    CRtString m_password;

    // Server recording and what the multimedia tool is fed.
    int m_lubo_status;
    CRtTimerWrapper m_beginRecordTimer;
    CRtTimerWrapper m_endRecordTimer;
    QXNFileRecorder* m_pFileRecorder;
    CMMToolLog* m_pRecorderLog;
    QXNRTMPPublisher* m_pRtmpPublisher;
    CMMToolLog* m_pPublisherLog;
    FILE* m_pcmFile;
    int m_localRecordOn;
    int m_rtmpOn;

    // The share-data group: one reference owned; destroyed through the service.
    ISDGroup* m_sdGroup;
    CRtAutoPtr<ISDFileService> m_sdFileService;
    int m_shae_status;
    // Sessions waiting for the group's join, in the order they asked.
    SessionList m_sdWaitSessions;
    CRtTimerWrapper m_sdRetryTimer;
    long m_sdRetrySec;
};
