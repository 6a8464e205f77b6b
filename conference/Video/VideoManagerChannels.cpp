// CVideoManager: following the session's channel list (adds, changes, removes, subscriptions to
// this user's channel), opening and closing remote videos, video sync and the mixed channels.
#include <new>

#include "IConfData.h"
#include "IVideoSink.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "RtTimeValue.h"
#include "VideoManager.h"
#include "VideoSvcLevel.h"

namespace {

// m_lock and m_sessionLock are recursive mutexes and take the first guard; m_captureLock is a
// plain CRtMutexThread and takes the second.
typedef CRtMutexGuardT<CRtMutexThreadRecursive> CRecursiveGuard;
typedef CRtMutexGuardT<CRtMutexThread> CGuard;

// The sink is told owners by this node part, and OpenVideo and CloseVideo match it against the
// video id.
unsigned NodeOf(COrvoSID const& aId) { return aId.GetNodeId().GetBuffer(); }

}  // namespace

#define VIDEO_CHANNEL_LOG(text) RT_INFO_TRACE_THIS("32 AVComponent: " << text)

// Lookups and rules

COrvoChannel* CVideoManager::FindChannel(COrvoSID const& aChannelId) const {
    // The record stays owned by m_mapChannels and RemoveVideoChannel deletes it, so the pointer
    // must not be kept across a removal.
    auto found = m_mapChannels.find(aChannelId.GetBuffer());
    return found == m_mapChannels.end() ? nullptr : found->second;
}

// Mixed channels are dropped unless mixed video is supported, so later lookups by their id find
// nothing.
bool CVideoManager::IsKeptChannelType(COrvoChannel const& aChannel) const {
    return aChannel.GetType() == CHANNEL_TYPE_CAMERA || (aChannel.GetType() == CHANNEL_TYPE_MIXED && m_bSupportMixVideo);
}

// The return value separates "not an SVC user" from "role unknown". aSvcUser is cleared first, so
// a missing m_pConfData or a negative lookup result leaves it false.
bool CVideoManager::ReadOwnerRole(COrvoSID const& aOwnerId, bool& aSvcUser) const {
    aSvcUser = false;
    if (!m_pConfData) return false;
    COrvoRosterInfo info;
    if (m_pConfData->GetRosterInfo(aOwnerId.GetBuffer(), info, true) < 0) return false;
    aSvcUser = (info.GetRole() & ROLE_SVC_USER) != 0;
    return true;
}

// An unknown role counts as not SVC here, so ModifyVideoChannel still reports such a channel to
// the sink.
bool CVideoManager::IsOwnerSvcUser(COrvoSID const& aOwnerId) const {
    bool svcUser = false;
    ReadOwnerRole(aOwnerId, svcUser);
    return svcUser;
}

// Both the resource and its SYNC_ON bit are needed: a held value of 0x2 gives false, 0xA gives
// true.
bool CVideoManager::IsVideoSync() const { return m_pResForSyncVideo && (m_pResForSyncVideo->GetValue() & SYNC_ON); }

// The second word of the sync resource names the user who syncs. This ignores SYNC_ON, so it can
// be true while IsVideoSync is false, and callers combine the two.
bool CVideoManager::IsVideoSyncbySelf() const {
    return m_pResForSyncVideo && IsLocalId(m_pResForSyncVideo->GetSecondWord());
}

// True just for the user who owns the sync, either while sync is on or when this channel itself is
// marked must-subscribe.
bool CVideoManager::IsVideoNeedSync(COrvoChannel const& aChannel) const {
    return IsVideoSyncbySelf() && (IsVideoSync() || (aChannel.GetReserved() & FLAG_MUST_SUBSCRIBE));
}

bool CVideoManager::HasMustSubedChannel() const {
    for (auto const& entry : m_mapChannels)
        if (entry.second->GetReserved() & FLAG_MUST_SUBSCRIBE) return true;
    return false;
}

// Sends one change with an empty requester id. m_sessionLock is held across the call so that
// m_Session cannot be replaced meanwhile; without a session the result is -1.
int CVideoManager::SendChannelChange(COrvoChannel const& aChannel, int aAction) {
    CUpdateChannel change(aChannel, COrvoSID(), aAction);
    CRecursiveGuard session(m_sessionLock);
    return m_Session ? m_Session->UpdateChannel(1, &change) : -1;
}

void CVideoManager::AnnounceDeviceUpdate(COrvoChannel const& aChannel, int aRemove) {
    if (m_pSink) m_pSink->OnDeviceUpdate(NodeOf(aChannel.GetOwnerId()), aChannel.GetChannelId().GetBuffer(), aRemove);
}


