/*
 * Runs the group registry, the P2P listener and the shared tick. CreateGroup puts a group in
 * m_groups and starts the timer; DestoryGroup takes it out and cancels the timer once the map is
 * empty. Accepted links wait in m_tmpUsers until they authenticate, end early or time out.
 * Teardown follows one pattern throughout: take the object out of its container while holding a
 * reference, then call Destory, so that calls coming back into the service no longer find it.
 */
#include "sdservice.h"

#include <stdio.h>

#include <new>

#include "IFileManager.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "SDFileID.h"
#include "SDUser.h"
#include "sdcligroup.h"
#include "sdcliuser.h"
#include "sdpdu.h"

ISDService* ISDService::Instance() {
    return CSDService::Instance();
}

CSDService* CSDService::Instance() {
    // The file manager must outlive the service: made first, it is destroyed last.
    static bool const s_fileManagerFirst = (IFileManager::Instance(), true);
    (void)s_fileManagerFirst;
    return CRtSingletonT<CSDService>::Instance();
}

CSDService::CSDService()
    : m_listenInit(0), m_maxp2p(MAX_P2P), m_statisticsCountdown(0), m_fileManagerStopped(false) {
    RT_INFO_TRACE_THIS("CSDService::CSDService");
    IFileManager::Instance()->Initialize("", 0, 0);
}

CSDService::~CSDService() {
    RT_INFO_TRACE_THIS("CSDService::~CSDService");
    StopService();
    m_timer.Cancel();
    m_tmpUsers.clear();
}

// Needs a port and an IP, and fails with RT_ERROR_INVALID_STATE while already listening. A failed
// Listen undoes the address and the registration, so the call can be repeated.
int CSDService::StartP2P(TransportAddress const& aAddr) {
    RT_INFO_TRACE_THIS("CSDService::StartP2P, addr=" << aAddr.ip << ":" << aAddr.port);
    RT_ASSERTE_RETURN_TEXT(aAddr.port && !aAddr.ip.empty(), "addr.nPort && !addr.strIP.empty()",
                           RT_ERROR_INVALID_ARG);
    RT_ASSERTE_RETURN(!m_listenInit, RT_ERROR_INVALID_STATE);
    m_localAddr = aAddr;
    m_localAddr.protocol = NET_PROTOCOL_TCP;
    IConnProvider* provider = IConnProvider::Instance();
    // Registered before Listen, so the sink is in place when the first link arrives.
    provider->Register(P2P_EVENT_TYPE, this);
    int rv = provider->Listen(m_localAddr);
    if (RT_FAILED(rv)) {
        m_localAddr = TransportAddress();
        provider->Register(P2P_EVENT_TYPE, nullptr);
        RT_WARNING_TRACE_THIS("CSDService::Start, start listen failed! ret=" << rv);
        return rv;
    }
    // Reads back the address the listener reports, which GetLocalAddress then hands out.
    provider->GetListenAddress(1, m_localAddr);
    m_listenInit = 1;
    RT_INFO_TRACE_THIS("CSDService::StartP2P, listen in=" << m_localAddr.ip << ":" << m_localAddr.port);
    return RT_OK;
}

// Does nothing unless listening, so StopService can call it unconditionally.
void CSDService::StoppP2P() {
    if (!m_listenInit) return;
    RT_INFO_TRACE_THIS("CSDService::StoppP2P, tmp user: " << static_cast<unsigned>(m_tmpUsers.size()));
    IConnProvider* provider = IConnProvider::Instance();
    provider->StopListen();
    m_listenInit = 0;
    m_localAddr = TransportAddress();
    provider->Register(P2P_EVENT_TYPE, nullptr);
    while (!m_tmpUsers.empty()) {
        // The reference keeps the user alive after pop_front drops the list's own. Taking the
        // front anew each time stays valid even if Destory changes the list.
        CRtAutoPtr<CSDCliUser> user(m_tmpUsers.front());
        m_tmpUsers.pop_front();
        user->Destory();
    }
    for (auto& entry : m_groups) {
        CRtAutoPtr<CSDCliGroup> group(entry.second);
        group->Stopp2pService();
    }
}

