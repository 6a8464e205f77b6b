// CVideoManager: SVC levels of remote channels. Each source has a level setting that the 500 ms
// tick drives: it asks for the source itself, or (from an SVC user) for a level channel, and falls
// back to the source when a level channel stays silent.
#include <stdio.h>

#include "RtLog.h"
#include "RtTimeValue.h"
#include "VideoManager.h"
#include "VideoSvcLevel.h"

namespace {

// The mutex has to be recursive because a send can call a sink back, and that sink may enter
// another locking method on the thread that already holds m_lock.
typedef CRtMutexGuardT<CRtMutexThreadRecursive> CRecursiveGuard;

}  // namespace

// The argument is pasted unparenthesised after a <<, so callers can pass a whole chain of stream
// operands.
#define VIDEO_SVC_LOG(text) RT_INFO_TRACE_THIS("32 AVComponent: " << text)
#define VIDEO_SVC_ERROR(text) RT_ERROR_TRACE_THIS("32 AVComponent: " << text)

// Operations

int CVideoManager::EnableSvc(bool aEnable, int aWidth, int aHeight) {
    CRecursiveGuard guard(m_lock);
    m_bSVCEnable = aEnable && m_bSVCSupport;
    m_iDefaultLevel = VideoSvcLevel::TransResolutionToLevel(aWidth, aHeight);
    // Only the wanted level changes here, not state or step: a channel already waiting keeps its
    // realLevel, and the new value counts when the tick next reaches STEP_ACT. This also
    // overwrites sizes set through SetChannelSvc.
    for (auto& entry : m_mapC2LS) entry.second.wantedLevel = m_iDefaultLevel;
    VIDEO_SVC_LOG("CVideoManager::EnableSvc bEnable=" << aEnable << " iDefResolution_Width=" << aWidth
                  << " iDefResolution_Height=" << aHeight << " iDefaultLevel=" << m_iDefaultLevel);
    return 0;
}

int CVideoManager::IsSvcEnable(unsigned long aChannelId) {
    CRecursiveGuard guard(m_lock);
    if (!m_bSVCSupport || !m_bSVCEnable) return 0;
    auto setting = m_mapC2LS.find(static_cast<unsigned>(aChannelId));
    // A wanted level of 0, which a 0x0 size gives, counts as SVC being off for the channel.
    return setting != m_mapC2LS.end() && setting->second.enabled && setting->second.wantedLevel != 0 ? 1 : 0;
}

int CVideoManager::SetChannelSvc(unsigned long aChannelId, bool aEnable, int aWidth, int aHeight) {
    CRecursiveGuard guard(m_lock);
    VIDEO_SVC_LOG("CVideoManager::SetChannelSvc, src channel=" << aChannelId << ", bEnable=" << aEnable
                  << ", Width=" << aWidth << ", Height=" << aHeight);
    COrvoSID id(static_cast<unsigned>(aChannelId));
    // An unknown or local channel is ignored but still reported as 0, and no map entry is created
    // for it.
    if (!FindChannel(id) || IsLocalChannel(id)) return 0;
    int level = VideoSvcLevel::TransResolutionToLevel(aWidth, aHeight);
    bool enabled = aEnable && m_bSVCSupport;
    CChannelLevelSetting& setting = m_mapC2LS[id.GetBuffer()];
    // Repeating the current values must not disturb a running stream, since the steps below make
    // the tick unsubscribe and ask again.
    if (level == setting.wantedLevel && enabled == setting.enabled) return 0;
    setting.step = CChannelLevelSetting::STEP_ACT;
    setting.enabled = enabled;
    // With realLevel at -1 a late answer to the previous request no longer matches in
    // StartSvcVideo.
    setting.realLevel = -1;
    setting.wantedLevel = level;
    // A closed channel stays closed and merely remembers the new values. In the other states
    // RECONFIGURE makes the tick unsubscribe first and reopen afterwards.
    if (setting.state != CChannelLevelSetting::STATE_CLOSE) setting.state = CChannelLevelSetting::STATE_RECONFIGURE;
    return 0;
}

