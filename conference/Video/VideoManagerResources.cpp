// CVideoManager: the video session's resources as the session announces them (H.323 sending,
// loop count, sync, layout, live channel, SVC subscriptions, cloud recording, mixed-video
// selection) and the operations that publish them.
#include <stdio.h>

#include "CaptureChannel.h"
#include "IVideoSink.h"
#include "RtLog.h"
#include "VideoManager.h"

namespace {

// Guards m_lock and m_sessionLock. Both are taken again by the same thread, for example when
// EnableCloudRecordAll calls DisableCloudRecordALL with m_lock held, so the mutex behind them has
// to be recursive.
typedef CRtMutexGuardT<CRtMutexThreadRecursive> CRecursiveGuard;
// Guards m_captureLock, which is not recursive: code that holds it must not call anything that
// takes it again. Where both are needed, m_lock comes first and this one second.
typedef CRtMutexGuardT<CRtMutexThread> CGuard;

// The buffer a recording resource's name is written in.
const size_t kRecordNameSize = 256;

// A free function has no this for the tracing macro to print, so the caller passes its own as
// aThis. The cast on the level makes it print as a number even if its type is a byte.
void LogSvc(char const* aPrefix, COrvoResource const& aResource, void const* aThis) {
    RT_INFO_TRACE("32 AVComponent: " << aPrefix << aResource.GetSvcSrcUserId() << ", DstUserId: "
                  << aResource.GetSvcDstUserId() << ", SrcChannelId: " << aResource.GetSvcSrcChannelId()
                  << ", LevelChannelId: " << aResource.GetSvcLevelChannelId()
                  << ", Level: " << unsigned(aResource.GetSvcLevel()) << " this=" << aThis);
}

// The SVC fields of a type-34 resource, read from its texts.
COrvoResource SvcFields(COrvoResource const& aResource) {
    // DecodeSvc fills in fields of the object it is called on, so it works on a copy and the
    // announced resource stays as it came.
    COrvoResource copy(aResource);
    copy.DecodeSvc();
    return copy;
}

}  // namespace

// The argument is pasted in without parentheses so that callers can chain values with <<. It
// relies on a this pointer, so use it in member functions only.
#define VIDEO_RES_LOG(text) RT_INFO_TRACE_THIS("32 AVComponent: " << text)
#define VIDEO_RES_ERROR(text) RT_ERROR_TRACE_THIS("32 AVComponent: " << text)

// Entry point for changes the session announces. One hold of m_lock covers the whole batch, so
// public methods on other threads see it either before or after, not halfway. Entries are applied
// in array order, and one that fails is logged without stopping those after it.
void CVideoManager::OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) {
    CRecursiveGuard guard(m_lock);
    if (!aResources) return;
    for (unsigned i = 0; i < aCount; ++i) {
        COrvoResource const& resource = aResources[i].GetRecord();
        switch (aResources[i].GetUpdateType()) {
            case UPDATE_TYPE_ADD:
                if (AddResource(resource) != 0) RT_WARNING_TRACE_THIS("CVideoManager::OnUpdateResource, add res failed.");
                break;
            case UPDATE_TYPE_DELETE:
                if (RemoveResource(resource) != 0)
                    RT_WARNING_TRACE_THIS("CVideoManager::OnUpdateResource, remove res failed.");
                break;
            case UPDATE_TYPE_MODIFY:
                if (ModifyResource(resource) != 0)
                    RT_WARNING_TRACE_THIS("CVideoManager::OnUpdateResource, modify res failed.");
                break;
            default:
                break;
        }
    }
}

void CVideoManager::LogResource(char const* aWhat, COrvoResource const& aResource) {
    VIDEO_RES_LOG(aWhat << aResource.GetValue() << ", ownid: " << aResource.GetSecondWord()
                  << ", type: " << aResource.GetType());
}

// Stores aResource in the member, creating the object on first use and overwriting it afterwards,
// so a repeated add simply replaces the earlier values. The nothrow allocation turns lack of
// memory into RESULT_NO_MEMORY, with the member left empty.
int CVideoManager::KeepCopy(std::unique_ptr<COrvoResource>& aHeld, COrvoResource const& aResource,
                            char const* aFailure) {
    if (!aHeld) aHeld.reset(new (std::nothrow) COrvoResource);
    if (!aHeld) {
        VIDEO_RES_ERROR(aFailure);
        return RESULT_NO_MEMORY;
    }
    *aHeld = aResource;
    return 0;
}

