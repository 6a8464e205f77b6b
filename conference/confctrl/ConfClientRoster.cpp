// The roster of CConfClient: roster, role, privilege and status messages kept in the roster data,
// the conference resources, the local user's effective privileges and sharing permission, and the
// application's requests to change roles, names and privileges or to remove users.
#include <string.h>

#include "ConfChannels.h"
#include "ConfClient.h"
#include "IComponentVideo.h"
#include "OrvoTelPdu.h"
#include "RosterRole.h"
#include "RtLog.h"

namespace {

// Bits 31, 30, 22, 21, 15, 14 and 13. UpdatePri takes these from the conference's privilege and
// the rest from the user's own.
const unsigned CONF_PRIVILEGE_BITS = 0xC060E000u;
// Clears bits 31 and 29 and keeps the others; used when a user becomes host.
const unsigned ROLE_PRESENTER_KEEP = 0x5FFFFFFFu;
// Clears the top four bits, so a new role class can be set without leaving an old one there.
const unsigned ROLE_NON_CLASS = 0x0FFFFFFFu;
// This bit adds to a reported type but does not make an entry reportable by itself.
const unsigned USER_TYPE_PRESENTER_FLAG = 0x40u;
const unsigned USER_TYPE_PRESENTER_VALUE = 0x40000u;

// The reported class of a role word.
unsigned RoleClass(unsigned aRole) {
    // The order is the ranking: a role word with both the host and the presenter bit is reported
    // as 1, not 2.
    if (aRole & ROLE_HOST) return 1;
    if (aRole & ROLE_PRESENTER) return 2;
    if (aRole & ROLE_ASSISTANT) return 4;
    return 0;
}

// The user type the application sees for a role word; 0 when the entry is not reported.
unsigned ReportedUserType(unsigned aRole) {
    // The rows are tried from first to last and the first matching bit decides, so their order
    // matters when a role has several. The bit 0x80 wins over 0x2, for example.
    static const struct {
        unsigned bit;
        unsigned type;
    } kTypes[] = {{0x80, 0x100},     {0x100, 0x200},     {0x200, 0x400},     {0x400, 0x800},  {0x800, 0x1000},
                  {0x2, 0x2000},     {0x4, 0x4000},      {0x8, 0x8000},      {0x10, 0x10000}, {0x20, 0x20000},
                  {0x1000, 0x80000}, {0x2000, 0x100000}, {0x20000, 0x400000}};
    for (auto const& entry : kTypes) {
        if (!(aRole & entry.bit)) continue;
        unsigned type = entry.type;
        if (aRole & USER_TYPE_PRESENTER_FLAG) type |= USER_TYPE_PRESENTER_VALUE;
        // The types in the table have their low eight bits clear, so adding a class of at most 4
        // cannot carry. Bits 0x80 and 0x40 on a host give 0x100 | 0x40000, plus 1, which is
        // 0x40101.
        return type + RoleClass(aRole);
    }
    return 0;
}

}  // namespace

// The lookup's result is not passed on. Code that must tell a known user from an unknown one calls
// GetRosterInfo itself and tests for a value of 0 or more, as OnUserRole does.
COrvoRosterInfo CConfClient::RosterEntry(unsigned aNodeId) const {
    COrvoRosterInfo entry;
    if (m_pConfData) m_pConfData->GetRosterInfo(aNodeId, entry, true);
    return entry;
}