// Channel changes

void CVideoManager::MakeSourceLevelSetting(COrvoChannel const& aChannel) {
    // The entry is made when missing and otherwise reused, so a repeated add puts a channel that
    // was already open back to STATE_IDLE.
    CChannelLevelSetting& setting = m_mapC2LS[aChannel.GetChannelId().GetBuffer()];
    int level = VideoSvcLevel::GetSvcLevel(aChannel.GetReserved());
    // A level above LEVEL_COUNT skips the translation, and width and height keep what the entry
    // held before.
    if (level <= VideoSvcLevel::LEVEL_COUNT) VideoSvcLevel::TransLevelToResolution(level, setting.width, setting.height);
    setting.enabled = true;
    setting.wantedLevel = m_iDefaultLevel;
    // The setting rests in STATE_IDLE until SubVideoChannel moves it to STATE_OPEN.
    setting.state = CChannelLevelSetting::STATE_IDLE;
    setting.step = CChannelLevelSetting::STEP_ACT;
    VIDEO_CHANNEL_LOG("CVideoManager::AddVideoChannel src channel=" << aChannel.GetChannelId().GetBuffer()
                      << " Src Level=" << level << " width=" << setting.width << " height=" << setting.height);
}

// Stores the channel first, then sorts it by owner role, tells the sink and puts its flags back in
// steps. With no sync, incoming flags 0x02000043 are stored as 0x02000042: FLAG_SUBSCRIBED is not
// taken from the change but set by SubVideoChannel once the video is opened.
int CVideoManager::AddVideoChannel(COrvoChannel const& aChannel) {
    COrvoSID const& id = aChannel.GetChannelId();
    COrvoSID const& owner = aChannel.GetOwnerId();
    VIDEO_CHANNEL_LOG("CVideoManager::AddVideoChannel channel: " << id.GetBuffer() << ", type: "
                      << unsigned(aChannel.GetType()) << ", ownid: " << owner.GetBuffer()
                      << ", data: " << aChannel.GetName());
    if (!IsKeptChannelType(aChannel)) {
        VIDEO_CHANNEL_LOG("CVideoManager::AddVideoChannel no need to save.m_bSupportMixVideo = " << m_bSupportMixVideo);
        return 0;
    }
    // A second add for the same id overwrites the existing record in place, so the map keeps one
    // record for an id.
    COrvoChannel* pChannel = FindChannel(id);
    if (!pChannel) pChannel = new (std::nothrow) COrvoChannel;
    RT_ASSERTE_RETURN(pChannel, RESULT_NO_RECORD);
    // The old flags must be read before the assignment below replaces them; the full-screen test
    // further down compares against them.
    unsigned oldFlags = pChannel->GetReserved();
    unsigned incoming = aChannel.GetReserved();
    *pChannel = aChannel;
    // Just the level byte survives at this point. The remaining flags are merged in later, some
    // before and some after the sink callbacks.
    pChannel->SetReserved(incoming & FLAG_SVC_LEVEL);
    m_mapChannels[id.GetBuffer()] = pChannel;

    bool mixed = aChannel.GetType() == CHANNEL_TYPE_MIXED;
    bool local = IsLocalId(owner.GetBuffer());
    bool svcUser = false;
    // The own channel and channels whose owner's role cannot be read get no level entry. For them
    // svcUser stays false, so they are announced like ordinary cameras.
    if (!local && ReadOwnerRole(owner, svcUser)) {
        // A mixed channel counts as a source even when its owner is an SVC user. An SVC user's
        // camera channel is a level channel instead, and its existing entry is kept on a repeated
        // add.
        if (mixed || !svcUser) {
            MakeSourceLevelSetting(*pChannel);
        } else if (!m_mapLevelChannels.count(id.GetBuffer())) {
            m_mapLevelChannels[id.GetBuffer()] = CLevelChannelInfo();
        }
    }
    // Mixed channels go through the main and minor mix rules. A level channel is not announced as
    // a device, since it carries another channel's video at some level.
    if (mixed) {
        OnMixChannelAdded(*pChannel);
    } else if (!svcUser) {
        AnnounceDeviceUpdate(*pChannel, 0);
    }
    if (local) {
        m_strCamFriendName = aChannel.GetName();
        SetLocalChannelId(id);
    }
    pChannel->SetReserved(pChannel->GetReserved() | (incoming & (FLAG_BIT6 | FLAG_MUST_SUBSCRIBE)));
    // While another user syncs, FLAG_SUBSCRIBED alone opens the video. Otherwise
    // FLAG_MUST_SUBSCRIBE is needed too: incoming 0x1 calls OnNewVideo in the first branch but not
    // in the second, 0x3 does in both.
    if (!IsVideoSyncbySelf() && IsVideoSync()) {
        if (m_pSink && ((incoming ^ oldFlags) & FLAG_FULL_SCREEN))
            m_pSink->OnFullScreen(id.GetBuffer(), (incoming & FLAG_FULL_SCREEN) != 0);
        if (m_pSink && (incoming & FLAG_SUBSCRIBED) && !svcUser) m_pSink->OnNewVideo(NodeOf(owner), id.GetBuffer());
    } else {
        pChannel->SetReserved(pChannel->GetReserved() & ~(FLAG_SUBSCRIBED | FLAG_PAUSED | FLAG_BIT4));
        unsigned shown = FLAG_MUST_SUBSCRIBE | FLAG_SUBSCRIBED;
        if (m_pSink && (incoming & shown) == shown && !svcUser) m_pSink->OnNewVideo(NodeOf(owner), id.GetBuffer());
    }
    // The flags are read from the record again, so a FLAG_SUBSCRIBED set by an OpenVideo call from
    // inside OnNewVideo is kept.
    pChannel->SetReserved(pChannel->GetReserved() | (incoming & (FLAG_PAUSED | FLAG_LIVE)));
    return 0;
}