// Applies an announced add. OnUpdateResource calls it with m_lock held, and a non-zero result only
// leads to a warning there. The sink is told about a loop number or layout only after the copy has
// been stored.
int CVideoManager::AddResource(COrvoResource const& aResource) {
    LogResource("CVideoManager::AddResource, value: ", aResource);
    switch (aResource.GetType()) {
        case RES_SEND_TO_323:
            return AddSendTo323(aResource);
        case RES_LOOP_NUMBER: {
            int result = KeepCopy(m_pResForLoopNum, aResource, "CVideoSession::AddResource new m_pResForLoopNum failed.");
            if (result == 0 && m_pSink) m_pSink->OnLoopVideo(aResource.GetValue());
            return result;
        }
        case RES_SYNC_VIDEO: {
            int result = KeepCopy(m_pResForSyncVideo, aResource, "CVideoManager::AddResource new m_pResForSyncVideo failed.");
            // Channels are touched only when sync is switched on and the second word, where
            // SetVideoSyncAll puts the publisher's node id, is our own. An add from another node
            // is just stored.
            if (result == 0 && (aResource.GetValue() & SYNC_ON) && IsLocalId(aResource.GetSecondWord()))
                ModifyAllVideoChannels(0);
            return result;
        }
        case RES_VIDEO_LAYOUT: {
            int result = KeepCopy(m_pResForVLayout, aResource, "CVideoSession::AddResource new m_pResForVLayout failed.");
            if (result == 0 && m_pSink) m_pSink->OnSyncLayout(aResource.GetValue());
            return result;
        }
        case RES_LIVE_VIDEO:
            return KeepCopy(m_pResForLiveVideo, aResource, "CVideoManager::AddResource new m_pResForLiveVideo failed");
        case RES_SVC_SUBSCRIBE: {
            // The decoded copy serves the log and the subscription handler; the list below
            // receives the resource as announced. The handler runs before the list changes, here
            // as well as for modify and remove.
            COrvoResource svc = SvcFields(aResource);
            LogSvc("CVideoManager::AddResource, SVC SrcUserId: ", svc, this);
            OnSvcSubscribeRespone(UPDATE_TYPE_ADD, svc.GetSvcSrcUserId(), svc.GetSvcDstUserId(),
                                  svc.GetSvcSrcChannelId(), svc.GetSvcLevelChannelId(), svc.GetSvcLevel());
            m_svcSubscribeList.AddResource(aResource);
            return 0;
        }
        case RES_CLOUD_RECORD:
            m_recordList.AddResource(aResource);
            return 0;
        case RES_MIX_VIDEO:
            OnMixVideoResource(aResource);
            return 0;
        default:
            // Unknown types count as success, so a session that announces newer resource types
            // does not set off the failure warning in OnUpdateResource.
            VIDEO_RES_LOG("CVideoManager::AddResource no use or not support now.");
            return 0;
    }
}