// The loop only writes the log; the request is the single call at the end. The held resources stay
// as they are until OnResourceUpdate applies an update.
int CConfClient::SetConferenceResource(CUpdateResource const* aUpdate, unsigned int aCount) {
    for (unsigned i = 0; aUpdate && i < aCount; ++i) {
        COrvoResource const& resource = aUpdate[i].GetRecord();
        RESOURCE_TYPE type = resource.GetType();
        if (type == RESOURCE_AS_USER) {
            RT_INFO_TRACE("SetConferenceResource nResourceType = RESOURCE_AS_USER");
        } else if (type == RESOURCE_PLAYER_USER) {
            RT_INFO_TRACE("SetConferenceResource nResourceType = RESOURCE_PLAYER_USER");
        } else {
            RT_INFO_TRACE("SetConferenceResource nResourceType = " << type);
        }
        if (type == RESOURCE_HOST_KEY) {
            // The host key never reaches the log.
            RT_INFO_TRACE("SetConferenceResource value = ("
                          << static_cast<unsigned>(strlen(resource.GetValueText())) << " characters)");
        } else if (type == 1) {
            RT_INFO_TRACE("SetConferenceResource value = " << resource.GetValueText());
        } else {
            RT_INFO_TRACE("SetConferenceResource value = " << resource.GetValue());
        }
    }
    if (!m_pConference) return -1;
    return m_pConference->UpdateResource(aCount, aUpdate);
}

// Builds a one-item update for SetConferenceResource. When the resource is already held, its other
// fields are kept and just the value is replaced.
void CConfClient::SendResource(RESOURCE_TYPE aType, unsigned aValue, CUpdateType aAction) {
    COrvoResource resource;
    if (COrvoResource* held = HeldResource(aType)) {
        // A copy is changed rather than the held object, so local state does not run ahead of the
        // conference.
        resource = *held;
        resource.SetValue(aValue);
    } else {
        resource.Reset(aType, "", aValue, 0, 0);
    }
    CUpdateResource update(resource, aAction);
    SetConferenceResource(&update, 1);
}

// Sends the old and new values without storing the new one. A caller that wants the local entry
// changed at once has to do that itself, as SetUserPriviledge does.
void CConfClient::SendLocalPrivilege(unsigned aOld, unsigned aNew) {
    if (!m_pConference) return;
    CUpdatePriviledge update(m_param.m_selfRoster.GetNodeId(), aOld, aNew);
    m_pConference->SetUserPriviledge(1, &update);
}

int CConfClient::KickUser(unsigned int aNodeId) {
    if (!m_pConfData || !m_pConference) return 0;
    COrvoRosterInfo entry = RosterEntry(aNodeId);
    // Telephone participants were entered by OnConferencePhone and leave by a different conference
    // call, which needs the phone rebuilt from the entry's fields.
    if (entry.GetRole() & ROLE_TELEPHONE) {
        CPhoneInfo phone(entry.GetNodeId(), entry.GetExtend(), entry.GetName(), entry.GetRole(), 0,
                         CPhoneInfo::INVITE_THIRD_WORD);
        m_pConference->EjectPhone(phone);
    } else {
        m_pConference->EjectUser(entry.GetNodeId());
    }
    return 0;
}

// Tells the conference and changes the roster data at once, without waiting for OnUserRole.
// Callers must have checked m_pConference, which is used here untested.
void CConfClient::ChangeRole(COrvoRosterInfo aEntry, unsigned aNewRole) {
    // This must come before the entry's role is set, since the old role is read from the same
    // entry.
    m_pConference->SetUserRole(aEntry.GetRole(), aNewRole, aEntry.GetNodeId(), 0);
    aEntry.SetRole(aNewRole);
    if (m_pConfData) m_pConfData->UpdateCOrvoRosterInfo(aEntry, UPDATE_ROSTER_INFO_CHANGE);
}

int CConfClient::UserRole2Host(unsigned int aNodeId) {
    if (!m_pConference) return 0;
    COrvoRosterInfo entry = RosterEntry(aNodeId);
    // A role of 0xA0000010 is cut to 0x00000010 before the host bit is set. Bits 30 and 28 survive
    // if they were there.
    unsigned newRole = (entry.GetRole() & ROLE_PRESENTER_KEEP) | ROLE_HOST;
    COrvoRosterInfo host;
    if (m_pConfData && m_pConfData->GetHostInfo(host)) {
        // The user is already the host, so nothing is sent. Without this the host would first be
        // made an attendee.
        if (host.GetNodeId() == entry.GetNodeId()) return 0;
        // The old host steps down before the new one is promoted, so the roster data does not hold
        // two hosts in between.
        ChangeRole(host, (host.GetRole() & ROLE_NON_CLASS) | ROLE_ATTENDEE);
        // If the old host was also presenter, that role passes to the new one. ChangeRole worked
        // on its own copy, so host still holds the old role here.
        newRole |= host.GetRole() & ROLE_PRESENTER;
    }
    ChangeRole(entry, newRole);
    return 0;
}