void CSDService::StopService() {
    StoppP2P();
    std::map<CRtString, CRtAutoPtr<CSDCliGroup> > groups;
    // The swap empties m_groups first, so a DestoryGroup call made from within Destory finds
    // nothing and cannot disturb the loop below.
    groups.swap(m_groups);
    for (auto& entry : groups) entry.second->Destory();
    groups.clear();
    // Its timer queue may be gone before the next group.
    m_timer.Cancel();
    IFileManager::Instance()->UnInitialize();
    m_fileManagerStopped = true;
}

CRtString CSDService::GetNewGroupID() {
    GUID id = FMFileID_None;
    CoCreateFMFileID(id);
    return FMFileIDToString(id);
}

void CSDService::StartTimer() {
    // A running timer is left alone, so creating further groups does not delay the tick.
    if (m_timer.IsScheduled()) return;
    m_timer.Schedule(this, CRtTimeValue(0, TICK_MSEC * 1000), 0);
}

// RT_ERROR_FOUND still delivers a usable group: aGroup is set and referenced as with RT_OK, and
// the caller must release it in both cases. For an existing group, aUserID and aSink are ignored.
// When memory runs out, aGroup is left untouched.
int CSDService::CreateGroup(CRtString const& aGroupID, CCmUserID const& aUserID, ISDGroupSink* aSink,
                            ISDGroup*& aGroup) {
    RT_INFO_TRACE_THIS("CSDService::CreateGroup, groupID=" << aGroupID);
    auto found = m_groups.find(aGroupID);
    if (found != m_groups.end()) {
        aGroup = found->second.Get();
        aGroup->AddReference();
        StartTimer();
        return RT_ERROR_FOUND;
    }
    if (m_fileManagerStopped) {
        // Later meetings need the disk thread and the timer StopService ended.
        IFileManager::Instance()->Initialize("", 0, 0);
        m_fileManagerStopped = false;
    }
    CSDCliGroup* clig = new (std::nothrow) CSDCliGroup(aGroupID, aUserID, aSink);
    RT_ASSERTE_RETURN(clig, RT_ERROR_OUT_OF_MEMORY);
    m_groups[aGroupID] = clig;
    aGroup = clig;
    // A second reference, for the caller; the map holds the first.
    aGroup->AddReference();
    StartTimer();
    return RT_OK;
}

void CSDService::DestoryGroup(ISDGroup* aGroup) {
    RT_ASSERTE_RETURN_VOID(aGroup);
    RT_INFO_TRACE_THIS("CSDService::DestoryGroup, groupID=" << aGroup->GetGroupID());
    CRtAutoPtr<CSDCliGroup> group;
    // The lookup goes by ID, not by pointer. An unknown ID destroys nothing, but the timer check
    // below still runs.
    FindGroup(aGroup->GetGroupID(), group, 1);
    if (m_groups.empty() && m_timer.IsScheduled()) m_timer.Cancel();
}

int CSDService::FindGroup(CRtString const& aGroupID, CRtAutoPtr<CSDCliGroup>& aGroup, int aErase) {
    auto found = m_groups.find(aGroupID);
    if (found == m_groups.end()) {
        RT_INFO_TRACE_THIS("CSDService::FindGroup, cann't find group! groupID=" << aGroupID);
        aGroup = nullptr;
        return RT_ERROR_NOT_FOUND;
    }
    // Taken before the erase, which drops the map's reference and could otherwise free the group
    // before Destory.
    aGroup = found->second;
    if (aErase) {
        m_groups.erase(found);
        aGroup->Destory();
    }
    return RT_OK;
}

// Works only while the listener is up. The erase drops the list's reference, so a caller that goes
// on using aUser needs its own.
void CSDService::RemoveTmpUser(CSDCliUser* aUser) {
    RT_ASSERTE_RETURN_TEXT(aUser && m_listenInit, "user && m_listenInit", );
    for (auto it = m_tmpUsers.begin(); it != m_tmpUsers.end(); ++it) {
        if (it->Get() != aUser) continue;
        RT_INFO_TRACE_THIS("CSDService::RemoveTmpUser, user=" << aUser->GetAddress().ip << ":"
                                                              << aUser->GetAddress().port);
        m_tmpUsers.erase(it);
        return;
    }
    RT_INFO_TRACE_THIS("CSDService::RemoveTmpUser, cann't find user! user=" << aUser->GetAddress().ip << ":"
                                                                           << aUser->GetAddress().port);
}