// Applies an announced change. Loop number and layout accept a modify without an earlier add,
// since KeepCopy creates what is missing. H.323 sending, sync and live video answer
// RESULT_NO_SESSION when nothing is held.
int CVideoManager::ModifyResource(COrvoResource const& aResource) {
    LogResource("CVideoManager::ModifyResource, value: ", aResource);
    switch (aResource.GetType()) {
        case RES_SEND_TO_323:
            return ModifySendTo323(aResource);
        case RES_LOOP_NUMBER: {
            int result =
                KeepCopy(m_pResForLoopNum, aResource, "CVideoSession::ModifyResource new m_pResForLoopNum failed.");
            if (result == 0 && m_pSink) m_pSink->OnLoopVideo(aResource.GetValue());
            return result;
        }
        case RES_SYNC_VIDEO: {
            if (!m_pResForSyncVideo) {
                VIDEO_RES_ERROR("CVideoManager::ModifyResource m_pResForSyncVideo NULL.");
                return RESULT_NO_SESSION;
            }
            *m_pResForSyncVideo = aResource;
            // Two of the four combinations act: sync off from another node closes all video, and
            // sync on from this node modifies all channels. Off from this node and on from another
            // node only update the held copy.
            bool on = (aResource.GetValue() & SYNC_ON) != 0;
            bool local = IsLocalId(aResource.GetSecondWord());
            if (!on && !local) CloseAllVideo();
            if (on && local) ModifyAllVideoChannels(0);
            return 0;
        }
        case RES_VIDEO_LAYOUT: {
            int result =
                KeepCopy(m_pResForVLayout, aResource, "CVideoSession::ModifyResource new m_pResForVLayout failed.");
            if (result == 0 && m_pSink) m_pSink->OnSyncLayout(aResource.GetValue());
            return result;
        }
        case RES_LIVE_VIDEO:
            if (!m_pResForLiveVideo) {
                VIDEO_RES_ERROR("CVideoManager::ModifyResource m_pResForLiveVideo NULL.");
                return RESULT_NO_SESSION;
            }
            // SetLiveVideo writes 1 in the third word for going live and 0 for stopping. A modify
            // with anything but 1 is accepted but leaves the held copy as it is.
            if (aResource.GetThirdWord() == 1) *m_pResForLiveVideo = aResource;
            return 0;
        case RES_SVC_SUBSCRIBE: {
            COrvoResource svc = SvcFields(aResource);
            LogSvc("CVideoSession::ModifyResource, SVC SrcUserId: ", svc, this);
            OnSvcSubscribeRespone(UPDATE_TYPE_MODIFY, svc.GetSvcSrcUserId(), svc.GetSvcDstUserId(),
                                  svc.GetSvcSrcChannelId(), svc.GetSvcLevelChannelId(), svc.GetSvcLevel());
            m_svcSubscribeList.UpdateResource(aResource);
            return 0;
        }
        case RES_CLOUD_RECORD:
            m_recordList.UpdateResourceByName(aResource);
            return 0;
        default:
            return 0;
    }
}

// Dropping a held copy also decides how the next publish goes out: with the pointer empty,
// HeldForPublish and SetVideoLayout choose add instead of modify.
int CVideoManager::RemoveResource(COrvoResource const& aResource) {
    LogResource("CVideoManager::RemoveResource, value: ", aResource);
    switch (aResource.GetType()) {
        case RES_SEND_TO_323:
            return 0;
        case RES_LOOP_NUMBER:
            m_pResForLoopNum.reset();
            // No resource is left to read a loop number from, so the sink gets 0.
            if (m_pSink) m_pSink->OnLoopVideo(0);
            return 0;
        case RES_SYNC_VIDEO:
            m_pResForSyncVideo.reset();
            return 0;
        case RES_VIDEO_LAYOUT:
            m_pResForVLayout.reset();
            return 0;
        case RES_LIVE_VIDEO:
            m_pResForLiveVideo.reset();
            return 0;
        case RES_SVC_SUBSCRIBE: {
            COrvoResource svc = SvcFields(aResource);
            LogSvc("CVideoManager::RemoveResource, SVC SrcUserId: ", svc, this);
            OnSvcSubscribeRespone(UPDATE_TYPE_DELETE, svc.GetSvcSrcUserId(), svc.GetSvcDstUserId(),
                                  svc.GetSvcSrcChannelId(), svc.GetSvcLevelChannelId(), svc.GetSvcLevel());
            m_svcSubscribeList.DelResource(aResource);
            return 0;
        }
        case RES_CLOUD_RECORD:
            m_recordList.DelResourceByName(aResource);
            return 0;
        case RES_MIX_VIDEO:
            return 0;
        default:
            VIDEO_RES_LOG("CVideoManager::RemoveResource no use or not support now.");
            return 0;
    }
}

// H.323 sending