int CConfClient::UserRole2Presentor(unsigned int aNodeId) {
    if (!m_pConference) return 0;
    COrvoRosterInfo entry = RosterEntry(aNodeId);
    // The lower bits, which ReportedUserType reads for the user type, are kept; just the class in
    // the top four bits is replaced. 0x80000080 becomes 0x00000080 before the presenter bit is
    // added. No other user's role is touched.
    ChangeRole(entry, (entry.GetRole() & ROLE_NON_CLASS) | ROLE_PRESENTER);
    return 0;
}

int CConfClient::UserRole2Assistant(unsigned int aNodeId) {
    if (!m_pConference) return 0;
    COrvoRosterInfo entry = RosterEntry(aNodeId);
    ChangeRole(entry, (entry.GetRole() & ROLE_NON_CLASS) | ROLE_ASSISTANT);
    return 0;
}

int CConfClient::UserRole2Attendee(unsigned int aNodeId) {
    if (!m_pConference) return 0;
    COrvoRosterInfo entry = RosterEntry(aNodeId);
    ChangeRole(entry, (entry.GetRole() & ROLE_NON_CLASS) | ROLE_ATTENDEE);
    return 0;
}

int CConfClient::SetUserRole(unsigned int aNodeId, unsigned int aOldRole, unsigned int aNewRole) {
    // The caller supplies the old role and the roster data is left alone, unlike in ChangeRole.
    if (m_pConference) m_pConference->SetUserRole(aOldRole, aNewRole, COrvoSID(aNodeId), 0);
    return 0;
}

// The user argument is not read: only the local user's privilege changes.
int CConfClient::SetUserPriviledge(unsigned int /*aUser*/, unsigned int aPrivilege) {
    if (!m_pConference) return 0;
    // The old value is sent as 0, not as the current privilege, and the local entry is then
    // updated without waiting for an answer.
    SendLocalPrivilege(0, aPrivilege);
    m_param.m_selfRoster.SetPrivilege(aPrivilege);
    return 0;
}

int CConfClient::SetUserName(unsigned int aNodeId, char* aName, int aLength) {
    if (!aName || aLength < 0) return RT_ERROR_INVALID_ARG;
    // Without roster data there is no entry to rename, so nothing is sent either.
    if (!m_pConfData) return 0;
    COrvoRosterInfo entry = RosterEntry(aNodeId);
    entry.SetName(CRtString(aName, static_cast<size_t>(aLength)));
    // The new name goes into the local roster first, and the same entry is then sent to the
    // conference.
    m_pConfData->UpdateCOrvoRosterInfo(entry, UPDATE_ROSTER_INFO_CHANGE);
    if (m_pConference) m_pConference->UpdateRoster(entry);
    return 0;
}

// The local copy keeps its value until the server's answer changes it.
int CConfClient::UpdateASState(bool aSharing) {
    // Nothing is sent unless the conference already holds this resource. Its value is the sharing
    // user's id, with 0 for nobody.
    if (HeldResource(RESOURCE_AS_USER))
        SendResource(RESOURCE_AS_USER, aSharing ? LocalUserId() : 0, UPDATE_TYPE_MODIFY);
    return 0;
}