// Merges the change into the stored record and turns flag differences into sink calls. It returns
// 10001 for an unknown channel, 1 when the open state under sync did not change, and 0 otherwise.
int CVideoManager::ModifyVideoChannel(COrvoChannel const& aChannel) {
    COrvoSID const& id = aChannel.GetChannelId();
    VIDEO_CHANNEL_LOG("CVideoManager::ModifyVideoChannel , channelID = " << id.GetBuffer() << ", type: "
                      << unsigned(aChannel.GetType()) << ", ownid: " << aChannel.GetOwnerId().GetBuffer()
                      << ", data: " << aChannel.GetName());
    COrvoChannel* record = FindChannel(id);
    if (!record) return RESULT_FAILED;
    unsigned incoming = aChannel.GetReserved();
    if (record->GetName() != aChannel.GetName()) record->SetName(aChannel.GetName());
    // FLAG_PAUSED is copied straight from the change. The other flags start from the stored record
    // and are taken over case by case below.
    unsigned flags = (record->GetReserved() & ~FLAG_PAUSED) | (incoming & FLAG_PAUSED);
    bool svcUser = IsOwnerSvcUser(record->GetOwnerId());
    // The level byte is followed just for remote channels and with SVC support; the own channel
    // keeps its stored level.
    if (m_bSVCSupport && !IsLocalChannel(id) &&
        VideoSvcLevel::GetSvcLevel(incoming) != VideoSvcLevel::GetSvcLevel(flags))
        VideoSvcLevel::SetSvcLevel(flags, VideoSvcLevel::GetSvcLevel(incoming));
    record->SetReserved(flags);
    // A null sink silences the open, close and live callbacks for an SVC user's channel, while its
    // flags are still updated.
    IVideoSink* sink = svcUser ? nullptr : m_pSink;
    unsigned owner = NodeOf(record->GetOwnerId());
    // wasOpen describes the state before this change. The branches below clear it once they have
    // closed the video, so the sync part compares against a closed channel.
    bool wasOpen = (flags & FLAG_SUBSCRIBED) != 0;
    // The user who owns the sync skips these rules. For the others a must-subscribe mark opens the
    // video, and taking the mark away closes it.
    if (!IsVideoSyncbySelf()) {
        if (incoming & FLAG_MUST_SUBSCRIBE) {
            flags = (flags | FLAG_MUST_SUBSCRIBE) & ~FLAG_FULL_SCREEN;
            record->SetReserved(flags | (incoming & FLAG_FULL_SCREEN));
            if (sink && (incoming & FLAG_SUBSCRIBED)) sink->OnNewVideo(owner, id.GetBuffer());
        } else if (flags & FLAG_MUST_SUBSCRIBE) {
            record->SetReserved(flags & ~FLAG_MUST_SUBSCRIBE);
            if (sink) sink->OnVideoClose(id.GetBuffer(), 0);
            // Some other channel is must-subscribe here, as this one has no such mark, so a merely
            // subscribed channel has to give way and is closed.
            wasOpen = false;
        } else if (HasMustSubedChannel() && (incoming & FLAG_SUBSCRIBED)) {
            if (sink) sink->OnVideoClose(id.GetBuffer(), 0);
            wasOpen = false;
        }
    }
    if (!IsVideoSyncbySelf() && IsVideoSync()) {
        flags = record->GetReserved();
        if ((flags ^ incoming) & FLAG_FULL_SCREEN) {
            if (m_pSink) m_pSink->OnFullScreen(id.GetBuffer(), (incoming & FLAG_FULL_SCREEN) != 0);
            record->SetReserved((flags & ~FLAG_FULL_SCREEN) | (incoming & FLAG_FULL_SCREEN));
        }
        bool wantOpen = (incoming & (FLAG_SUBSCRIBED | FLAG_MUST_SUBSCRIBE)) != 0;
        // An unchanged state is still repeated to the sink: open before and incoming 0x3 calls
        // OnNewVideo again. The method then leaves with 1, before the live flag is handled.
        if (wasOpen == wantOpen) {
            if (sink && wantOpen) sink->OnNewVideo(owner, id.GetBuffer());
            if (sink && !wantOpen) sink->OnVideoClose(id.GetBuffer(), 0);
            return 1;
        }
        // The two states differ here. Open to closed ends in OnVideoClose by either route; closed
        // to open calls OnNewVideo just with FLAG_SUBSCRIBED, so incoming 0x2 alone gives
        // OnVideoClose.
        if ((incoming & FLAG_BIT4) && !(flags & FLAG_BIT4) && wasOpen) {
            if (sink) sink->OnVideoClose(id.GetBuffer(), 0);
        } else if (incoming & FLAG_SUBSCRIBED) {
            if (sink) sink->OnNewVideo(owner, id.GetBuffer());
        } else if (sink) {
            sink->OnVideoClose(id.GetBuffer(), 0);
        }
    }
    // Read again, because a sink callback above may have opened or closed the video and changed
    // the record. The live callback then fires just when FLAG_LIVE differs.
    flags = record->GetReserved();
    if (sink && (incoming & FLAG_LIVE) && !(flags & FLAG_LIVE)) sink->OnChannelLiveUpdate(id.GetBuffer(), true);
    if (sink && !(incoming & FLAG_LIVE) && (flags & FLAG_LIVE)) sink->OnChannelLiveUpdate(id.GetBuffer(), false);
    record->SetReserved((flags & ~FLAG_LIVE) | (incoming & FLAG_LIVE));
    return 0;
}

