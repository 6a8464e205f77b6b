// CSDService: the one share-data service of the process. It owns the client groups by group ID, the
// peer links accepted by the P2P listener that have not authenticated yet, and the 100 ms tick that
// drives every group; it initialises the block file manager as a client.
#pragma once

#include <list>
#include <map>

#include "ISDService.h"
#include "RtAutoPtr.h"
#include "RtSingleton.h"
#include "RtTimerWrapper.h"
#include "cmimconn.h"

class CSDCliGroup;
class CSDCliUser;

class CSDService : public ISDService, public IConnProviderSink, public CRtTimerWrapperSink {
public:
    enum { MAX_P2P = 30, TICK_MSEC = 100, STATISTICS_TICKS = 1200, CAPABILITY = 100 };
    // The connection kind of peer links.
    enum { P2P_EVENT_TYPE = 3 };

    static CSDService* Instance();

    int IsSupportP2P() const override { return m_listenInit; }
    int StartP2P(TransportAddress const& aAddr) override;
    TransportAddress const& GetLocalAddress() const override { return m_localAddr; }
    void StoppP2P() override;
    void StopService() override;
    CRtString GetNewGroupID() override;
    int CreateGroup(CRtString const& aGroupID, CCmUserID const& aUserID, ISDGroupSink* aSink,
                    ISDGroup*& aGroup) override;
    void DestoryGroup(ISDGroup* aGroup) override;

    // aGroup gets the group with a reference, or null and 10011; aErase also takes it out and
    // destroys it.
    int FindGroup(CRtString const& aGroupID, CRtAutoPtr<CSDCliGroup>& aGroup, int aErase);
    // An accepted link has authenticated.
    void RemoveTmpUser(CSDCliUser* aUser);
    // An accepted link ends before it authenticated: it leaves the list at once, uncounted.
    void ForgetTmpUser(CSDCliUser* aUser);
    static int GetCapability();

    // IConnProviderSink: a link accepted by the P2P listener.
    void OnConnectionReady(int aReason, IConnection* aConnection, CRtInetAddr const* aAddress) override;
    // CRtTimerWrapperSink: the tick.
    void OnTimer(CRtTimerWrapper* aTimer) override;

    CRtString GetStatisticsTraceInfo() const;
    void DumpStatisticsInfo() const;

    size_t GetGroupCount() const { return m_groups.size(); }
    size_t GetTmpUserCount() const { return m_tmpUsers.size(); }
    bool IsTicking() const { return m_timer.IsScheduled(); }

private:
    friend class CRtSingletonT<CSDService>;
    CSDService();
    ~CSDService() override;

    void StartTimer();

    int m_listenInit;
    TransportAddress m_localAddr;
    std::map<CRtString, CRtAutoPtr<CSDCliGroup> > m_groups;
    std::list<CRtAutoPtr<CSDCliUser> > m_tmpUsers;
    CRtTimerWrapper m_timer;
    unsigned short m_maxp2p;
    int m_statisticsCountdown;
    // StopService let the file manager go; the next group takes it up again.
    bool m_fileManagerStopped;
};