void CConfClient::UpdatePri(COrvoSID const& aUser, unsigned int aNewPrivilege,
                            unsigned int /*aOldPrivilege*/) {
    // Privileges of other users are not reported to the application.
    if (!IsLocalNode(aUser) || !m_ConfClientSink) return;
    // With a new privilege of 0x84000000 and a conference privilege of 0x40000000 the result is
    // 0x44000000: bit 31 is dropped because the conference lacks it, bit 30 comes from the
    // conference and bit 26 from the user.
    unsigned effective = (aNewPrivilege & ~CONF_PRIVILEGE_BITS) | (m_confPrivilege & CONF_PRIVILEGE_BITS);
    // The whole table is reported on each call, changed or not, so the sink needs no earlier
    // state. Bits 31, 30, 22, 21 and 15 follow the conference; 28, 26, 24 and 23 follow the user.
    static const struct {
        int type;
        unsigned bit;
    } kReports[] = {{3, 31}, {5, 26}, {4, 30}, {6, 28}, {9, 24}, {10, 23}, {1, 22}, {2, 21}, {2, 15}};
    for (auto const& report : kReports) {
        m_ConfClientSink->OnUpdateUserPriviledge(static_cast<USER_PRIVILEDGE_TYPE>(report.type),
                                                 ((effective >> report.bit) & 1u) != 0);
    }
}

// Brings the local privilege and the conference's privilege resource together while the local user
// is host or becomes host.
void CConfClient::SetPriNormal(int aBecomeHost) {
    unsigned local = LocalPrivilege();
    // Saved before any early return; OnLocalRoleChange sends this value when the host role ends.
    m_savedPrivilege = local;
    COrvoResource* privilege = HeldResource(RESOURCE_CONF_PRIVILEGE);
    if (privilege && privilege->GetValue() == local) return;
    // A new host takes over the conference's existing value instead of overwriting it.
    if (privilege && aBecomeHost) {
        SendLocalPrivilege(local, privilege->GetValue());
        return;
    }
    // Otherwise the conference privilege is published, added when no such resource is held and
    // modified when one is.
    SendResource(RESOURCE_CONF_PRIVILEGE, m_confPrivilege, privilege ? UPDATE_TYPE_MODIFY : UPDATE_TYPE_ADD);
    // Keeps OnResourceUpdate from publishing again while the resource is not yet held.
    m_bPrivilegeResourceSent = true;
}

void CConfClient::OnRosterUpdate(unsigned aCount, CUpdateRoster const* aList) {
    RT_INFO_TRACE("CConfInstance::OnRosterUpdate, numberRoster=" << aCount);
    for (unsigned i = 0; aList && i < aCount; ++i) {
        // A hidden participant is skipped entirely, so it enters neither the roster data nor the
        // application's list.
        if (aList[i].GetRecord().GetRole() & ROLE_HIDDEN) continue;
        OnRosterEntry(aList[i]);
    }
    // Asked once after the loop, so the answer reflects the whole batch.
    IComponentBaseEx* as = GetSessionComponent(COMPONENT_TYPE_AS);
    if (as && m_pConfData) as->SetH323UserInside(m_pConfData->HaveH323() != 0);
}

void CConfClient::OnRosterEntry(CUpdateRoster const& aUpdate) {
    COrvoRosterInfo const& entry = aUpdate.GetRecord();
    int action = aUpdate.GetUpdateType();
    switch (action) {
        case UPDATE_ROSTER_INFO_ADD:
            OnRosterAdded(entry);
            break;
        case UPDATE_ROSTER_INFO_REMOVE:
            OnRosterRemoved(entry);
            break;
        case UPDATE_ROSTER_INFO_CHANGE:
            if (m_pConfData) m_pConfData->UpdateCOrvoRosterInfo(entry, UPDATE_ROSTER_INFO_CHANGE);
            break;
        default:
            return;
    }
    // Told after the roster data has changed, for additions and changes as well as removals. An
    // unknown action has already returned.
    if (IComponentVideo* video = static_cast<IComponentVideo*>(GetComponentFromList(COMPONENT_TYPE_VIDEO)))
        video->UpdateUserInfo(entry, action == UPDATE_ROSTER_INFO_REMOVE);
    unsigned userType = ReportedUserType(entry.GetRole());
    // A role with no bit in the type table gives 0, and the application does not hear of that
    // entry.
    if (!m_ConfClientSink || !userType) return;
    CRtString const& name = entry.GetName();
    m_ConfClientSink->OnRosterInfoUpdate(static_cast<UpdateRosterInfoType>(action),
                                         entry.GetNodeId().GetBuffer(), name.data(),
                                         static_cast<int>(name.size()), userType);
    RT_INFO_TRACE("m_ConfClientSink->OnRosterInfoUpdate: " << name << " " << userType);
}