int CVideoManager::RemoveVideoChannel(COrvoChannel const& aChannel) {
    COrvoSID const& id = aChannel.GetChannelId();
    COrvoSID const& owner = aChannel.GetOwnerId();
    VIDEO_CHANNEL_LOG("CVideoManager::RemoveVideoChannel , channelID = " << id.GetBuffer() << ", type: "
                      << unsigned(aChannel.GetType()) << ", ownid: " << owner.GetBuffer()
                      << ", data: " << aChannel.GetName());
    bool mixed = aChannel.GetType() == CHANNEL_TYPE_MIXED;
    bool svcUser = false;
    // The role picks the map to clean, by the same rule AddVideoChannel uses to fill it. For a
    // source, its SVC subscriptions are cleared as well.
    if (ReadOwnerRole(owner, svcUser)) {
        VIDEO_CHANNEL_LOG("CVideoManager::RemoveVideoChannel , channelID = " << id.GetBuffer()
                          << " bChannelIsSVC=" << svcUser);
        if (mixed || !svcUser) {
            m_mapC2LS.erase(id.GetBuffer());
            ClearSvcSubscribe(owner.GetBuffer(), id.GetBuffer());
            VIDEO_CHANNEL_LOG(" 2 m_mapC2LS.size=" << m_mapC2LS.size());
        } else {
            m_mapLevelChannels.erase(id.GetBuffer());
        }
    }
    // This runs while the record is still in the map. The replacement search looks for a different
    // mix kind, so the removed channel cannot be chosen as its own successor.
    if (mixed && svcUser) {
        OnMixChannelRemoved(aChannel);
    } else if (!svcUser) {
        AnnounceDeviceUpdate(aChannel, 1);
    }
    auto found = m_mapChannels.find(id.GetBuffer());
    if (found == m_mapChannels.end()) return 0;
    // CloseVideo needs the record to find the channel, so it has to run before the delete; it also
    // stops the decoder thread.
    CloseVideo(id.GetBuffer());
    if (m_pSink && (!svcUser || mixed)) m_pSink->OnVideoClose(id.GetBuffer(), 0);
    // Looked up afresh, since the sink callback may have come back into the component and changed
    // the map, which would leave the old iterator dangling.
    found = m_mapChannels.find(id.GetBuffer());
    if (found != m_mapChannels.end()) {
        delete found->second;
        m_mapChannels.erase(found);
    }
    return 0;
}

