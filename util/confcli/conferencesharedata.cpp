// The conference's share-data group: its join with back-off, the P2P rule of the own role, the
// routing of the file service's confirmations to sessions, and its teardown.
#include <algorithm>
#include <atomic>

#include "RtDebug.h"
#include "RtLog.h"
#include "conference.h"
#include "confconnection.h"
#include "confping.h"
#include "confsession.h"

namespace {

// The command connection's local address.
enum : unsigned { OPT_LOCAL_ADDRESS = 104 };

// Set once a conference of the process has asked the service for a group.
std::atomic<bool> g_sdServiceMade{false};

}  // namespace

// Returns null until some conference in the process has asked for a group, so code that merely
// wants to switch something off does not touch the service needlessly.
ISDService* CConference::SDServiceInUse() {
    return g_sdServiceMade ? ISDService::Instance() : nullptr;
}

int CConference::CreateSharedataGroup(CConfSession* aSession) {
    RT_INFO_TRACE_THIS("CConference::CreateSharedataGroup, session=" << (void*)aSession);
    CRtAutoPtr<CConference> self(this);
    if (aSession) {
        // With the file service at hand the session is answered at once, held by a reference
        // during the call. Otherwise it is queued and keeps its place through failed joins until
        // OnJoinSDGroup succeeds.
        if (m_sdFileService.Get()) {
            CRtAutoPtr<CConfSession> session(aSession);
            session->OnSharedataGroup(RT_OK);
        } else {
            m_sdWaitSessions.push_back(CRtAutoPtr<CConfSession>(aSession));
        }
    }
    g_sdServiceMade = true;
    // The group object outlives a failed join, so a retry reuses it instead of creating another.
    if (!m_sdGroup) ISDService::Instance()->CreateGroup(m_confDetail.ID, GetUserId(), this, m_sdGroup);
    // A join that is running or done is not repeated; the session has already been answered or
    // queued above.
    if (m_shae_status != SDGROUP_IDLE) return RT_OK;
    if (!m_sdGroup) {
        RT_ERROR_TRACE_THIS("CConference::CreateSharedataGroup, no group for gID=" << m_confDetail.ID);
        SharedataJoinFailed();
        return RT_OK;
    }
    CSDGroupInfo info(m_confDetail.ID);
    info.name = m_confDetail.name;
    info.p2p = (m_optionFlags & OPTION_P2P) ? 1 : 0;
    info.area = m_confDetail.area;
    RT_INFO_TRACE_THIS("CConference::CreateSharedataGroup, Join Group gID=" << info.groupID << ",p2p=" << info.p2p);
    ISDService* service = ISDService::Instance();
    if (info.p2p && !service->IsSupportP2P()) {
        // Before the command connection exists there is no address to serve peers on.
        TransportAddress local;
        if (m_conn.Get() && RT_SUCCEEDED(m_conn->GetOption(OPT_LOCAL_ADDRESS, &local)))
            service->StartP2P(local);
    }
    // Without a ping object the group joins with a count of zero and a null controller list.
    unsigned short const count = m_gcPing.Get() ? m_gcPing->GetControllerCount() : 0;
    CRtString const* controllers = m_gcPing.Get() ? m_gcPing->GetControllers() : nullptr;
    // Set before the call, because OnJoinSDGroup may run inside JoinGroup and needs to see that a
    // join is under way.
    m_shae_status = SDGROUP_JOINING;
    int rv = m_sdGroup->JoinGroup(info, m_selfRoster, count, controllers, m_isSingleServer);
    // If the callback has already handled the failure, the status is no longer SDGROUP_JOINING.
    // Checking it keeps one failure from scheduling the retry and doubling the delay twice.
    if (RT_FAILED(rv) && m_shae_status == SDGROUP_JOINING) {
        RT_WARNING_TRACE_THIS("CConference::CreateSharedataGroup, join not started, rv=" << rv);
        m_shae_status = SDGROUP_IDLE;
        SharedataJoinFailed();
    }
    return RT_OK;
}