void CConfClient::OnRosterAdded(COrvoRosterInfo const& aEntry) {
    if (m_pConfData) m_pConfData->UpdateCOrvoRosterInfo(aEntry, UPDATE_ROSTER_INFO_ADD);
    // The flag keeps repeated additions of the local entry from scheduling the timer again while
    // it is pending. OnPrivilegeTimer clears it.
    if (IsLocalNode(aEntry.GetNodeId()) && !m_bPrivilegeTimerScheduled) {
        RT_INFO_TRACE("pri = " << aEntry.GetPrivilege() << " , " << LocalPrivilege());
        m_bPrivilegeTimerScheduled = true;
        m_privilegeTimer.Schedule(this, CRtTimeValue(2, 0), 1);
    }
    if (aEntry.GetRole() & ROLE_PRESENTER) {
        RT_INFO_TRACE("CConfClient::OnRosterUpdate RT_ROLE_PRESENTOR");
        // Asks a presenter that has just appeared for its layout; the answer arrives through
        // OnLayout.
        GetUserViewState(aEntry.GetNodeId().GetBuffer());
    }
    // UpdateLiveState sends to this node, and a later live node replaces an earlier one.
    if (aEntry.GetRole() & ROLE_LIVE_NODE) m_liveNode = aEntry.GetNodeId();
}

void CConfClient::OnRosterRemoved(COrvoRosterInfo const& aEntry) {
    COrvoResource* sharing = HeldResource(RESOURCE_AS_USER);
    unsigned userId = aEntry.GetUserID().GetUserId();
    // The test for 0 matters: 0 in the resource means nobody is sharing, so a leaving entry
    // without a user id would otherwise match it and cause a needless update.
    if (sharing && userId != 0 && sharing->GetValue() == userId)
        SendResource(RESOURCE_AS_USER, 0, UPDATE_TYPE_MODIFY);
    if (m_pConfData) m_pConfData->UpdateCOrvoRosterInfo(aEntry, UPDATE_ROSTER_INFO_REMOVE);
    // The node is compared with the remembered one, so another live node leaving does not end the
    // live state.
    if ((aEntry.GetRole() & ROLE_LIVE_NODE) && !m_liveNode.IsEmpty() && aEntry.GetNodeId() == m_liveNode) {
        m_liveNode = COrvoSID();
        m_liveState = 2;
        if (m_ConfClientSink) m_ConfClientSink->OnLiveState(2);
    }
    // An empty update applies nothing but works out the share permission again. It has to follow
    // the removal, because a sharer missing from the roster no longer blocks a presenter.
    OnResourceUpdate(0, nullptr);
}

// The privileges the local entry came with are applied as if the server had sent them.
void CConfClient::OnPrivilegeTimer() {
    m_bPrivilegeTimerScheduled = false;
    CUpdatePriviledge update(m_param.m_selfRoster.GetNodeId(), 0, LocalPrivilege());
    // Using the normal path lets a host run SetPriNormal and brings the full privilege report to
    // the sink.
    OnUserPriviledge(COrvoSID(), 1, &update);
}

