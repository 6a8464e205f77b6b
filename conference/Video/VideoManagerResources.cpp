// CVideoManager: the video session's resources (sync, SVC subscriptions, mixed-video selection)
// as the session announces them.
#include "IVideoSink.h"
#include "RtLog.h"
#include "VideoManager.h"

namespace {

typedef CRtMutexGuardT<CRtMutexThreadRecursive> CRecursiveGuard;

void LogSvc(char const* aPrefix, COrvoResource const& aResource, void const* aThis) {
    RT_INFO_TRACE("32 AVComponent: " << aPrefix << aResource.GetSvcSrcUserId() << ", DstUserId: "
                  << aResource.GetSvcDstUserId() << ", SrcChannelId: " << aResource.GetSvcSrcChannelId()
                  << ", LevelChannelId: " << aResource.GetSvcLevelChannelId()
                  << ", Level: " << unsigned(aResource.GetSvcLevel()) << " this=" << aThis);
}

// The SVC fields of a type-34 resource, read from its texts.
COrvoResource SvcFields(COrvoResource const& aResource) {
    COrvoResource copy(aResource);
    copy.DecodeSvc();
    return copy;
}

}  // namespace

#define VIDEO_RES_LOG(text) RT_INFO_TRACE_THIS("32 AVComponent: " << text)
#define VIDEO_RES_ERROR(text) RT_ERROR_TRACE_THIS("32 AVComponent: " << text)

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

int CVideoManager::AddResource(COrvoResource const& aResource) {
    LogResource("CVideoManager::AddResource, value: ", aResource);
    switch (aResource.GetType()) {
        case RES_SYNC_VIDEO:
            m_pResForSyncVideo.reset(new COrvoResource(aResource));
            if ((aResource.GetValue() & SYNC_ON) && IsLocalId(aResource.GetSecondWord())) ModifyAllVideoChannels(0);
            return 0;
        case RES_SVC_SUBSCRIBE: {
            COrvoResource svc = SvcFields(aResource);
            LogSvc("CVideoManager::AddResource, SVC SrcUserId: ", svc, this);
            OnSvcSubscribeRespone(UPDATE_TYPE_ADD, svc.GetSvcSrcUserId(), svc.GetSvcDstUserId(),
                                  svc.GetSvcSrcChannelId(), svc.GetSvcLevelChannelId(), svc.GetSvcLevel());
            m_svcSubscribeList.AddResource(aResource);
            return 0;
        }
        case RES_MIX_VIDEO:
            OnMixVideoResource(aResource);
            return 0;
        default:
            VIDEO_RES_LOG("CVideoManager::AddResource no use or not support now.");
            return 0;
    }
}

int CVideoManager::ModifyResource(COrvoResource const& aResource) {
    LogResource("CVideoManager::ModifyResource, value: ", aResource);
    switch (aResource.GetType()) {
        case RES_SYNC_VIDEO: {
            if (!m_pResForSyncVideo) {
                VIDEO_RES_ERROR("CVideoManager::ModifyResource m_pResForSyncVideo NULL.");
                return RESULT_NO_SESSION;
            }
            *m_pResForSyncVideo = aResource;
            bool on = (aResource.GetValue() & SYNC_ON) != 0;
            bool local = IsLocalId(aResource.GetSecondWord());
            if (!on && !local) CloseAllVideo();
            if (on && local) ModifyAllVideoChannels(0);
            return 0;
        }
        case RES_SVC_SUBSCRIBE: {
            COrvoResource svc = SvcFields(aResource);
            LogSvc("CVideoSession::ModifyResource, SVC SrcUserId: ", svc, this);
            OnSvcSubscribeRespone(UPDATE_TYPE_MODIFY, svc.GetSvcSrcUserId(), svc.GetSvcDstUserId(),
                                  svc.GetSvcSrcChannelId(), svc.GetSvcLevelChannelId(), svc.GetSvcLevel());
            m_svcSubscribeList.UpdateResource(aResource);
            return 0;
        }
        default:
            return 0;
    }
}

int CVideoManager::RemoveResource(COrvoResource const& aResource) {
    LogResource("CVideoManager::RemoveResource, value: ", aResource);
    switch (aResource.GetType()) {
        case RES_SYNC_VIDEO:
            m_pResForSyncVideo.reset();
            return 0;
        case RES_SVC_SUBSCRIBE: {
            COrvoResource svc = SvcFields(aResource);
            LogSvc("CVideoManager::RemoveResource, SVC SrcUserId: ", svc, this);
            OnSvcSubscribeRespone(UPDATE_TYPE_DELETE, svc.GetSvcSrcUserId(), svc.GetSvcDstUserId(),
                                  svc.GetSvcSrcChannelId(), svc.GetSvcLevelChannelId(), svc.GetSvcLevel());
            m_svcSubscribeList.DelResource(aResource);
            return 0;
        }
        case RES_MIX_VIDEO:
            return 0;
        default:
            VIDEO_RES_LOG("CVideoManager::RemoveResource no use or not support now.");
            return 0;
    }
}