int CVideoManager::GetChannelSvc(unsigned long aChannelId, bool& aEnable, int& aWidth, int& aHeight) {
    CRecursiveGuard guard(m_lock);
    if (!m_bSVCSupport || !m_bSVCEnable) return -1;
    COrvoSID id(static_cast<unsigned>(aChannelId));
    auto setting = m_mapC2LS.find(id.GetBuffer());
    if (!FindChannel(id) || IsLocalChannel(id) || setting == m_mapC2LS.end()) return -1;
    // The size is written only when the channel is enabled, and it is the size of the level, not
    // the one once passed in: 1600x900 was stored as level 7 and comes back as 1280x720.
    aEnable = setting->second.enabled;
    if (aEnable) VideoSvcLevel::TransLevelToResolution(setting->second.wantedLevel, aWidth, aHeight);
    return 0;
}

// Dropping m_bSVCSupport is enough to stop level requests, because they need both flags, and
// EnableSvc cannot raise m_bSVCEnable again while support is off. Channels then go through
// RequestSource at their next STEP_ACT.
int CVideoManager::DisableSVC() {
    CRecursiveGuard guard(m_lock);
    m_bSVCDisabled = true;
    m_bSVCSupport = false;
    return 0;
}

// Subscription resources

bool CVideoManager::OnSvcSubscribe(unsigned aSrcUser, unsigned aDstUser, unsigned aSrcChannel, unsigned aLevelChannel,
                                   int aLevel, bool aRemove) {
    VIDEO_SVC_LOG("CVideoManager::OnSvcSubscribe begin srcUserId=" << aSrcUser << " dstUserId=" << aDstUser
                  << " dwChannelId=" << aSrcChannel << ", dwlevelChannel=" << aLevelChannel << ", level=" << aLevel
                  << ", Remove=" << aRemove);
    // Level 0 means the source itself, so there is no level subscription to remove for it.
    if (!m_bSVCSupport || !m_bSVCEnable || !m_Session || (aLevel == 0 && aRemove)) return false;
    COrvoResource wanted;
    // This resource is never sent; it is filled in only to obtain the name under which an earlier
    // request would be stored.
    wanted.SetSvcInfo(aSrcUser, aDstUser, aSrcChannel, aLevelChannel, static_cast<unsigned char>(aLevel));
    COrvoResource* stored = m_svcSubscribeList.GetConfSessResource(RES_SVC_SUBSCRIBE, wanted.GetName());
    if (aRemove && !stored) return false;
    // An existing request is deleted before a new one is added, so asking twice replaces the
    // request. If the delete fails, nothing is added.
    if (stored && SendResource(*stored, UPDATE_TYPE_DELETE) != 0) {
        VIDEO_SVC_ERROR("CVideoManager::OnSvcSubscribe send unsubscribe request failed !!!");
        return false;
    }
    if (aRemove) return true;
    COrvoResource request;
    // The request leaves with level channel 0, because the channel is known only once the SVC user
    // answers; aLevelChannel served for the lookup name alone.
    request.SetSvcInfo(aSrcUser, aDstUser, aSrcChannel, 0, static_cast<unsigned char>(aLevel));
    request.SetSecondWord(m_myRosterInfo.GetNodeId().GetBuffer());
    return SendResource(request, UPDATE_TYPE_ADD) == 0;
}

// Withdraws both halves of a level subscription: the level channels recorded for the source, and
// the requests stored under this node's name. It takes no lock itself; on the tick path OnTimer
// holds it.
void CVideoManager::ClearSvcSubscribe(unsigned aSrcUser, unsigned aSrcChannel) {
    VIDEO_SVC_LOG("CVideoManager::ClearSvcSubscribe begin srcUserId=" << aSrcUser << ". src ChannelId=" << aSrcChannel);
    for (auto const& entry : m_mapLevelChannels) {
        // The link to the source is the one StartSvcVideo wrote into the record, so a level
        // channel it never accepted for this source is passed over.
        if (entry.second.sourceChannelId.GetBuffer() != aSrcChannel) continue;
        COrvoChannel* level = FindChannel(COrvoSID(entry.first));
        if (!level) continue;
        // The bit is cleared before the send, and a failed send is only logged; nothing here sets
        // it again.
        level->SetReserved(level->GetReserved() & ~FLAG_SUBSCRIBED);
        if (SendChannelChange(*level, ACTION_UNSUBSCRIBE) != 0)
            VIDEO_SVC_ERROR("CVideoManager::ClearSvcSubscribe unsub svc channel failed.");
    }
    unsigned self = m_myRosterInfo.GetNodeId().GetBuffer();
    // The level asked for earlier is not passed in, so each one is tried. OnSvcSubscribe sends
    // nothing for a level without a stored request, which keeps the loop cheap.
    for (int level = 1; level <= VideoSvcLevel::LEVEL_COUNT; ++level)
        OnSvcSubscribe(aSrcUser, self, aSrcChannel, 0, level, true);
}