void CConfClient::OnUserPriviledge(COrvoSID const& /*aSource*/, unsigned aCount,
                                   CUpdatePriviledge const* aList) {
    for (unsigned i = 0; aList && i < aCount; ++i) {
        CUpdatePriviledge const& update = aList[i];
        if (IsLocalNode(update.GetNodeId())) {
            RT_INFO_TRACE("CConfClient::OnUserPriviledge local new Priviledge is:<<"
                          << update.GetNewPrivilege()
                          << " local old priviledge is:" << update.GetOldPrivilege());
            // Stored first, because SetPriNormal works from the local privilege and must see the
            // new value.
            m_param.m_selfRoster.SetPrivilege(update.GetNewPrivilege());
            if (IsHost(LocalRole())) SetPriNormal(0);
            UpdatePri(update.GetNodeId(), update.GetNewPrivilege(), update.GetOldPrivilege());
        }
        COrvoRosterInfo entry;
        // A user missing from the roster is skipped, not added.
        if (m_pConfData && m_pConfData->GetRosterInfo(update.GetNodeId().GetBuffer(), entry, true) >= 0) {
            entry.SetPrivilege(update.GetNewPrivilege());
            m_pConfData->UpdateCOrvoRosterInfo(entry, UPDATE_ROSTER_INFO_CHANGE);
        }
    }
}

// Runs before OnUserRole stores the new role, so it decides from its two arguments and not from
// LocalRole.
void CConfClient::OnLocalRoleChange(unsigned aOldRole, unsigned aNewRole) {
    if (IsHost(aNewRole) && !IsHost(aOldRole)) {
        RT_INFO_TRACE("CConfClient::OnUserRole SetPriNormal");
        SetPriNormal(1);
    } else if (IsHost(aOldRole) && !IsHost(aNewRole) && m_pConference) {
        RT_INFO_TRACE("CConfClient::OnUserRole setUserPriviledge LocalOldPrivilege:" << m_savedPrivilege);
        // Leaving the host role asks the conference to put back the privilege last saved by
        // SetPriNormal.
        SendLocalPrivilege(LocalPrivilege(), m_savedPrivilege);
    }
    bool wasPresenter = IsHavePresentor(aOldRole);
    bool isPresenter = IsHavePresentor(aNewRole);
    // Share permission depends on the presenter role here, so other role changes end at this
    // point.
    if (wasPresenter == isPresenter) return;
    COrvoResource* sharing = HeldResource(RESOURCE_AS_USER);
    if (sharing && sharing->GetValue() != 0) {
        // Somebody is sharing, so the resource is released first. The sink hears its permission
        // from ReportSharePermission when the resource update comes back.
        SendResource(RESOURCE_AS_USER, 0, UPDATE_TYPE_MODIFY);
    } else if (m_ConfClientSink) {
        m_ConfClientSink->OnAsPriviledge(isPresenter);
    }
}

void CConfClient::OnUserRole(COrvoSID const& /*aSource*/, COrvoSID const& aUser, unsigned aOldRole,
                             unsigned aNewRole) {
    // A repeated role would otherwise cause privilege requests and events for no change.
    if (aOldRole == aNewRole) return;
    bool local = IsLocalNode(aUser);
    // Must come before the local role is stored below, while the change from the old role is still
    // being handled.
    if (local) OnLocalRoleChange(aOldRole, aNewRole);
    COrvoRosterInfo entry;
    if (m_pConfData && m_pConfData->GetRosterInfo(aUser.GetBuffer(), entry, true) >= 0) {
        entry.SetRole(aNewRole);
        m_pConfData->UpdateCOrvoRosterInfo(entry, UPDATE_ROSTER_INFO_CHANGE);
    }
    if (local) {
        // The stored entry is updated before it is handed to the two session components, which
        // then get the new role.
        m_param.m_selfRoster.SetRole(aNewRole);
        if (IComponentBaseEx* ds = GetSessionComponent(COMPONENT_TYPE_DS))
            ds->SetUserInfo(m_param.m_selfRoster);
        if (IComponentBaseEx* video = GetSessionComponent(COMPONENT_TYPE_VIDEO))
            video->SetUserInfo(m_param.m_selfRoster);
    }
    if (m_ConfClientSink) m_ConfClientSink->OnUserRoleUpdate(aUser.GetBuffer(), RoleClass(aNewRole));
    COrvoRosterInfo host;
    IComponentVideo* video = static_cast<IComponentVideo*>(GetComponentFromList(COMPONENT_TYPE_VIDEO));
    // The host is looked up after the roster change above, so the video component gets the current
    // host even when the role has moved to another user.
    if (video && m_pConfData && m_pConfData->GetHostInfo(host)) video->UpdateUserInfo(host, false);
}