// Subscriptions to this user's channel

int CVideoManager::OnSubVideoChannel(CUpdateChannel const& aChange) {
    VIDEO_CHANNEL_LOG("CVideoManager::OnSubVideoChannel");
    // A change for someone else's channel, or one that arrives without a sink, is refused with
    // 10001 before any state changes.
    if (!IsLocalId(aChange.GetChannel().GetOwnerId().GetBuffer()) || !m_pSink) return RESULT_FAILED;
    // Duplicates are kept: a requester that subscribes twice has two entries, and one unsubscribe
    // removes just one of them.
    m_listSubscribers.push_back(aChange.GetRequester());
    m_bMyVideoWatched = true;
    m_pSink->OnOpenVideo(1);
    // The sink is tested again because OnOpenVideo runs its code in between. The key frame is
    // asked for after the video was opened.
    if (m_pSink) m_pSink->OnForceKeyFrame(0);
    {
        // m_tickKeyWindow belongs to m_captureLock. The block ends the guard before NotifySize
        // runs.
        CGuard capture(m_captureLock);
        m_tickKeyWindow = GetTickCountEx();
    }
    NotifySize();
    return 0;
}

// Two rules end the watching: during this user's own sync just the sync owner's unsubscribe
// counts, otherwise the last subscriber leaving does. m_bMyVideoWatched keeps OnOpenVideo(0) from
// being repeated.
int CVideoManager::OnUnSubVideoChannel(CUpdateChannel const& aChange) {
    VIDEO_CHANNEL_LOG("CVideoManager::OnUnSubVideoChannel");
    if (!IsLocalId(aChange.GetChannel().GetOwnerId().GetBuffer()) || !m_pSink) return RESULT_FAILED;
    COrvoSID const& subscriber = aChange.GetRequester();
    if (m_pResForSyncVideo && IsLocalId(m_pResForSyncVideo->GetSecondWord())) {
        unsigned value = m_pResForSyncVideo->GetValue();
        VIDEO_CHANNEL_LOG("CVideoManager::OnUnSubVideoChannel value:" << value);
        // While this user syncs, only the sync owner's own unsubscribe ends the watching.
        if (NodeOf(subscriber) == NodeOf(COrvoSID(m_pResForSyncVideo->GetSecondWord())) &&
            !(value & SYNC_OWNER_KEEPS_WATCHERS) && m_bMyVideoWatched) {
            // The whole list goes, including other users who are still subscribed. Their own
            // unsubscribes during the sync return below without touching it.
            m_listSubscribers.clear();
            m_bMyVideoWatched = false;
            m_pSink->OnOpenVideo(0);
        }
        return 0;
    }
    for (auto it = m_listSubscribers.begin(); it != m_listSubscribers.end(); ++it) {
        if (*it == subscriber) {
            m_listSubscribers.erase(it);
            break;
        }
    }
    if (m_listSubscribers.empty() && m_bMyVideoWatched) {
        m_bMyVideoWatched = false;
        m_pSink->OnOpenVideo(0);
    }
    return 0;
}

// Opening and closing remote video

int CVideoManager::OpenVideo(unsigned long aVideoId) {
    CRecursiveGuard guard(m_lock);
    VIDEO_CHANNEL_LOG("CVideoManager::OpenVideo , videoID = " << aVideoId);
    // Works on copies, because the calls in the loop below could change m_mapChannels and break an
    // iteration over it.
    std::vector<COrvoChannel> matching;
    for (auto const& entry : m_mapChannels)
        if (NodeOf(entry.second->GetChannelId()) == aVideoId) matching.push_back(*entry.second);
    for (COrvoChannel const& copy : matching) {
        SubVideoChannel(copy.GetChannelId());
        // The session is told when this user's sync covers the channel or mixed video is
        // supported, but not for a mixed channel itself.
        if ((IsVideoNeedSync(copy) || m_bSupportMixVideo) && copy.GetType() != CHANNEL_TYPE_MIXED)
            SendChannelChange(copy, UPDATE_TYPE_MODIFY);
        uint32_t video = static_cast<uint32_t>(aVideoId);
        // The thread is created before its decoder kind is set. A video without an entry in
        // m_mapHardDecoder gets false.
        m_threadManager.NewThread(video, m_pSink);
        auto hard = m_mapHardDecoder.find(aVideoId);
        m_threadManager.SetHardDecoder(video, hard != m_mapHardDecoder.end() && hard->second);
    }
    return 0;
}