// Has no listener condition, so it also works during StoppP2P, where the user has already been
// popped and nothing is found.
void CSDService::ForgetTmpUser(CSDCliUser* aUser) {
    for (auto it = m_tmpUsers.begin(); it != m_tmpUsers.end(); ++it) {
        if (it->Get() != aUser) continue;
        m_tmpUsers.erase(it);
        return;
    }
}

int CSDService::GetCapability() {
    RT_INFO_TRACE("CSDService::GetCapability, capability=" << static_cast<int>(CAPABILITY));
    return CAPABILITY;
}

void CSDService::OnConnectionReady(int aReason, IConnection* aConnection, CRtInetAddr const*) {
    if (aReason != RT_OK || !aConnection) return;
    // Count greater than the bound: the link one past it is still taken.
    if (CSDCliUser::GetLiveCount() > m_maxp2p) {
        // With m_maxp2p at 30, a link arriving at 30 live users is accepted, and one arriving at
        // 31 is disconnected.
        RT_WARNING_TRACE_THIS("CSDService::OnConnectionReady, reach max p2p connection. maxp2p=" << m_maxp2p);
        aConnection->Disconnect(0);
        return;
    }
    CRtAutoPtr<CSDCliUser> user(new (std::nothrow) CSDCliUser(aConnection));
    RT_ASSERTE_RETURN_VOID(user.Get());
    RT_INFO_TRACE_THIS("CSDService::OnConnectionReady, user: " << static_cast<void*>(user.Get()));
    m_tmpUsers.push_back(user);
}

void CSDService::OnTimer(CRtTimerWrapper* aTimer) {
    if (aTimer != &m_timer) return;
    for (auto it = m_tmpUsers.begin(); it != m_tmpUsers.end();) {
        if (!(*it)->IsTimeout()) {
            ++it;
            continue;
        }
        // Erasing before Destory leaves the iterator on the next entry, and a ForgetTmpUser call
        // from Destory then finds nothing to erase.
        CRtAutoPtr<CSDCliUser> user(*it);
        it = m_tmpUsers.erase(it);
        user->Destory();
    }
    // A copy: a group's tick may end in a sink that destroys groups.
    std::map<CRtString, CRtAutoPtr<CSDCliGroup> > groups(m_groups);
    // Groups are given the nominal 100 ms, not the time actually elapsed.
    for (auto& entry : groups) entry.second->OnTimer(TICK_MSEC);
    // The countdown starts at 0, so the second tick makes the first dump. It then runs from 1200
    // down to -1, giving one dump every 1201 ticks, about two minutes.
    if (m_statisticsCountdown < 0) {
        m_statisticsCountdown = STATISTICS_TICKS;
        DumpStatisticsInfo();
    }
    --m_statisticsCountdown;
}

CRtString CSDService::GetStatisticsTraceInfo() const {
    char text[256];
    // Here "user" counts only links still waiting to authenticate, while "p2p" is the live count
    // that OnConnectionReady checks against its bound.
    snprintf(text, sizeof(text), "share [grp=%d] [user=%d] [p2p=%d]", static_cast<int>(m_groups.size()),
             static_cast<int>(m_tmpUsers.size()), static_cast<int>(CSDCliUser::GetLiveCount()));
    return CRtString(text) + CSDUser::GetStatisticsTraceInfo() + CSDPduBase::GetStatisticsTraceInfo();
}

void CSDService::DumpStatisticsInfo() const {
    RT_INFO_TRACE("CSDService::DumpStatisticsInfo, " << GetStatisticsTraceInfo());
    for (auto const& entry : m_groups) RT_INFO_TRACE(entry.second->GetStatisticsTraceInfo());
}