int CVideoManager::AddSendTo323(COrvoResource const& aResource) {
    int result = KeepCopy(m_pResForSendTo323, aResource, "CVideoManager::AddResource new m_pResForSendTo323 failed.");
    if (result != 0) return result;
    unsigned channel = aResource.GetValue();
    VIDEO_RES_LOG("CVideoManager::AddResource m_pResForSendTo323: " << channel);
    // Decides which side switches: a channel of our own needs the software encoder, while one from
    // another node needs software decoding of that channel.
    bool local = IsLocalChannel(COrvoSID(channel));
    {
        // The capture lock covers the channel number and the encoder setup, and is released at the
        // end of this block, before the sink calls.
        CGuard capture(m_captureLock);
        m_sendTo323Channel = channel;
        // The channel number is already stored at this point. Without a capture channel there is
        // no encoder to set up, and the sink is not told either.
        if (!m_pCaptureChannel) return 0;
        // Without a picture size yet the first frame sets the encoder up, with these settings.
        if (local && m_own.width > 0 && m_own.height > 0)
            InitializeEncoder_l(m_own.width, m_own.height, m_bEncodedInput);
    }
    if (!local) VIDEO_RES_LOG("CVideoManager::AddResource not local channel");
    // Sinks are called without the capture lock: they may hand in frames.
    if (!local && m_pSink) m_pSink->OnSwitchToSoftDecode(channel, true);
    if (local && m_pSink) m_pSink->OnSwitchToSoftEncode(true);
    return 0;
}

// Moves H.323 sending from the held channel to the announced one. If channel 5 is held and ours,
// and 9 from another node is announced, the sink gets OnSwitchToSoftEncode(false) and then
// OnSwitchToSoftDecode(9, true). An unchanged channel causes no sink calls.
int CVideoManager::ModifySendTo323(COrvoResource const& aResource) {
    if (!m_pResForSendTo323) {
        VIDEO_RES_ERROR("CVideoManager::ModifyResource m_pResForSendTo323 NULL.");
        return RESULT_NO_SESSION;
    }
    unsigned channel = aResource.GetValue();
    // The old value must be read before the held copy is overwritten at the end, because the
    // switch depends on comparing the two.
    unsigned held = m_pResForSendTo323->GetValue();
    VIDEO_RES_LOG("CVideoManager::ModifyResource RESOURCE_SENDTO323_INFO: " << channel);
    // Carries the answer out of the locked block, so that the sink can be called after the capture
    // lock is released.
    bool hasCapture;
    {
        CGuard capture(m_captureLock);
        hasCapture = m_pCaptureChannel != nullptr;
        m_sendTo323Channel = channel;
    }
    if (channel != held && hasCapture && m_pSink) {
        if (IsLocalChannel(COrvoSID(held))) m_pSink->OnSwitchToSoftEncode(false);
        if (IsLocalChannel(COrvoSID(channel))) {
            m_pSink->OnSwitchToSoftEncode(true);
        } else {
            VIDEO_RES_LOG("CVideoManager::ModifyResource not local channel");
            m_pSink->OnSwitchToSoftDecode(channel, true);
        }
    }
    *m_pResForSendTo323 = aResource;
    return 0;
}

// The four unnamed parameters are ignored. The flag is written under m_lock alone, while the rate
// factor is also written under the capture lock.
int CVideoManager::SetH323SupportFlag(bool aFlag, int, int, int, int aRateFactor) {
    CRecursiveGuard guard(m_lock);
    m_bH323Flag = aFlag;
    CGuard capture(m_captureLock);
    m_h323RateFactor = aRateFactor;
    return 0;
}

// Returns the update type to publish with, or -1 when memory runs out, and makes sure the member
// holds an object. The type has to be chosen before the allocation; afterwards the pointer would
// be set and each publish would look like a modify.
int CVideoManager::HeldForPublish(std::unique_ptr<COrvoResource>& aHeld, char const* aFailure) {
    int action = aHeld ? UPDATE_TYPE_MODIFY : UPDATE_TYPE_ADD;
    if (!aHeld) aHeld.reset(new (std::nothrow) COrvoResource);
    if (aHeld) return action;
    VIDEO_RES_ERROR(aFailure);
    return -1;
}

// Publishes a single change. The session pointer is tested again under m_sessionLock, so a session
// that went away after the caller's own check gives -1 rather than a null call.
int CVideoManager::SendResource(COrvoResource const& aResource, int aAction) {
    CUpdateResource change(aResource, aAction);
    CRecursiveGuard session(m_sessionLock);
    return m_Session ? m_Session->UpdateResource(1, &change) : -1;
}

