// CIM: one IM session for one user outside meetings. It pings the IM controllers for its IM server,
// opens one command connection to it through the connection provider, logs in, keeps the session
// alive every 20 s, and carries presence, subscriptions and chat both ways. A failed controller ping
// or a command connection that cannot be made or is lost ends the session back in state 0 with an
// OnLoginIM report; a refused login is only reported. It lives on the thread
// that created it; its reference count is thread-safe.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "IIM.h"
#include "RtAutoPtr.h"
#include "RtFunctor.h"
#include "RtObserver.h"
#include "RtReferenceControl.h"
#include "RtTimeValue.h"
#include "RtTimerWrapper.h"
#include "TransportAddress.h"
#include "ZQImPdu.h"
#include "cmimconn.h"
#include "zqping.h"

class CIMPort;
class IRtEventQueue;

class CIM : public IIM,
            public IConnProviderSink,
            public CRtTimerWrapperSink,
            public IRtObserver,
            public CRtReferenceControlT<CRtMutexThread>,
            public IZQPingSink {
public:
    // m_im_status
    enum { IM_STATUS_IDLE = 0, IM_STATUS_PINGING = 1, IM_STATUS_CONNECTING = 2, IM_STATUS_CONNECTED = 3 };
    enum : long { KEEP_ALIVE_SEC = 20, KEEP_ALIVE_LATE_SEC = 30 };
    // The conference id of every IM session.
    static char const* const IM_CONF_ID;
    enum : unsigned {
        OPT_CONNECTION_117 = 117,
        OPT_CMD_ADDRESS = 4097,
        OPT_SECURITY = 4098,
        OPT_CONNECTION_4100 = 4100,
        OPT_CONNECTION_4101 = 4101,
        OPT_FLAG_BIT0 = 4102,
        OPT_TCP_DATA = 4103,
        OPT_FLAG_BIT2 = 4104,
        OPT_CONNECTION_4105 = 4105,
        OPT_CONNECTION_4106 = 4106,
        OPT_REFUSED = 4353,
    };
    // Bits of m_flags.
    enum : unsigned { FLAG_BIT0 = 0x1, FLAG_TCP_DATA = 0x2, FLAG_BIT2 = 0x4 };
    // Presences the session treats as online.
    enum { STATUS_OFFLINE = 0, STATUS_ONLINE_FIRST = 1, STATUS_ONLINE_LAST = 3 };

    CIM(CRtString const& aConfId, CCmUserID const& aUser, unsigned int aSpeedThreshold, IIMSink const* aSink);
    ~CIM() override;

    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

    // IIM
    int CreateIM(IIMSink const* aSink, IIM*& aOut) override;
    int Logoff() override;
    int LoginIM_(CRtString const& aClusterId, int aServerCount, CRtString const* aServers, CRtString const& aUserName,
                 CRtString const& aSiteName, unsigned long aUserId, unsigned long aSiteId,
                 CRtString const& aSecondText, CRtString const& aThirdText, bool aSingleServer,
                 int aPingType) override;
    int SetPresence(int aPresence) override;
    int SendIMChat(unsigned long aUserId, char const* aData, int aLength) override;
    int SubscribeUserStatus(std::vector<im_User>& aUsers) override;
    int SendData(COrvoSID const& aDestination, DATA_Priority aPriority, unsigned int aFlag, unsigned int aLength,
                 unsigned char* aData) override;
    int SetOption(unsigned int aOption, void* aValue) override;
    int GetOption(unsigned int aOption, void* aValue) override;

    // IConnProviderSink
    void OnConnectionReady(int aResult, IConnection* aConnection, CRtInetAddr const* aPeer) override;
    // CRtTimerWrapperSink
    void OnTimer(CRtTimerWrapper* aId) override;
    // IRtObserver
    void OnObserve(char const* aTopic, void* aData) override;
    // IZQPingSink
    void OnPingResult(int aResult, TransportAddress const& aServer, TransportAddress const& aSecond) override;
    void OnPingGCResult(int aResult) override;

    // From the connections: one received IM message with its wrap type removed.
    void OnReceiveData(CRtMessageBlock& aPayload);
    // A lost connection (aIsCommand 1 for the command connection).
    void OnDisconnect(int aReason, int aIsCommand);
    // Runs the functor on the session's thread: posted (aPost non-zero) or sent.
    int Switch2CnfThread(Function::Functor* aFunctor, int aPost);
    // Called by the provider's DestoryIM.
    void Destroy();

    CRtString const& GetConfId() const { return m_confId; }
    CCmUserID const& GetUserId() const { return m_userId; }
    int GetStatus() const { return m_im_status; }
    // Null until the command connection is ready, and again once the session has ended.
    CIMPort* GetPort() const { return m_conn.Get(); }

private:
    typedef std::map<CCmUserID, RT_ZQ_STATUS> StatusMap;

    static bool IsOnline(unsigned aStatus) { return aStatus >= STATUS_ONLINE_FIRST && aStatus <= STATUS_ONLINE_LAST; }

    // Every message goes through the port on the command connection.
    template <class PduT>
    int Send(PduT& aPdu, int aWrapType);
    int SendChat(CCmUserID const& aTarget, CRtString const& aText);
    void OnCommandConnectionReady(int aResult, IConnection* aConnection);
    void OnAssistantConnectionReady(int aResult, IConnection* aConnection);
    // Ends the session: no keep-alive, no pending connect, no port, state 0; the sink hears aResult.
    void EndSession(int aResult);
    void StopConnection();
    void HandleMessageReceived(CZQImSendMessagePdu& aPdu);
    void HandleUserStatus(CIMBaseUserStatusPdu& aPdu);
    void HandleUserStatusList(CZQBaseUpdateUserStatusListPdu& aPdu);
    void HandleBasePdu(CZQBasePdu& aPdu);

    CRtString m_confId;
    CCmUserID m_userId;
    IIMSink* m_pSink;
    IRtEventQueue* m_selfEvtQueue;
    int m_im_status;
    CRtAutoPtr<CIMPort> m_conn;
    TransportAddress m_cmdAddr;
    int m_security;
    unsigned m_flags;
    CRtAutoPtr<CZQPing> m_ping;

    // The login parameters.
    CRtString m_clusterId;
    std::vector<CRtString> m_servers;
    CRtString m_userName;
    CRtString m_siteName;
    unsigned long m_siteId;
    CCmUserID m_selfId;
    // Never sent, never logged.
    CRtString m_secondText;
    CRtString m_thirdText;
    bool m_singleServer;

    CRtTimerWrapper m_keepAliveTimer;
    CRtTimeValue m_lastKeepAlive;

    StatusMap m_mapUserStatus;
    std::vector<im_User> m_subscribedUsers;
    std::vector<CCmUserID> m_subscribedIds;

    bool m_bBroadcast;
    CRtString m_broadcastText;
    CRtString m_lastSentText;
    std::list<CCmUserID> m_servedUsers;

    unsigned int m_speedThreshold;
};