void CConfClient::OnUserStatus(COrvoSID const& aSource, COrvoSID const& aUser, unsigned aOldStatus,
                               unsigned aNewStatus) {
    RT_INFO_TRACE("CConfClient::OnUserStatus, src_nodeID: "
                  << aSource.GetBuffer() << ", nodeID: " << aUser.GetBuffer() << ", oldStatus: " << aOldStatus
                  << ", newStatus: " << aNewStatus);
    COrvoRosterInfo entry;
    // Only an entry already in the roster gets the status; neither the application nor a component
    // is told.
    if (m_pConfData && m_pConfData->GetRosterInfo(aUser.GetBuffer(), entry, true) >= 0) {
        entry.SetStatus(aNewStatus);
        m_pConfData->UpdateCOrvoRosterInfo(entry, UPDATE_ROSTER_INFO_CHANGE);
    }
}

void CConfClient::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aList) {
    RT_INFO_TRACE("CConfClient::OnChannelUpdate Enter");
    // Fills the all-user channel that SetLayout and Transparent_SendUserData send to, so those
    // depend on a channel update having arrived.
    ReadDefaultChannels(aCount, aList, m_allChannel, m_allUserChannel);
    RT_INFO_TRACE("CConfClient.ChannelUpdate.ChanelID=" << m_allUserChannel.GetBuffer());
}

void CConfClient::ApplyResource(CUpdateResource const& aUpdate) {
    COrvoResource const& resource = aUpdate.GetRecord();
    switch (aUpdate.GetUpdateType()) {
        case UPDATE_TYPE_ADD:
            m_resources.AddResource(resource);
            break;
        case UPDATE_TYPE_DELETE:
            m_resources.DelResource(resource);
            break;
        case UPDATE_TYPE_MODIFY:
            m_resources.UpdateResource(resource);
            break;
        default:
            // An unknown action leaves before the host key below is read.
            return;
    }
    if (resource.GetType() == RESOURCE_HOST_KEY) m_param.m_hostKey = resource.GetValueText();
}

// Also called with no items by OnRosterRemoved, to repeat the checks after the roster has changed.
void CConfClient::OnResourceUpdate(unsigned aCount, CUpdateResource const* aList) {
    // The whole batch is applied before anything is decided, so the order of resources within it
    // does not affect the checks below.
    for (unsigned i = 0; aList && i < aCount; ++i) ApplyResource(aList[i]);
    if (COrvoResource* privilege = HeldResource(RESOURCE_CONF_PRIVILEGE)) {
        m_confPrivilege = privilege->GetValue();
        // The same privilege is given as old and new because it is the conference's part that may
        // have changed. m_confPrivilege is set first, since UpdatePri mixes it in.
        UpdatePri(m_param.m_selfRoster.GetNodeId(), LocalPrivilege(), LocalPrivilege());
    } else if (IsHost(LocalRole()) && !m_bPrivilegeResourceSent) {
        SetPriNormal(0);
    }
    ReportSharePermission();
}

void CConfClient::ReportSharePermission() {
    bool presenter = IsHavePresentor(LocalRole());
    // Without a sharing resource the presenter role alone decides.
    bool mayShare = presenter;
    if (COrvoResource* sharing = HeldResource(RESOURCE_AS_USER)) {
        unsigned user = sharing->GetValue();
        COrvoRosterInfo entry;
        // The resource holds a user id, not a node id, so the lookup passes false where the node
        // lookups pass true.
        bool known = m_pConfData && m_pConfData->GetRosterInfo(user, entry, false) >= 0;
        // For a local user id of 7, a presenter may share at 0, at 7, or at 9 when user 9 is no
        // longer in the roster, but not while a listed user 9 shares. Without the presenter role
        // the value must be 7.
        mayShare = presenter ? (user == 0 || !known || user == LocalUserId()) : user == LocalUserId();
    }
    if (m_ConfClientSink) m_ConfClientSink->OnAsPriviledge(mayShare);
}