int CVideoManager::SetH323View(bool aView, unsigned int aChannelId) {
    CRecursiveGuard guard(m_lock);
    RT_ERROR_TRACE_THIS("32 AVComponent:  CVideoManager::SetH323View :" << aView << " channelID:" << aChannelId);
    if (m_bH323Flag) {
        VIDEO_RES_LOG("CVideoManager::SetH323View this conference not support h323!");
        return 0;
    }
    if (!m_Session) {
        VIDEO_RES_LOG("CVideoManager::SetH323View m_Session is not init!");
        return 0;
    }
    int action = HeldForPublish(m_pResForSendTo323, "CVideoManager::SetH323View new m_pResForSendTo323 failed");
    if (action < 0) return 0;
    // Works on a copy so that the held value stays the old one until the session announces the
    // change. ModifySendTo323 compares the two values, and writing the new channel into the held
    // resource here would make them equal and skip the encoder and decoder switch.
    COrvoResource request(*m_pResForSendTo323);
    request.SetSecondWord(m_myRosterInfo.GetNodeId().GetBuffer());
    request.SetType(RES_SEND_TO_323);
    // Switching the view off is published as channel 0, not as a delete.
    request.SetValue(aView ? aChannelId : 0);
    if (SendResource(request, action) != 0) VIDEO_RES_ERROR("CVideoManager::SetH323View UpdateResource failed.");
    return 0;
}

// Sync, layout and live

int CVideoManager::SetVideoSyncAll(int aIsSync) {
    CRecursiveGuard guard(m_lock);
    VIDEO_RES_LOG("CVideoManager::SetVideoSyncAll, isSync: " << aIsSync);
    if (!m_Session) return 0;
    int action = HeldForPublish(m_pResForSyncVideo, "CVideoManager::SetVideoSyncAll new COrvoResource failed.");
    if (action < 0) return 0;
    COrvoResource& held = *m_pResForSyncVideo;
    held.SetSecondWord(m_myRosterInfo.GetNodeId().GetBuffer());
    held.SetType(RES_SYNC_VIDEO);
    // Changes the SYNC_ON bit alone and keeps the others. If SYNC_ON were 1, a held 6 would become
    // 7 when switched on and 6 again when switched off.
    held.SetValue(aIsSync ? (held.GetValue() | SYNC_ON) : (held.GetValue() & ~SYNC_ON));
    if (SendResource(held, action) != 0) {
        VIDEO_RES_ERROR("CVideoManager::SetVideoSyncAll UpdateResource failed.");
        return 0;
    }
    VIDEO_RES_LOG("CVideoManager::SetVideoSyncAll Leave.");
    return 0;
}

int CVideoManager::SetVideoLayout(unsigned long aLayout) {
    CRecursiveGuard guard(m_lock);
    COrvoResource request;
    // Starting from the held layout carries over the fields not set below. The held copy itself is
    // left alone and changes when the session announces the new layout.
    if (m_pResForVLayout) request = *m_pResForVLayout;
    request.SetType(RES_VIDEO_LAYOUT);
    request.SetValue(static_cast<unsigned>(aLayout));
    request.SetSecondWord(m_myRosterInfo.GetNodeId().GetBuffer());
    if (m_Session && SendResource(request, m_pResForVLayout ? UPDATE_TYPE_MODIFY : UPDATE_TYPE_ADD) != 0)
        VIDEO_RES_ERROR("CVideoManager::SetVideoLayout UpdateResource failed.");
    return 0;
}

// Publishes twice: first the channel with its live flag, then the live resource naming that
// channel. Nothing happens without a session or before recording has begun. If the channel change
// cannot be sent, neither the sink nor the live resource is updated.
int CVideoManager::SetLiveVideo(unsigned long aChannelId, int aIsLive) {
    CRecursiveGuard guard(m_lock);
    if (!m_Session || !m_bBeginRecord) return 0;
    VIDEO_RES_LOG("CVideoManager::SetLiveVideo , channelID = " << aChannelId << " , isLive = " << aIsLive);
    COrvoChannel* channel = FindChannel(COrvoSID(static_cast<unsigned>(aChannelId)));
    if (!channel) {
        VIDEO_RES_ERROR("CVideoManager::SetLiveVideo not find  , channelID = " << aChannelId);
        return 0;
    }
    // Only the live bit changes; the reserved word carries other flags too, such as
    // FLAG_SUBSCRIBED, which EnableCloudRecordAll reads.
    channel->SetReserved(aIsLive ? channel->GetReserved() | FLAG_LIVE : channel->GetReserved() & ~FLAG_LIVE);
    if (SendChannelChange(*channel, UPDATE_TYPE_MODIFY) != 0) {
        VIDEO_RES_ERROR("CVideoManager::SetLiveVideo failed.");
        return 0;
    }
    if (m_pSink) m_pSink->OnChannelLiveUpdate(aChannelId, aIsLive != 0);
    int action = HeldForPublish(m_pResForLiveVideo, "CVideoComponent::SetLiveChannel new COrvoResource failed.");
    if (action < 0) return 0;
    COrvoResource& held = *m_pResForLiveVideo;
    held.SetSecondWord(m_myRosterInfo.GetNodeId().GetBuffer());
    held.SetType(RES_LIVE_VIDEO);
    held.SetValue(static_cast<unsigned>(aChannelId));
    held.SetThirdWord(aIsLive ? 1 : 0);
    if (SendResource(held, action) != 0) RT_ERROR_TRACE_THIS("CVideoComponent::SetLiveChannel UpdateResource failed.");
    return 0;
}