void CVideoManager::OnSvcSubscribeRespone(int aAction, unsigned aSrcUser, unsigned aDstUser, unsigned aSrcChannel,
                                          unsigned aLevelChannel, int aLevel) {
    VIDEO_SVC_LOG("CVideoManager::OnSvcSubscribeRespone begin m_bSVCSupport=" << m_bSVCSupport
                  << "  m_bSVCEnable=" << m_bSVCEnable);
    // This node's request went out as an ADD, so its answer is taken from a MODIFY of that
    // resource, and only when this node is the destination user.
    if (m_bSVCSupport && m_bSVCEnable && aAction == UPDATE_TYPE_MODIFY &&
        aDstUser == m_myRosterInfo.GetNodeId().GetBuffer())
        StartSvcVideo(aSrcUser, aSrcChannel, aLevelChannel, aLevel);
}

// The SVC user's answer: the level channel that carries the asked level of the source.
void CVideoManager::StartSvcVideo(unsigned aSrcUser, unsigned aSrcChannel, unsigned aLevelChannel, int aLevel) {
    VIDEO_SVC_LOG("CVideoManager::StartSvcVideo userId=" << aSrcUser << " dwSrcChannelId=" << aSrcChannel
                  << " dwLevelChannelId=" << aLevelChannel << " byteLevel=" << aLevel);
    if (!m_bSVCSupport || !m_bSVCEnable || aLevelChannel == 0) return;
    COrvoChannel* source = FindChannel(COrvoSID(aSrcChannel));
    auto record = m_mapLevelChannels.find(aLevelChannel);
    if (!source || !FindChannel(COrvoSID(aLevelChannel)) || record == m_mapLevelChannels.end()) return;
    auto found = m_mapC2LS.find(aSrcChannel);
    if (found == m_mapC2LS.end()) return;
    CChannelLevelSetting& setting = found->second;
    // Rejects an answer that arrives too late. If level 7 was asked for and the channel has since
    // been switched to level 13, realLevel is -1 or 13, the 7 does not match, and the source's
    // level subscriptions are withdrawn. The source's FLAG_SUBSCRIBED still has to be set:
    // RequestLevelOrSource leaves it alone although it unsubscribes the source stream.
    if (!(source->GetReserved() & FLAG_SUBSCRIBED) || setting.state != CChannelLevelSetting::STATE_OPEN ||
        aLevel != setting.realLevel) {
        ClearSvcSubscribe(aSrcUser, aSrcChannel);
        return;
    }
    record->second.levelChannelId = COrvoSID(aLevelChannel);
    // ClearSvcSubscribe finds the level channel through this field, so it must be set before the
    // channel is subscribed.
    record->second.sourceChannelId = COrvoSID(aSrcChannel);
    record->second.level = static_cast<unsigned>(aLevel);
    setting.levelChannelId = COrvoSID(aLevelChannel);
    setting.frameRate = 30;
    // Nothing is subscribed here; the next tick sees this step and subscribes the level channel.
    setting.step = CChannelLevelSetting::STEP_LEVEL_READY;
    setting.sourcePacketTime = 0;
    setting.levelPacketTime = 0;
    setting.requestTime = GetTickCountEx();
}

// The tick

void CVideoManager::OnTimer(CRtTimerWrapper* aId) {
    CRecursiveGuard guard(m_lock);
    if (aId != &m_timer) return;
    uint64_t now = GetTickCountEx();
    std::vector<unsigned> sources;
    for (auto const& entry : m_mapC2LS) sources.push_back(entry.first);
    // A send may change the tables (a sink calling back): each setting is looked up again.
    for (unsigned source : sources) {
        auto setting = m_mapC2LS.find(source);
        // The FindChannel test is a precondition of OnLevelTimer, which dereferences the same
        // lookup without checking it.
        if (setting != m_mapC2LS.end() && FindChannel(COrvoSID(source))) OnLevelTimer(source, setting->second, now);
    }
}