void CConference::SharedataJoinFailed() {
    // The current delay is used first and doubled afterwards for the next failure, up to the
    // maximum. With a delay of 4 and a maximum of 10, the waits are 4, 8, 10 and then 10 again.
    m_sdRetryTimer.Schedule(this, CRtTimeValue(m_sdRetrySec, 0), 1);
    m_sdRetrySec = std::min<long>(m_sdRetrySec * 2, SDGROUP_RETRY_MAX_SEC);
}

void CConference::OnJoinSDGroup(CRtString const& aGroupID, int aResult) {
    CRtAutoPtr<CConference> self(this);
    if (aResult != RT_OK) {
        RT_WARNING_TRACE_THIS("CConference::OnJoinSDGroup, group can't connect!  retry... gID="
                              << aGroupID << ",aResult=" << aResult << ",m_shae_status=" << m_shae_status);
        // A failure can also hit a group that had joined, so the file service is dropped and new
        // sessions queue again.
        m_sdFileService = nullptr;
        // In the idle state no join is wanted, for instance after ReleaseSharedata, so a late
        // failure starts no retry.
        if (m_shae_status != SDGROUP_IDLE) {
            m_shae_status = SDGROUP_IDLE;
            SharedataJoinFailed();
        }
        return;
    }
    RT_INFO_TRACE_THIS("CConference::OnJoinSDGroup, group connect. gID=" << aGroupID);
    RT_ASSERTE_RETURN_VOID(m_sdGroup);
    m_sdRetryTimer.Cancel();
    // The next loss of the group starts again from the shortest delay.
    m_sdRetrySec = SDGROUP_RETRY_FIRST_SEC;
    m_sdFileService = m_sdGroup->GetFileService();
    if (m_sdFileService.Get()) m_sdFileService->Register(this);
    m_shae_status = SDGROUP_JOINED;
    // Told in the order they asked; one that asks meanwhile is answered at once.
    SessionList waiting;
    // The list is emptied before the callbacks run, so a session that calls back into the
    // conference cannot disturb the loop.
    waiting.swap(m_sdWaitSessions);
    for (CRtAutoPtr<CConfSession> const& session : waiting) session->OnSharedataGroup(RT_OK);
}

void CConference::ChangeRoleService(unsigned aRole) {
    // The change goes one way: once the option is cleared, later roles do not bring it back, and
    // following joins are made with p2p at 0.
    if (!(m_optionFlags & OPTION_P2P) || !(aRole & ROLES_WITHOUT_P2P)) return;
    RT_INFO_TRACE_THIS("CConference::ChangeRoleService, update p2p support as role change: " << aRole);
    m_optionFlags &= ~OPTION_P2P;
    ISDService* service = SDServiceInUse();
    if (service && service->IsSupportP2P()) service->StoppP2P();
}

void CConference::OnShareBlockConfirm(ISDFileService*, COrvoSID const& aSession, unsigned aFileHandle,
                                      unsigned aBlockID, int aResult) {
    // The session is looked up by its ID for each confirmation; one that has gone by then is
    // skipped.
    CRtAutoPtr<CConfSession> session = GetSession(aSession);
    if (session.Get()) session->OnSendShareDataConfirm(aFileHandle, aBlockID, aResult);
}

void CConference::OnRetrieveBlockConfirm(ISDFileService*, COrvoSID const& aSession, unsigned aFileHandle,
                                         unsigned aBlockID, unsigned aLength, unsigned char* aData) {
    CRtAutoPtr<CConfSession> session = GetSession(aSession);
    if (session.Get()) session->OnRetrieveShareDataConfirm(aFileHandle, aBlockID, aLength, aData);
}

// With false the group object is kept, and a later CreateSharedataGroup can join it again. With
// true it is destroyed as well.
void CConference::ReleaseSharedata(bool aDestroyGroup) {
    m_sdRetryTimer.Cancel();
    m_sdRetrySec = SDGROUP_RETRY_FIRST_SEC;
    if (!m_sdGroup) return;
    m_sdFileService = nullptr;
    m_shae_status = SDGROUP_IDLE;
    if (!aDestroyGroup) return;
    ISDGroup* group = m_sdGroup;
    // The member is cleared first, so a callback during the teardown finds no group. The
    // conference's own reference is released last, which keeps the object valid throughout
    // DestoryGroup.
    m_sdGroup = nullptr;
    ISDService::Instance()->DestoryGroup(group);
    group->ReleaseReference();
}