int CVideoManager::CloseVideo(unsigned long aVideoId) {
    CRecursiveGuard guard(m_lock);
    VIDEO_CHANNEL_LOG("CVideoManager::CloseVideo , videoID = " << aVideoId);
    // The ids are copied for the same reason as in OpenVideo. An id that matches nothing still
    // gives 0.
    std::vector<COrvoSID> matching;
    for (auto const& entry : m_mapChannels)
        if (NodeOf(entry.second->GetChannelId()) == aVideoId) matching.push_back(entry.second->GetChannelId());
    for (COrvoSID const& id : matching) {
        UnSubVideoChannel(id);
        m_threadManager.StopThread(static_cast<uint32_t>(aVideoId));
    }
    return 0;
}

// Sends nothing itself: it marks the record as subscribed and leaves the level setting in
// STATE_OPEN for the level handling. It fails without a session or a record.
int CVideoManager::SubVideoChannel(COrvoSID const& aChannelId) {
    if (!m_Session) return RESULT_FAILED;
    VIDEO_CHANNEL_LOG("CVideoManager::SubVideoChannel , src channelID = " << aChannelId.GetBuffer());
    COrvoChannel* channel = FindChannel(aChannelId);
    if (!channel) return RESULT_FAILED;
    channel->SetReserved(channel->GetReserved() | FLAG_SUBSCRIBED);
    auto setting = m_mapC2LS.find(aChannelId.GetBuffer());
    if (setting != m_mapC2LS.end()) {
        setting->second.state = CChannelLevelSetting::STATE_OPEN;
        setting->second.step = CChannelLevelSetting::STEP_ACT;
        // -1 drops the level reached earlier, and the new request time makes waiting count from
        // this call.
        setting->second.realLevel = -1;
        setting->second.requestTime = GetTickCountEx();
    }
    return 0;
}

// The reverse of SubVideoChannel, also without sending. Zeroing the request time drops the start
// of a wait still running.
int CVideoManager::UnSubVideoChannel(COrvoSID const& aChannelId) {
    if (!m_Session) return RESULT_FAILED;
    VIDEO_CHANNEL_LOG("CVideoManager::UnSubVideoChannel , src channelID = " << aChannelId.GetBuffer());
    COrvoChannel* channel = FindChannel(aChannelId);
    if (!channel) return RESULT_FAILED;
    channel->SetReserved(channel->GetReserved() & ~FLAG_SUBSCRIBED);
    auto setting = m_mapC2LS.find(aChannelId.GetBuffer());
    if (setting != m_mapC2LS.end()) {
        setting->second.state = CChannelLevelSetting::STATE_CLOSE;
        setting->second.step = CChannelLevelSetting::STEP_ACT;
        setting->second.requestTime = 0;
    }
    return 0;
}

// Video sync

int CVideoManager::SetVideoSync(unsigned long aChannelId, int aIsSync) {
    // Publishes the sync request through a changed copy, while the stored record keeps its own
    // flags. An unknown channel is logged and still returns 0.
    CRecursiveGuard guard(m_lock);
    VIDEO_CHANNEL_LOG("CVideoManager::SetVideoSync , channelID = " << aChannelId << " , isSync = " << aIsSync);
    COrvoSID id(static_cast<unsigned>(aChannelId));
    COrvoChannel* record = FindChannel(id);
    if (!record) {
        RT_ERROR_TRACE_THIS("32 AVComponent: CVideoManager::SetVideoSync , channelIDd = " << aChannelId << " not exit");
        return 0;
    }
    if (aIsSync) {
        if (IsLocalChannel(id)) {
            // Syncing the own channel reopens this user's video. The closed flag is atomic and
            // needs no lock; the reset flag belongs to m_captureLock, whose guard ends with this
            // block.
            m_bMyVideoClosed = false;
            CGuard capture(m_captureLock);
            m_bMyVideoReset = true;
        }
        if (IsLocalChannel(id)) SubVideoChannel(id);
    } else {
        record->SetReserved(record->GetReserved() & ~FLAG_SUBSCRIBED);
    }
    // Taken after the subscribe or unsubscribe above, so the value put back at the end includes
    // that change.
    unsigned kept = record->GetReserved();
    COrvoChannel request(*record);
    // With kept at 0x1, switching sync on sends 0x10003. With kept at 0x3 before, switching it off
    // has already cleared 0x1 and sends 0x10000.
    request.SetReserved(aIsSync ? kept | FLAG_SYNC_REQUEST | FLAG_SUBSCRIBED | FLAG_MUST_SUBSCRIBE
                                : (kept & ~(FLAG_SUBSCRIBED | FLAG_MUST_SUBSCRIBE)) | FLAG_SYNC_REQUEST);
    SendChannelChange(request, UPDATE_TYPE_MODIFY);
    if (aIsSync) ModifyAllVideoChannels(1);
    // The lookup is repeated because the record may have gone during the calls. Writing kept back
    // undoes flag changes made to it meanwhile.
    if (COrvoChannel* still = FindChannel(id)) still->SetReserved(kept);
    return 0;
}