// Advances one channel by at most one step per tick. In STATE_OPEN the steps run from ACT, which
// sends a request, to WAITING, then to LEVEL_READY when StartSvcVideo accepts an answer, and back
// to WAITING once the level channel is subscribed. A timeout returns to ACT. Expects m_lock to be
// held.
void CVideoManager::OnLevelTimer(unsigned aSource, CChannelLevelSetting& aSetting, uint64_t aNow) {
    COrvoChannel& source = *FindChannel(COrvoSID(aSource));
    switch (aSetting.state) {
        case CChannelLevelSetting::STATE_IDLE:
            // Keeps an idle channel ready, so that opening it begins with a fresh request.
            aSetting.step = CChannelLevelSetting::STEP_ACT;
            return;
        case CChannelLevelSetting::STATE_OPEN:
            if (aSetting.step == CChannelLevelSetting::STEP_ACT) return RequestLevelOrSource(source, aSetting, aNow);
            if (aSetting.step == CChannelLevelSetting::STEP_LEVEL_READY) {
                COrvoChannel* level = FindChannel(aSetting.levelChannelId);
                // The step is left as it is, so the lookup is repeated on the next tick.
                if (!level) return;
                VIDEO_SVC_LOG("CVideoManager::OnTimer request level, srcchannel=" << aSource << " svcChannel="
                              << aSetting.levelChannelId.GetBuffer() << " dwTickCount=" << aNow);
                level->SetReserved(level->GetReserved() | FLAG_SUBSCRIBED);
                if (SendChannelChange(*level, ACTION_SUBSCRIBE) != 0)
                    VIDEO_SVC_ERROR("CVideoManager::OnTimer subscribe level channel failed.");
                // The step advances even when the send failed: no packets will then arrive, and
                // the timeout below leads back to the source.
                aSetting.step = CChannelLevelSetting::STEP_WAITING;
                aSetting.requestTime = aNow;
                return;
            }
            // The grace period after a request matters because levelPacketTime starts at 0 and
            // would otherwise look long expired at once.
            if (aSetting.step != CChannelLevelSetting::STEP_WAITING || aNow - aSetting.requestTime <= SVC_WAIT_MS)
                return;
            // The check goes on after the first packets, so a level channel that falls silent
            // later is given up too.
            if (aSetting.realLevel != 0 && aNow - aSetting.levelPacketTime > SVC_WAIT_MS) {
                aSetting.step = CChannelLevelSetting::STEP_ACT;
                // Makes the next tick choose the source. RequestSource clears it again, so a later
                // reconfiguration may try a level once more.
                aSetting.gaveUp = true;
                VIDEO_SVC_LOG("CVideoManager::OnTimer wait for level channel timeout. srcChannel="
                              << aSource << " nRealLevel=" << aSetting.realLevel
                              << ". try to request src channel !!! dwTickCount=" << aNow);
            } else if (aSetting.realLevel == 0 && !aSetting.sourceRequestSent) {
                // The source subscribe never left: ask again.
                aSetting.requestTime = aNow;
                // Since requestTime was just moved, another failure is retried after a further
                // SVC_WAIT_MS and not on every tick.
                aSetting.sourceRequestSent =
                    SendChannelChange(source, ACTION_SUBSCRIBE) == 0;
            }
            return;
        case CChannelLevelSetting::STATE_CLOSE:
        case CChannelLevelSetting::STATE_RECONFIGURE: {
            aSetting.realLevel = -1;
            bool subscribed = (source.GetReserved() & FLAG_SUBSCRIBED) != 0;
            // Without a subscription only a newly closed channel goes on, and the WAITING step set
            // below stops it from repeating the unsubscribe. A channel to be reconfigured waits
            // here until it is subscribed.
            if (!subscribed && !(aSetting.state == CChannelLevelSetting::STATE_CLOSE &&
                                 aSetting.step == CChannelLevelSetting::STEP_ACT))
                return;
            if (m_bSVCSupport) ClearSvcSubscribe(source.GetOwnerId().GetBuffer(), aSource);
            if (SendChannelChange(source, ACTION_UNSUBSCRIBE) != 0)
                VIDEO_SVC_ERROR("CVideoManager::OnTimer send unsubscribe src channel failed.");
            if (aSetting.state == CChannelLevelSetting::STATE_RECONFIGURE) {
                VIDEO_SVC_LOG("CVideoManager::OnTimer config modify channel=" << aSource << " bOpend=" << subscribed);
                // The new request is left to the next tick, which finds STATE_OPEN with STEP_ACT.
                aSetting.state = CChannelLevelSetting::STATE_OPEN;
                aSetting.step = CChannelLevelSetting::STEP_ACT;
            } else {
                aSetting.step = CChannelLevelSetting::STEP_WAITING;
            }
            return;
        }
        default:
            return;
    }
}