// Cloud recording

COrvoResource CVideoManager::RecordResource(unsigned aNameChannel, unsigned aValue) const {
    unsigned self = m_myRosterInfo.GetNodeId().GetBuffer();
    char name[kRecordNameSize] = {0};
    snprintf(name, sizeof(name), "%u_%u", self, aNameChannel);
    COrvoResource resource;
    resource.Reset(RES_CLOUD_RECORD, name, aValue, self, 0);
    return resource;
}

int CVideoManager::EnableCloudRecordAll() {
    CRecursiveGuard guard(m_lock);
    // Deletes for the records already listed go out before the new adds; in the reverse order a
    // delete could remove a record just added under the same name.
    DisableCloudRecordALL();
    if (!m_Session) {
        VIDEO_RES_LOG("CVideoManager::ReportRecordResource m_Session=NULL.");
        return 0;
    }
    for (auto const& entry : m_mapChannels) {
        // Only subscribed channels are recorded. A failed send is logged and the loop goes on with
        // the next channel.
        if (!(entry.second->GetReserved() & FLAG_SUBSCRIBED)) continue;
        if (SendResource(RecordResource(entry.first, entry.first), UPDATE_TYPE_ADD) != 0)
            VIDEO_RES_LOG("CVideoManager::ReportRecordResource UpdateResource failed.");
    }
    return 0;
}

int CVideoManager::DisableCloudRecordALL() {
    CRecursiveGuard guard(m_lock);
    if (!m_Session) return 0;
    // Sends a delete for each listed record, whichever node published it, because AddResource
    // lists them all. The entries stay in the list here and are taken out in RemoveResource when
    // the session announces the deletion.
    for (CONF_SESSRESOURCE* entry = m_recordList.GetFirst(); entry; entry = entry->next)
        if (SendResource(entry->resource, UPDATE_TYPE_DELETE) != 0)
            VIDEO_RES_LOG("CVideoManager::CleanRecordResource UpdateResource failed.");
    return 0;
}

int CVideoManager::EnableCloudRecord(unsigned long aChannelId) {
    CRecursiveGuard guard(m_lock);
    COrvoChannel* channel = FindChannel(COrvoSID(static_cast<unsigned>(aChannelId)));
    if (!m_Session || !channel) return 0;
    // The name uses the id passed in, and the value is the channel's own id. An unknown channel or
    // a missing session has already returned 0 above.
    COrvoResource record = RecordResource(static_cast<unsigned>(aChannelId), channel->GetChannelId().GetBuffer());
    if (SendResource(record, UPDATE_TYPE_ADD) != 0) VIDEO_RES_LOG("CVideoManager::EnableCloudRecord UpdateResource failed.");
    return 0;
}

int CVideoManager::DisableCloudRecord(unsigned long aChannelId) {
    CRecursiveGuard guard(m_lock);
    COrvoChannel* channel = FindChannel(COrvoSID(static_cast<unsigned>(aChannelId)));
    if (!m_Session || !channel) return 0;
    // Rebuilds the resource EnableCloudRecord published instead of looking it up in the record
    // list, so the channel must still exist for its record to be deleted this way.
    COrvoResource record = RecordResource(static_cast<unsigned>(aChannelId), channel->GetChannelId().GetBuffer());
    if (SendResource(record, UPDATE_TYPE_DELETE) != 0)
        VIDEO_RES_LOG("CVideoManager::DisableCloudRecord UpdateResource failed.");
    return 0;
}