// With 1, asks the session to drop subscribed channels that are not must-subscribe and leaves the
// records alone. With another value it clears the must-subscribe mark in the records and sends
// them all.
void CVideoManager::ModifyAllVideoChannels(int aMustSubOnly) {
    VIDEO_CHANNEL_LOG("CVideoManager::ModifyAllVideoChannels enter buse4MustSub: " << aMustSubOnly);
    for (auto const& entry : m_mapChannels) {
        COrvoChannel* channel = entry.second;
        if (!channel) {
            RT_WARNING_TRACE_THIS("32 AVComponent: CVideoManager::ModifyAllVideoChannels iter NULL.");
            continue;
        }
        unsigned flags = channel->GetReserved();
        if (aMustSubOnly == 1) {
            // Flags 0x3 are skipped and 0x5 is sent as 0x4. While sync is on, this mode sends
            // nothing.
            if (!(flags & FLAG_SUBSCRIBED) || (flags & FLAG_MUST_SUBSCRIBE) || IsVideoSync()) continue;
            COrvoChannel request(*channel);
            request.SetReserved(flags & ~FLAG_SUBSCRIBED);
            SendChannelChange(request, UPDATE_TYPE_MODIFY);
        } else {
            flags &= ~FLAG_MUST_SUBSCRIBE;
            // The own channel keeps its pause: 0x7 becomes 0x5 for it and 0x1 for a remote
            // channel.
            if (!IsLocalId(channel->GetOwnerId().GetBuffer())) flags &= ~FLAG_PAUSED;
            channel->SetReserved(flags);
            SendChannelChange(*channel, UPDATE_TYPE_MODIFY);
        }
    }
    VIDEO_CHANNEL_LOG("CVideoManager::ModifyAllVideoChannels Leave.");
}

// Just tells the sink. Records, subscribed flags and decoder threads are left as they are.
void CVideoManager::CloseAllVideo() {
    VIDEO_CHANNEL_LOG("CVideoManager::CloseAllVideo enter.");
    if (m_pSink)
        for (auto const& entry : m_mapChannels) m_pSink->OnVideoClose(entry.first, 0);
    VIDEO_CHANNEL_LOG("CVideoManager::CloseAllVideo leave.");
}

// Mixed video

int CVideoManager::GetMixChannelType(COrvoChannel const* aChannel) {
    // The last two characters decide: "mix_2" gives 2, "mix_1" gives 1, and "mix_12" gives 0
    // because '1' stands where '_' is needed. The length test keeps size() - 2 from wrapping on
    // shorter names.
    if (!aChannel || aChannel->GetType() != CHANNEL_TYPE_MIXED) return -1;
    CRtString const& name = aChannel->GetName();
    if (name.size() < 2 || name[name.size() - 2] != '_') return 0;
    char last = name[name.size() - 1];
    return last == '2' ? 2 : last == '1' ? 1 : 0;
}

// Either of the two role bits is enough.
bool CVideoManager::IsMixPrivileged(COrvoRosterInfo const& aInfo) const {
    return (aInfo.GetRole() & ROLE_MIX_PRIVILEGED) != 0;
}

// The map is ordered by channel id, so with several mixes of one kind the lowest id wins.
COrvoChannel* CVideoManager::FirstMixChannelOfKind(int aKind) const {
    for (auto const& entry : m_mapChannels)
        if (GetMixChannelType(entry.second) == aKind) return entry.second;
    return nullptr;
}

bool CVideoManager::IsHaveMainMixChannel() const { return FirstMixChannelOfKind(1) != nullptr; }

// The channel alone does not count: the mix resource must also carry a name, so a minor mix can be
// present and still not be used.
bool CVideoManager::IsHaveMinorMixChannel() const {
    return FirstMixChannelOfKind(2) != nullptr && !m_resMixVideo.GetName().empty();
}

// Covers mixed channels of every kind, whether or not they were announced before, and closes the
// video before removing the device.
void CVideoManager::WithdrawMixChannels(unsigned aUserId) {
    if (!m_pSink) return;
    for (auto const& entry : m_mapChannels) {
        if (entry.second->GetType() != CHANNEL_TYPE_MIXED) continue;
        m_pSink->OnVideoClose(entry.first, 0);
        m_pSink->OnDeviceUpdate(aUserId, entry.first, 1);
    }
}