void CVideoManager::RequestLevelOrSource(COrvoChannel& aSource, CChannelLevelSetting& aSetting, uint64_t aNow) {
    unsigned owner = aSource.GetOwnerId().GetBuffer();
    unsigned id = aSource.GetChannelId().GetBuffer();
    ClearSvcSubscribe(owner, id);
    int level = VideoSvcLevel::GetSvcLevel(aSource.GetReserved());
    // Lower numbers are better levels, so a level is worth asking for only if the source exceeds
    // it. A source at level 3 with 13 wanted gives 3 < 13 and a level request; a source at 9 with
    // 7 wanted is taken as it is.
    if (!(m_bSVCSupport && m_bSVCEnable && aSetting.enabled && level < aSetting.wantedLevel && !aSetting.gaveUp))
        return RequestSource(aSource, aSetting, aNow);
    if (SendChannelChange(aSource, ACTION_UNSUBSCRIBE) != 0)
        VIDEO_SVC_ERROR("CVideoManager::OnTimer unsubscribe src channel befor sub failed !!!");
    VIDEO_SVC_LOG("CVideoManager::OnTimer srcChannel=" << id << " request svc channel, level=" << aSetting.wantedLevel
                  << " dwTickCount=" << aNow);
    aSetting.gaveUp = false;
    // Records what was really asked for, as EnableSvc may change wantedLevel before the answer
    // comes.
    aSetting.realLevel = aSetting.wantedLevel;
    aSetting.sourcePacketTime = 0;
    aSetting.levelPacketTime = 0;
    aSetting.requestTime = aNow;
    // The result is not needed: if the request was refused or failed, no level packets come and
    // the wait ends in a fallback to the source.
    OnSvcSubscribe(owner, m_myRosterInfo.GetNodeId().GetBuffer(), id, 0, aSetting.wantedLevel, false);
    aSetting.levelChannelId = COrvoSID();
    aSetting.step = CChannelLevelSetting::STEP_WAITING;
}

void CVideoManager::RequestSource(COrvoChannel& aSource, CChannelLevelSetting& aSetting, uint64_t aNow) {
    unsigned id = aSource.GetChannelId().GetBuffer();
    VIDEO_SVC_LOG("CVideoManager::OnTimer srcChannel=" << id << " request src channel, dwTickCount=" << aNow);
    aSetting.gaveUp = false;
    // Zero marks the source itself as the thing requested, which exempts the channel from the
    // silence timeout in OnLevelTimer.
    aSetting.realLevel = 0;
    aSetting.sourcePacketTime = 0;
    aSetting.levelPacketTime = 0;
    aSetting.requestTime = aNow;
    // Remembered so that OnLevelTimer can repeat a subscribe that failed to go out.
    aSetting.sourceRequestSent = SendChannelChange(aSource, ACTION_SUBSCRIBE) == 0;
    if (!aSetting.sourceRequestSent) VIDEO_SVC_ERROR("CVideoManager::OnTimer subscribe src channel failed.");
    aSetting.levelChannelId = COrvoSID();
    aSetting.step = CChannelLevelSetting::STEP_WAITING;
}

// What the tests read

bool CVideoManager::GetLevelSetting(unsigned aChannelId, CChannelLevelSetting& aOut) {
    CRecursiveGuard guard(m_lock);
    auto found = m_mapC2LS.find(aChannelId);
    if (found == m_mapC2LS.end()) return false;
    aOut = found->second;
    return true;
}

bool CVideoManager::GetLevelChannel(unsigned aChannelId, CLevelChannelInfo& aOut) {
    CRecursiveGuard guard(m_lock);
    auto found = m_mapLevelChannels.find(aChannelId);
    if (found == m_mapLevelChannels.end()) return false;
    aOut = found->second;
    return true;
}