// The device is announced before its video, the reverse of the withdrawal. OnNewVideo gets 0 as
// the owner, while the device is listed under this user.
void CVideoManager::AnnounceMixChannel(unsigned aUserId, COrvoChannel const& aChannel) {
    if (!m_pSink) return;
    m_pSink->OnDeviceUpdate(aUserId, aChannel.GetChannelId().GetBuffer(), 0);
    m_pSink->OnNewVideo(0, aChannel.GetChannelId().GetBuffer());
}

// Who sees which mix: privileged users (and everybody while no minor mix is kept and offered) the
// main one, the others the minor one.
void CVideoManager::OnMixChannelAdded(COrvoChannel const& aChannel) {
    unsigned self = m_myRosterInfo.GetNodeId().GetBuffer();
    bool privileged = IsMixPrivileged(m_myRosterInfo);
    // AddVideoChannel has already put the new channel in the map, so a "_2" channel counts itself
    // here once the resource has a name.
    bool minorUsable = IsHaveMinorMixChannel();
    switch (GetMixChannelType(&aChannel)) {
        case 0:
            // A mix without a known suffix replaces whatever is shown. The withdrawal includes the
            // new channel, so it has to come before the announcement.
            WithdrawMixChannels(self);
            AnnounceMixChannel(self, aChannel);
            break;
        case 2:
            if (privileged) break;
            // Without a named resource the minor mix is not shown, and the main one is announced
            // if there is one.
            if (!minorUsable) {
                if (COrvoChannel* main = FirstMixChannelOfKind(1)) AnnounceMixChannel(self, *main);
                break;
            }
            // For an unprivileged user "_1" is announced first; when a usable "_2" arrives, "_1"
            // is withdrawn and "_2" takes its place.
            if (IsHaveMainMixChannel()) WithdrawMixChannels(self);
            AnnounceMixChannel(self, aChannel);
            break;
        case 1:
            // Unprivileged users stay on the usable minor mix. A privileged user gets the main
            // one, after the other mixes are withdrawn.
            if (!privileged && minorUsable) break;
            if (minorUsable) WithdrawMixChannels(self);
            AnnounceMixChannel(self, aChannel);
            break;
        default:
            break;
    }
}

void CVideoManager::OnMixChannelRemoved(COrvoChannel const& aChannel) {
    if (!m_pSink) return;
    unsigned self = m_myRosterInfo.GetNodeId().GetBuffer();
    unsigned id = aChannel.GetChannelId().GetBuffer();
    m_pSink->OnVideoClose(id, 0);
    m_pSink->OnDeviceUpdate(self, id, 1);
    // Removing a minor mix falls back to the main one; removing a main or unsuffixed mix falls
    // back to the minor one, here without checking the resource name.
    if (COrvoChannel* next = FirstMixChannelOfKind(GetMixChannelType(&aChannel) == 2 ? 1 : 2))
        AnnounceMixChannel(self, *next);
}

void CVideoManager::OnMixVideoResource(COrvoResource const& aResource) {
    // Read before the resource is replaced, to catch the moment the minor mix becomes usable. Just
    // then, with a main mix present and no privilege, does the view switch from main to minor.
    bool wasUsable = IsHaveMinorMixChannel();
    m_resMixVideo = aResource;
    if (IsMixPrivileged(m_myRosterInfo) || wasUsable || !IsHaveMinorMixChannel() || !IsHaveMainMixChannel()) return;
    unsigned self = m_myRosterInfo.GetNodeId().GetBuffer();
    WithdrawMixChannels(self);
    if (COrvoChannel* minor = FirstMixChannelOfKind(2)) AnnounceMixChannel(self, *minor);
}

// What the tests read

COrvoSID CVideoManager::LocalChannelId() {
    // The local channel id is read under m_sessionLock, unlike the getters below, which take
    // m_lock.
    CRecursiveGuard session(m_sessionLock);
    return m_localChannelId;
}

CRtString CVideoManager::CamFriendName() {
    CRecursiveGuard guard(m_lock);
    return m_strCamFriendName;
}

bool CVideoManager::HasChannel(unsigned aChannelId) {
    CRecursiveGuard guard(m_lock);
    return FindChannel(COrvoSID(aChannelId)) != nullptr;
}

unsigned CVideoManager::ChannelFlags(unsigned aChannelId) {
    CRecursiveGuard guard(m_lock);
    COrvoChannel* channel = FindChannel(COrvoSID(aChannelId));
    // 0 also stands for an unknown channel; HasChannel tells it from a channel without flags.
    return channel ? channel->GetReserved() : 0;
}
