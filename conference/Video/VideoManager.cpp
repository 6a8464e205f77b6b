/*
 * Connects this user's camera and the remote videos to a conference session. Outgoing frames enter
 * SendMyVideoData, pass through the capture channel and the encoder thread's queue, and come back
 * on that thread in SendVideoRtpPacket, which sends them. Incoming data enters OnReceiveData and
 * goes to a decoder thread or a control handler. Attach starts the threads and enrolls, a good
 * OnEnrollConfirm requests the local channel, and Detach tears it all down. The component lock
 * guards the channel maps and is taken before the capture lock (encoder and own size) or the
 * session lock (session and local channel id).
 */
#include "VideoManager.h"

#include <string.h>

#include "CaptureChannel.h"
#include "IVideoSink.h"
#include "OrvoAVCMediaDataPdu.h"
#include "OrvoAVCVideoPdu.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtThreadManager.h"
#include "RtTimeValue.h"
#include "SessRosterInfo.h"
#include "VideoEncoderThread.h"
#include "VideoSvcLevel.h"

namespace {

typedef CRtMutexGuardT<CRtMutexThreadRecursive> CRecursiveGuard;
typedef CRtMutexGuardT<CRtMutexThread> CGuard;

const unsigned kDestroyGraceMs = 100;
// The fixed part of an RTP header; its last four bytes, 8 to 11, are the SSRC.
const unsigned kRtpHeaderLength = 12;
const unsigned kRtpSsrcOffset = 8;
// The one-character data text of this user's camera channel.
const char kOwnChannelText[] = "\x01";
const char kDefaultAllChannel[] = "def_channel_all";

// Message types dropped without a word.
const unsigned char kQuietTypes[] = {17, 24, 27, 28, 33};
const unsigned char kVideoFilterParamType = 26;

struct CSize {
    int width;
    int height;
};

// The picture sizes by size index; 0 is no size.
const CSize kSizes[] = {{0, 0},       {176, 144},  {320, 240},   {352, 288},   {640, 480},
                        {704, 576},   {720, 576},  {1024, 768},  {1280, 720},  {1280, 800},
                        {1280, 1024}, {1600, 1200}, {1920, 1080}};
// Thirteen entries, so usable size indexes run from 1 to 12.
const unsigned kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

// Pixel counts of the size classes.
const int64_t kClassPixels[] = {25344, 76800, 101376, 307200, 405504, 414720,
                                786432, 921600, 1024000, 1310720, 1920000, 2073600};
// Twelve entries, the pixel counts of kSizes 1 to 12 in the same order. For a size in the table
// the class is therefore its index less one, and both tables must be changed together.
const unsigned kClassCount = sizeof(kClassPixels) / sizeof(kClassPixels[0]);

// 0 when the size is not in the table.
unsigned SizeIndexOf(int aWidth, int aHeight) {
    // Starts behind the "no size" entry. The match must be exact: 1920x1080 gives 12, but
    // 1920x1088 gives 0.
    for (unsigned i = 1; i < kSizeCount; ++i)
        if (kSizes[i].width == aWidth && kSizes[i].height == aHeight) return i;
    return 0;
}

// The class nearest the pixel count, the first one on a tie.
unsigned SizeClassOf(int aWidth, int aHeight) {
    // Widened before the multiplication, so a large size cannot overflow an int. For 960x540 the
    // count is 518400, which is 103680 away from 414720 and 268032 away from 786432, so class 5 is
    // chosen.
    int64_t pixels = static_cast<int64_t>(aWidth) * aHeight;
    unsigned best = 0;
    for (unsigned i = 1; i < kClassCount; ++i) {
        int64_t gap = pixels > kClassPixels[i] ? pixels - kClassPixels[i] : kClassPixels[i] - pixels;
        int64_t bestGap = pixels > kClassPixels[best] ? pixels - kClassPixels[best] : kClassPixels[best] - pixels;
        if (gap < bestGap) best = i;
    }
    return best;
}

bool IsQuietType(unsigned char aType) {
    for (unsigned char quiet : kQuietTypes)
        if (quiet == aType) return true;
    return false;
}

// Writes network byte order whatever the host uses: 0x01020304 becomes the bytes 1, 2, 3, 4. The
// caller provides four writable bytes.
void WriteBigEndian(unsigned char* aAt, uint32_t aWord) {
    aAt[0] = static_cast<unsigned char>(aWord >> 24);
    aAt[1] = static_cast<unsigned char>(aWord >> 16);
    aAt[2] = static_cast<unsigned char>(aWord >> 8);
    aAt[3] = static_cast<unsigned char>(aWord);
}

}  // namespace

CVideoManager::CVideoManager()
    : m_pSink(nullptr),
      m_Session(nullptr),
      m_pEncoderThread(nullptr),
      m_pCaptureChannel(nullptr),
      m_enrollState(STATE_NONE),
      m_pConfData(nullptr),
      m_bEncodedInput(false),
      m_tickKeyWindow(0),
      m_tickLastForcedKey(0),
      m_bMyVideoReset(false),
      m_bMyVideoClosed(false),
      m_bSVCSupport(false),
      m_bSVCDisabled(false),
      m_bSVCEnable(true),
      m_iDefaultLevel(13),
      m_sendTo323Channel(0),
      m_bH323Flag(false),
      m_h323RateFactor(1),
      m_bSupportMixVideo(false),
      m_bMyVideoWatched(false),
      m_bBeginRecord(false) {
    RT_INFO_TRACE_THIS("CVideoManager::CVideoManager");
}

CVideoManager::~CVideoManager() {
    RT_INFO_TRACE_THIS("CVideoManager::~CVideoManager");
    // No timer may reach a freed component.
    m_timer.Cancel();
    CRecursiveGuard guard(m_lock);
    // Dropped before Destroy, so nothing during the teardown can reach the sink through this
    // object.
    m_pSink = nullptr;
    {
        // The send thread uses the session under this lock, so the pointer may change only while
        // it is held. Unlike Detach, this path makes no call on the session.
        CRecursiveGuard session(m_sessionLock);
        m_Session = nullptr;
    }
    m_bMyVideoWatched = false;
    Destroy();
}

// Attaching and enrolment

int CVideoManager::Attach(ISessionClient* aSession) {
    CRecursiveGuard guard(m_lock);
    RT_INFO_TRACE_THIS("CVideoManager::Attach , m_Session = " << (void*)m_Session << " , pSession = "
                                                              << (void*)aSession);
    {
        CRecursiveGuard session(m_sessionLock);
        m_Session = aSession;
    }
    // A null session still replaces the stored one, but no timer or thread is started for it.
    if (!aSession) return RESULT_NO_SESSION;
    OnScheduleTimer();
    // The session must know its receiver before it is asked to enroll, since the answer comes back
    // through OnEnrollConfirm.
    aSession->OpenWith(this);
    Init();
    aSession->Enroll(0, nullptr, CSessRosterInfo(m_myRosterInfo.GetNodeId(), 0, CRtString()), ENROLL_FLAG);
    m_enrollState = STATE_ENROLLING;
    return 0;
}

int CVideoManager::Detach(int aReason) {
    CRecursiveGuard guard(m_lock);
    RT_INFO_TRACE_THIS("CVideoManager::Detach , reason = " << aReason);
    {
        // A packet in flight on the send thread is sent before the session goes.
        CRecursiveGuard session(m_sessionLock);
        // A second Detach, for instance one from OnDetach after our own, finds no session here and
        // goes straight on to Destroy.
        if (m_Session) {
            m_Session->Detach(aReason);
            m_Session->OpenWith(nullptr);
            m_Session = nullptr;
        }
    }
    // Must run without the session lock. Destroy stops the encoder thread, which needs that
    // thread's queue lock, and the send thread holds that one while it waits for the session lock
    // in SendVideoRtpPacket.
    Destroy();
    return 0;
}

void CVideoManager::OnScheduleTimer() {
    if (m_timer.IsScheduled()) return;
    // The time value takes seconds and microseconds, hence the factor 1000.
    int rt = m_timer.Schedule(this, CRtTimeValue(0, TIMER_INTERVAL_MS * 1000), 0);
    RT_INFO_TRACE_THIS("CVideoManager::OnScheduleTimer rt=" << rt);
}

void CVideoManager::Init() {
    {
        CGuard encoder(m_encoderLock);
        // Parts that exist are kept, so attaching again without a Detach does not start a second
        // send thread.
        if (!m_pEncoderThread) {
            m_pEncoderThread = new CVideoEncoderThread(0, this);
            m_pEncoderThread->NewThread();
        }
    }
    CGuard capture(m_captureLock);
    // The capture channel hands its packets to the encoder thread, so it is built second and only
    // when that thread exists. Destroy takes the two down in the reverse order.
    if (m_pEncoderThread && !m_pCaptureChannel) {
        m_pCaptureChannel = new CaptureChannel(m_pEncoderThread);
        m_pCaptureChannel->Init();
    }
}

void CVideoManager::OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const&, COrvoSID const&) {
    CRecursiveGuard guard(m_lock);
    RT_INFO_TRACE_THIS("CVideoManager::OnEnrollConfirm , reason = " << aResult);
    if (aResult != 0) {
        m_enrollState = STATE_NONE;
        // A refused enrolment is undone completely: Detach drops the session and Destroy ends the
        // threads that Init started. The sink is not called on this path.
        Detach(aResult);
        return;
    }
    // Stored before the channel is requested, because CreateLocalVideoChannel names this node as
    // the owner and IsLocalId compares against it.
    m_myRosterInfo.SetNodeId(aUserID);
    m_enrollState = STATE_ENROLLED;
    CreateLocalVideoChannel();
    if (m_pSink) m_pSink->OnEnrollCompleted();
}

void CVideoManager::OnDetach(int aReason) {
    CRecursiveGuard guard(m_lock);
    m_timer.Cancel();
    RT_INFO_TRACE_THIS("CVideoManager::OnDetach , reason = " << aReason);
    m_enrollState = STATE_NONE;
    // The session's own reason is only logged; the cleanup always passes 0.
    Detach(0);
}

void CVideoManager::Destroy() {
    RT_INFO_TRACE_THIS("CVideoManager::Destroy");
    DeleteChannels();
    m_bMyVideoClosed = true;
    // A frame already past the closed check finishes first.
    CRtThreadManager::SleepMs(kDestroyGraceMs);
    {
        CGuard capture(m_captureLock);
        if (m_pCaptureChannel) {
            // Unhooked before the encoder is released, so that nothing is handed to the encoder
            // thread, which goes next.
            m_pCaptureChannel->SetSink(nullptr);
            m_pCaptureChannel->ReleaseEncoder();
            delete m_pCaptureChannel;
            m_pCaptureChannel = nullptr;
        }
    }
    {
        CGuard encoder(m_encoderLock);
        if (m_pEncoderThread) {
            m_pEncoderThread->Stop();
            // The destructor of the thread class is protected, so the object is given up through
            // this call instead of a delete.
            m_pEncoderThread->Destory(0);
            m_pEncoderThread = nullptr;
        }
    }
    m_threadManager.KillAllThread();
    m_pResForSyncVideo.reset();
    m_pResForLiveVideo.reset();
    m_pResForSendTo323.reset();
    {
        CGuard capture(m_captureLock);
        // IsSentTo323_l reads this under the capture lock, so it is written under the same lock.
        m_sendTo323Channel = 0;
    }
    RT_INFO_TRACE_THIS("CVideoManager::Destroy end");
}

void CVideoManager::DeleteChannels() {
    // This map owns the channel objects. The other containers are emptied with it, so none keeps
    // an entry for a channel that is gone.
    for (auto& entry : m_mapChannels) delete entry.second;
    m_mapChannels.clear();
    m_listSubscribers.clear();
    m_mapC2LS.clear();
    m_mapLevelChannels.clear();
}

// A change of this user's mixed-video privilege switches the shown mix between minor and main.
int CVideoManager::SetUserInfo(COrvoRosterInfo const& aInfo) {
    CRecursiveGuard guard(m_lock);
    bool privileged = IsMixPrivileged(aInfo);
    // Compares the new privilege with the stored one, so m_myRosterInfo may be overwritten only at
    // the end. Both kinds of mix must exist, or the user could lose one without getting the other.
    if (m_bSupportMixVideo && privileged != IsMixPrivileged(m_myRosterInfo) && IsHaveMinorMixChannel() &&
        IsHaveMainMixChannel()) {
        unsigned user = aInfo.GetNodeId().GetBuffer();
        WithdrawMixChannels(user);
        // Kind 1 is shown to a privileged user and kind 2 to the others, after the previous
        // announcements are withdrawn.
        if (COrvoChannel* shown = FirstMixChannelOfKind(privileged ? 1 : 2)) AnnounceMixChannel(user, *shown);
    }
    m_myRosterInfo = aInfo;
    return 0;
}

int CVideoManager::BeginRecord(bool aBegin) {
    CRecursiveGuard guard(m_lock);
    m_bBeginRecord = aBegin;
    return 0;
}

int CVideoManager::SetSvcSupportFlag(bool aSvc) {
    CRecursiveGuard guard(m_lock);
    if (m_bSVCDisabled) return 0;
    // SVC and mixed video exclude each other, and mixed video wins: asking for SVC while mixing
    // leaves the flag false.
    m_bSVCSupport = aSvc && !m_bSupportMixVideo;
    return 0;
}

int CVideoManager::SetMixVideoFlag(bool aMix) {
    CRecursiveGuard guard(m_lock);
    m_bSupportMixVideo = aMix;
    // Turning mixing off again does not bring SVC back; that takes a new SetSvcSupportFlag call.
    if (aMix) m_bSVCSupport = false;
    return 0;
}

int CVideoManager::SetSink(IVideoSink* aSink) {
    CRecursiveGuard guard(m_lock);
    m_pSink = aSink;
    // Without a sink nobody receives the frames, so the open videos are closed.
    if (!aSink) CloseAllVideo();
    return 0;
}

int CVideoManager::SetConfData(IConfData* aConfData) {
    CRecursiveGuard guard(m_lock);
    m_pConfData = aConfData;
    return 0;
}

// Session events whose handling comes with the channel, resource and level rules.


void CVideoManager::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) {
    CRecursiveGuard guard(m_lock);
    if (!aChannels) return;
    for (unsigned i = 0; i < aCount; ++i) {
        CUpdateChannel const& change = aChannels[i];
        COrvoChannel const& channel = change.GetChannel();
        // Stays 0 for an unsupported type, which then gets its own log line and no second one
        // about a failure.
        int result = 0;
        char const* what = "";
        switch (change.GetUpdateType()) {
            case UPDATE_TYPE_ADD:
                if (channel.GetName() == kDefaultAllChannel) {
                    // Kept because NotifySize sends its control data on this channel. The channel
                    // is still added like any other below.
                    m_defChannelAll = channel;
                    RT_INFO_TRACE_THIS("32 AVComponent: CVideoManager::OnChannelUpdate add default all channel to "
                                       "send command: "
                                       << channel.GetChannelId().GetBuffer());
                }
                result = AddVideoChannel(channel);
                what = "add channel: ";
                break;
            case UPDATE_TYPE_DELETE:
                result = RemoveVideoChannel(channel);
                what = "remove channel: ";
                break;
            case UPDATE_TYPE_MODIFY:
                result = ModifyVideoChannel(channel);
                what = "modify channel: ";
                break;
            case ACTION_SUBSCRIBE:
                result = OnSubVideoChannel(change);
                what = "sub channel: ";
                break;
            case ACTION_UNSUBSCRIBE:
                result = OnUnSubVideoChannel(change);
                what = "unsub channel: ";
                break;
            default:
                RT_INFO_TRACE_THIS("32 AVComponent: CVideoManager::OnChannelUpdate, CUpdateType is not support. "
                                   << change.GetUpdateType());
                break;
        }
        // A failed change is logged and the loop goes on, so one bad entry does not hold up the
        // rest of the batch.
        if (result != 0)
            RT_INFO_TRACE_THIS("32 AVComponent: CVideoManager::OnChannelUpdate, "
                               << what << channel.GetChannelId().GetBuffer() << " failed.");
    }
}


void CVideoManager::OnUpdateVideo(unsigned aParam) {
    CRecursiveGuard guard(m_lock);
    RT_INFO_TRACE_THIS("CVideoManager::OnUpdateVideo, param = " << aParam << " m_pResForSendTo323 = "
                                                                << (void*)m_pResForSendTo323.get());
    // Only the H.323 sending of this user's channel asks for key frames here.
    if (!m_pResForSendTo323) return;
    // The resource's value is the id of the channel being sent to H.323.
    bool local = IsLocalChannel(COrvoSID(m_pResForSendTo323->GetValue()));
    RT_INFO_TRACE_THIS("CVideoManager::OnUpdateVideo, bLocalChannel = " << local);
    if (!local) return;
    if (m_pSink) m_pSink->OnForceKeyFrame(aParam);
    CGuard capture(m_captureLock);
    // Opens the key window that ForceKeyFrame_l applies to raw frames. Input that arrives already
    // encoded is not affected by it.
    m_tickKeyWindow = GetTickCountEx();
}

// Identifiers

bool CVideoManager::IsLocalId(unsigned aWord) const {
    // Only the node parts are compared, so different ids of this node count as local.
    return COrvoSID(aWord).GetNodeId() == m_myRosterInfo.GetNodeId().GetNodeId();
}

bool CVideoManager::IsLocalChannel(COrvoSID const& aChannelId) const {
    // Reads the map without a lock of its own, so the caller must hold the component lock. An id
    // that is not in the map is not local.
    auto found = m_mapChannels.find(aChannelId.GetBuffer());
    return found != m_mapChannels.end() && IsLocalId(found->second->GetOwnerId().GetBuffer());
}

void CVideoManager::SetLocalChannelId(COrvoSID const& aChannelId) {
    // The send thread reads this id in SendVideoRtpPacket while holding only the session lock.
    CRecursiveGuard session(m_sessionLock);
    m_localChannelId = aChannelId;
}

// This user's video

CVideoManager::COwnVideo CVideoManager::OwnVideo() {
    // Returns a copy taken under the lock, so width, height and rate belong together and the
    // caller can use them unlocked.
    CGuard capture(m_captureLock);
    return m_own;
}

int CVideoManager::InitializeMyVideo(int aWidth, int aHeight, int aFps) {
    CRecursiveGuard guard(m_lock);
    RT_INFO_TRACE_THIS("CVideoManager::InitializeMyVideo , width = " << aWidth << " , height = " << aHeight
                                                                     << " , fps = " << aFps);
    {
        CGuard capture(m_captureLock);
        m_own.width = aWidth;
        m_own.height = aHeight;
        m_own.fps = aFps;
        // Makes the next frame rebuild the encoder even when the size is unchanged, as when only
        // the frame rate differs.
        m_bMyVideoReset = true;
    }
    m_bMyVideoClosed = false;
    // Called with the capture lock released, because NotifySize takes that lock again through
    // OwnVideo.
    OnOwnSizeChanged(aWidth, aHeight);
    return 0;
}

int CVideoManager::CloseMyVideo() {
    CRecursiveGuard guard(m_lock);
    RT_INFO_TRACE_THIS("CVideoManager::CloseMyVideo");
    // Set before waiting for the capture lock, so new frames are turned away while the encoder is
    // released.
    m_bMyVideoClosed = true;
    CGuard capture(m_captureLock);
    if (m_pCaptureChannel) m_pCaptureChannel->ReleaseEncoder();
    return 0;
}

int CVideoManager::OpenMyVideo() {
    CRecursiveGuard guard(m_lock);
    RT_INFO_TRACE_THIS("CVideoManager::OpenMyVideo");
    if (m_pSink) m_pSink->OnForceKeyFrame(0);
    CGuard capture(m_captureLock);
    m_bMyVideoClosed = false;
    // CloseMyVideo released the encoder, so the first frame after opening has to set it up again.
    // The key window started next gives viewers a picture to begin with.
    m_bMyVideoReset = true;
    m_tickKeyWindow = GetTickCountEx();
    return 0;
}

int CVideoManager::EXchange(int aWidth, int aHeight) {
    CRecursiveGuard guard(m_lock);
    COwnVideo own = OwnVideo();
    RT_INFO_TRACE_THIS("CVideoManager::EXchange, width: " << aWidth << ", height: " << aHeight
                                                          << ", m_width: " << own.width << ", m_height: " << own.height);
    if (aWidth == own.width && aHeight == own.height) return 0;
    {
        CGuard capture(m_captureLock);
        m_own.width = aWidth;
        m_own.height = aHeight;
    }
    OnOwnSizeChanged(aWidth, aHeight);
    CGuard capture(m_captureLock);
    // The encoder is rebuilt here at once. The new size is already stored, so a following frame of
    // that size and the same kind of input needs no further setup unless a reset is pending.
    if (m_pCaptureChannel) {
        m_pCaptureChannel->ReleaseEncoder();
        // A channel sent to H.323 keeps its special settings through the change of size.
        if (IsSentTo323_l()) {
            InitializeEncoder_l(aWidth, aHeight, false);
        } else {
            m_pCaptureChannel->InitializeEncoder(aWidth, aHeight, m_own.fps, 0, 0);
        }
    }
    return 0;
}

void CVideoManager::OnOwnSizeChanged(int aWidth, int aHeight) {
    CRecursiveGuard guard(m_lock);
    auto own = m_mapChannels.find(m_localChannelId.GetBuffer());
    // Before the local channel exists there is nothing to update or announce;
    // CreateLocalVideoChannel works out the level from the stored size itself.
    if (own == m_mapChannels.end()) return;
    unsigned flags = own->second->GetReserved();
    VideoSvcLevel::SetSvcLevel(flags, VideoSvcLevel::GetVideoSvcLevel(aWidth, aHeight, 0));
    own->second->SetReserved(flags);
    NotifySize();
}

bool CVideoManager::IsRawFrameComplete(const unsigned char* aData, int aLength, int aWidth, int aHeight) const {
    // A raw 4:2:0 picture takes one and a half bytes a pixel, so 640x480 needs 460800 bytes and
    // 460799 are refused. The 64-bit product keeps large sizes from overflowing, and extra bytes
    // are accepted.
    bool complete = aData && aWidth > 0 && aHeight > 0 &&
                    static_cast<int64_t>(aLength) >= static_cast<int64_t>(aWidth) * aHeight * 3 / 2;
    if (!complete)
        RT_WARNING_TRACE_THIS("CVideoManager::SendMyVideoData, frame dropped, length=" << aLength << " width="
                                                                                      << aWidth << " height=" << aHeight);
    return complete;
}

int CVideoManager::SendMyVideoData(const unsigned char* aData, int aLength, bool aKeyFrame, int aWidth, int aHeight,
                                   bool aEncoded) {
    // Tested without a lock; Destroy sets the flag and then waits a while for frames that have
    // already passed this point. A dropped frame returns 0, just as a sent one does.
    if (m_bMyVideoClosed) return 0;
    // Encoded input is exempt, since its length says nothing about the picture size.
    if (!aEncoded && !IsRawFrameComplete(aData, aLength, aWidth, aHeight)) return 0;
    bool setUp = false;
    {
        // No component lock while encoding: the encoder runs on this thread.
        CGuard capture(m_captureLock);
        if (!m_pCaptureChannel) return 0;
        setUp = SetUpEncoder_l(aWidth, aHeight, aEncoded);
        if (aEncoded) {
            m_pCaptureChannel->OnH264StreamPacketAndSend(aData, aLength, aKeyFrame, aWidth, aHeight);
        } else {
            // Only here can a frame still be turned into a key frame, because the encoder has yet
            // to run.
            m_pCaptureChannel->OnH264EncodeFrame(ForceKeyFrame_l(aKeyFrame), aData, aWidth, aHeight);
        }
    }
    // Left until the capture lock is free, because OnOwnSizeChanged takes the component lock,
    // which comes first in the lock order.
    if (setUp) OnOwnSizeChanged(aWidth, aHeight);
    return 0;
}

bool CVideoManager::SetUpEncoder_l(int aWidth, int aHeight, bool aEncoded) {
    // The running encoder is kept only if no reset is pending and both the size and the kind of
    // input match. The caller holds the capture lock and has checked the capture channel.
    if (!m_bMyVideoReset && aWidth == m_own.width && aHeight == m_own.height && aEncoded == m_bEncodedInput)
        return false;
    InitializeEncoder_l(aWidth, aHeight, aEncoded);
    m_bMyVideoReset = false;
    m_own.width = aWidth;
    m_own.height = aHeight;
    m_bEncodedInput = aEncoded;
    return true;
}

bool CVideoManager::GetEncoderParam(OrvoVideoCodecParam& aOut) {
    CGuard capture(m_captureLock);
    // Without a capture channel aOut is left untouched.
    if (!m_pCaptureChannel) return false;
    aOut = m_pCaptureChannel->GetParam();
    return true;
}

bool CVideoManager::IsSentTo323_l() {
    // A stored 0 means no H.323 sending; it is tested first so that a local id of 0 cannot match
    // it.
    return m_sendTo323Channel != 0 && m_sendTo323Channel == LocalChannelId().GetBuffer();
}

void CVideoManager::InitializeEncoder_l(int aWidth, int aHeight, bool aEncoded) {
    if (!IsSentTo323_l()) {
        m_pCaptureChannel->InitializeEncoder(aWidth, aHeight, m_own.fps, aEncoded);
        return;
    }
    // H.323 endpoints want regular key frames, one reference frame and slices.
    tagVIDEO_PARAMETER_SETTING setting;
    setting.width = aWidth;
    setting.height = aHeight;
    setting.fps = m_own.fps;
    // At 15 frames a second this is 60, four seconds' worth of frames.
    setting.keyFrameInterval = 4 * m_own.fps;
    setting.referenceFrames = 1;
    setting.qpSwitch = 0;
    setting.qp = 25;
    // A factor of 1 gives 131072 and 2 gives 262144. A factor of 0 gives 65536 instead of a bit
    // rate of zero.
    setting.bitRate = m_h323RateFactor ? m_h323RateFactor * 131072 : 65536;
    setting.iFramePeriod = 4 * m_own.fps;
    setting.idrInterval = 4 * m_own.fps;
    setting.vbr = 0;
    setting.sliceMode = 1;
    m_pCaptureChannel->InitializeEncoder(setting);
}

// Within the window after a video opens (or a viewer arrives) a key frame at least every second.
bool CVideoManager::ForceKeyFrame_l(bool aKeyFrame) {
    uint64_t now = GetTickCountEx();
    // Outside the window, or too soon after the last forced key frame, the caller's own wish
    // stands. A key frame the caller asked for in that case is not recorded, so a forced one can
    // follow it closely.
    if (now - m_tickKeyWindow > KEY_WINDOW_MS || now - m_tickLastForcedKey <= KEY_SPACING_MS) return aKeyFrame;
    m_tickLastForcedKey = now;
    return true;
}

int CVideoManager::CreateLocalChannel(int) {
    CRecursiveGuard guard(m_lock);
    CreateLocalVideoChannel();
    return 0;
}

int CVideoManager::CreateLocalVideoChannel() {
    RT_INFO_TRACE_THIS("CVideoManager::CreateLocalVideoChannel");
    m_strCamFriendName = kOwnChannelText;
    COwnVideo own = OwnVideo();
    unsigned flags = 0;
    VideoSvcLevel::SetSvcLevel(flags, VideoSvcLevel::GetVideoSvcLevel(own.width, own.height, 0));
    // The request carries an empty channel id, and nothing is added to m_mapChannels here. The
    // channel's reserved word carries the level for the current size.
    CUpdateChannel change(COrvoChannel(COrvoSID(), m_myRosterInfo.GetNodeId(), CHANNEL_TYPE_CAMERA,
                                       m_strCamFriendName, flags),
                          COrvoSID(), UPDATE_TYPE_ADD);
    RT_INFO_TRACE_THIS("CVideoManager::CreateLocalVideoChannel. m_dwReserved=" << flags);
    if (!m_Session || m_Session->UpdateChannel(1, &change) != 0) {
        RT_ERROR_TRACE_THIS("CVideoManager::CreateLocalVideoChannel, add a channnel failed.");
        return RESULT_FAILED;
    }
    return 0;
}

int CVideoManager::RemoveLocalChannel(unsigned long aChannelId) {
    CRecursiveGuard guard(m_lock);
    COrvoSID id(static_cast<unsigned>(aChannelId));
    // Besides refusing other users' channels, this proves that the id is in the map, so the index
    // below finds an entry and does not insert a null one.
    if (!IsLocalChannel(id)) return 0;
    // Only asks the session for the removal; the local entry stays in the map.
    CUpdateChannel change(*m_mapChannels[id.GetBuffer()], COrvoSID(), UPDATE_TYPE_DELETE);
    if (!m_Session || m_Session->UpdateChannel(1, &change) != 0)
        RT_ERROR_TRACE_THIS("CVideoManager::RemoveLocalChannel failed.");
    return 0;
}

int CVideoManager::NotifySize() {
    CRecursiveGuard guard(m_lock);
    COwnVideo own = OwnVideo();
    unsigned sizeIndex = SizeIndexOf(own.width, own.height);
    // A size outside the table has no index to send, so it is not announced at all.
    if (!sizeIndex) return RESULT_FAILED;
    unsigned sizeClass = SizeClassOf(own.width, own.height);
    RT_WARNING_TRACE_THIS("CVideoManager::NotifySize, value:" << kClassPixels[sizeClass]);
    // The class is sent counting from 1. For 1280x720 the index is 8 and the class is 7, so both
    // fields carry 8.
    COrvoAVCPduVideoParamInit pdu(m_myRosterInfo.GetNodeId(), m_localChannelId, static_cast<unsigned char>(sizeIndex),
                                  0, static_cast<unsigned char>(own.fps & 0xFF), 0, 0, 0, 0, 0,
                                  static_cast<char>(sizeClass + 1), 0, 0xFFFF);
    CRtMessageBlock block(static_cast<unsigned>(pdu.GetLength()));
    if (RT_FAILED(pdu.Encode(block))) {
        RT_WARNING_TRACE_THIS("CVideoManager::NotifySize, Encode failed.");
        return RESULT_FAILED;
    }
    // The encoded PDU can be a chain of blocks, while SendData wants one run of bytes.
    CRtString bytes = block.FlattenChained();
    if (!m_Session ||
        m_Session->SendData(m_defChannelAll.GetChannelId(), DATA_PRIORITY_NORMAL, DATA_FLAG_AV_CONTROL,
                            static_cast<unsigned>(bytes.size()),
                            reinterpret_cast<unsigned char*>(&bytes[0])) != 0) {
        RT_ERROR_TRACE_THIS("CVideoManager::NotifySize, send pdu failed.");
        return RESULT_FAILED;
    }
    return 0;
}

// Send path

unsigned CVideoManager::DataFlagOfPriority(SCALABILITY_PRIORITY aPriority) {
    // The flags do not rise with the priority, so they are listed one by one. A priority not named
    // here gets 8.
    switch (aPriority) {
        case SCALABILITY_PRIORITY_DISCARDABLE: return 9;
        case SCALABILITY_PRIORITY_LOW: return 6;
        case SCALABILITY_PRIORITY_MEDIUM: return 10;
        case SCALABILITY_PRIORITY_HIGH: return 7;
        default: return 8;
    }
}

void CVideoManager::SendVideoRtpPacket(const void* aPacket, int aLength, SCALABILITY_PRIORITY aPriority) {
    // The SSRC is written into bytes 8 to 11, so anything shorter than the fixed header is
    // refused.
    if (!aPacket || aLength < static_cast<int>(kRtpHeaderLength)) return;
    // Held until both sends are done, so Detach cannot take the session away between them.
    CRecursiveGuard session(m_sessionLock);
    // The caller's packet is const, so the SSRC is changed in a copy.
    CRtString packet(static_cast<char const*>(aPacket), static_cast<size_t>(aLength));
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&packet[0]);
    // The channel id goes in as the SSRC, so that a receiver can tell which channel the packet
    // came from. It must be in place before the payload below is encoded.
    WriteBigEndian(bytes + kRtpSsrcOffset, m_localChannelId.GetBuffer());
    unsigned flag = DataFlagOfPriority(aPriority);
    // The block refers to the bytes of packet, which must therefore stay alive and unchanged until
    // Encode is done.
    CRtMessageBlock payload(static_cast<unsigned>(aLength), packet.data(), CRtMessageBlock::WRAPS_CALLER_DATA,
                            static_cast<unsigned>(aLength));
    COrvoAVCPduVideoData pdu(payload);
    CRtMessageBlock head(static_cast<unsigned>(pdu.GetLength()));
    int encoded = pdu.Encode(head);
    // Flattened before the chain is freed. The result is tested only afterwards, so a failed
    // encode frees its blocks too.
    CRtString message = RT_SUCCEEDED(encoded) ? head.FlattenChained() : CRtString();
    head.DestroyChained();
    if (RT_FAILED(encoded)) {
        RT_WARNING_TRACE_THIS("CVideoManager::SendPacket Block Encode failed.");
        return;
    }
    if (!m_Session) return;
    // The packet goes out in two forms: bare through SendRtpData, and wrapped in a video PDU
    // through SendData.
    m_Session->SendRtpData(m_localChannelId, DATA_PRIORITY_NORMAL, flag, static_cast<unsigned>(aLength), bytes);
    if (m_Session->SendData(m_localChannelId, DATA_PRIORITY_NORMAL, flag, static_cast<unsigned>(message.size()),
                            reinterpret_cast<unsigned char*>(&message[0])) != 0)
        RT_ERROR_TRACE_THIS("CVideoManager::SendComponentData, send data failed.");
}

// Receive path

void CVideoManager::OnReceiveData(COrvoSID const&, COrvoSID const&, DATA_Priority, unsigned aDataFlag,
                                  unsigned aLength, unsigned char* aData, unsigned aContinuity) {
    if (!aData || !aLength) return;
    CRtMessageBlock block(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA, aLength);
    COrvoAVCPduBase* decoded = nullptr;
    int result = COrvoAVCPduBase::DecodePDU(block, decoded);
    // Takes ownership before the result is tested, so a PDU left by a failed decode is freed as
    // well.
    std::unique_ptr<COrvoAVCPduBase> pdu(decoded);
    if (RT_FAILED(result)) {
        RT_ERROR_TRACE_THIS("CVideoManager::OnReceiveData, COrvoAVCPduBase::DecodePDU() fail. Len:"
                            << aLength << ". Flag:" << aDataFlag);
        return;
    }
    // Without a PDU the first byte serves as the type, so quiet types are still recognised and
    // others are named in the log.
    unsigned char type = pdu ? pdu->GetType() : aData[0];
    if (IsQuietType(type) || type == kVideoFilterParamType) return;
    // The switch gets 0 when there is no PDU, so a type byte alone cannot lead to one of the
    // casts.
    switch (pdu ? type : 0) {
        case COrvoAVCPduVideoData::PDU_TYPE:
            return OnVideoData(static_cast<COrvoAVCPduVideoData&>(*pdu), aContinuity);
        case COrvoAVCPduVideoParam::PDU_TYPE:
            return HandleVideoParam(static_cast<COrvoAVCPduVideoParam const&>(*pdu));
        case COrvoAVCPduVideoCtrlIndication::PDU_TYPE:
            return HandleVideoCtrlIndication(static_cast<COrvoAVCPduVideoCtrlIndication const&>(*pdu));
        case COrvoAVCPduVideoParamInit::PDU_TYPE:
            return HandleVideoParamInit(static_cast<COrvoAVCPduVideoParamInit const&>(*pdu));
        default:
            RT_WARNING_TRACE_THIS("CVideoManager::OnReceiveData, type(" << unsigned(type) << ") not support.");
            return;
    }
}

void CVideoManager::OnVideoData(COrvoAVCPduVideoData& aPdu, unsigned aContinuity) {
    CRtMessageBlock* data = aPdu.GetData();
    CRtString packet = data ? data->FlattenChained() : CRtString();
    // A PDU without data ends here, before any lookup.
    if (packet.empty()) return;
    COrvoSID source;
    // Shorter than an RTP header: there is no SSRC to file it under.
    if (RT_FAILED(aPdu.GetSrcId(source))) return;
    {
        CRecursiveGuard guard(m_lock);
        if (m_bSVCSupport && m_bSVCEnable) {
            if (aContinuity != 1)
                RT_WARNING_TRACE_THIS("CVideoManager::OnReceiveData video packet lost, sequence="
                                      << aContinuity << " ChannelID=" << source.GetBuffer());
            // A level channel's packets belong to its source's decoder.
            auto level = m_mapLevelChannels.find(source.GetBuffer());
            // Remembered because source is overwritten next, and the time stored below depends on
            // which channel the packet really came on.
            bool replaced = level != m_mapLevelChannels.end();
            if (replaced) source = level->second.sourceChannelId;
            auto setting = m_mapC2LS.find(source.GetBuffer());
            if (setting != m_mapC2LS.end())
                (replaced ? setting->second.levelPacketTime : setting->second.sourcePacketTime) = GetTickCountEx();
        }
    }
    // Filed after the component lock is released. The decoder is chosen by the node part of the
    // source, while the maps above use the full id.
    m_threadManager.InsertPacket(source.GetNodeId().GetBuffer(), reinterpret_cast<unsigned char const*>(packet.data()),
                                 static_cast<int>(packet.size()));
}

void CVideoManager::HandleVideoParam(COrvoAVCPduVideoParam const& aPdu) {
    CRecursiveGuard guard(m_lock);
    RT_INFO_TRACE_THIS("CVideoManager::HandleVideoParam, [srcid|ssrcid|bset|bget]: "
                       << aPdu.GetSrcId().GetBuffer() << " | " << aPdu.GetDestId().GetBuffer() << " | "
                       << aPdu.IsSet() << " | " << aPdu.IsGet());
    // Only announcements are handled; a query gets no answer here.
    if (aPdu.IsGet()) return;
    unsigned index = aPdu.GetSizeIndex();
    // An index past the table, such as 13, falls back to 176x144, while 0 is reported as 0x0.
    CSize size = index < kSizeCount ? kSizes[index] : kSizes[1];
    if (m_pSink) m_pSink->OnResolutionChanged(aPdu.GetDestId().GetBuffer(), size.width, size.height);
    RT_INFO_TRACE_THIS("CVideoManager::HandleVideoParam, [size]: " << index);
}

void CVideoManager::HandleVideoCtrlIndication(COrvoAVCPduVideoCtrlIndication const& aPdu) {
    CRecursiveGuard guard(m_lock);
    RT_INFO_TRACE_THIS("CVideoSession::HandleVideoCtrlIndication");
    // Camera control applies only to a channel of this user; indications for others are ignored.
    if (IsLocalChannel(aPdu.GetId()) && m_pSink) m_pSink->OnPTZ(aPdu.GetId().GetBuffer(), aPdu.GetValue());
}

// A remote channel's level from the size its owner announced.
void CVideoManager::HandleVideoParamInit(COrvoAVCPduVideoParamInit const& aPdu) {
    CRecursiveGuard guard(m_lock);
    if (aPdu.GetSrcId() == m_localChannelId) return;
    RT_INFO_TRACE_THIS("32 AVComponent: CVideoManager::HandleVideoParamInit, [srcid|ssrcid]: "
                       << aPdu.GetSrcId().GetBuffer() << " | " << aPdu.GetDestId().GetBuffer());
    RT_INFO_TRACE_THIS("32 AVComponent: CVideoManager::HandleVideoParamInit, [bits|size|fps|vbr|type]: "
                       << aPdu.GetParamB() << " | " << unsigned(aPdu.GetSizeIndex()) << " | "
                       << unsigned(aPdu.GetParamC()) << " | " << (aPdu.GetSizeClass() & 1) << " | "
                       << unsigned(aPdu.GetParamD()));
    unsigned index = aPdu.GetSizeIndex();
    auto channel = m_mapChannels.find(aPdu.GetDestId().GetBuffer());
    // Unlike HandleVideoParam there is no fallback size: index 0, an index of 13 or more, or an
    // unknown channel leaves the stored level as it is.
    if (index < 1 || index >= kSizeCount || channel == m_mapChannels.end()) return;
    unsigned flags = channel->second->GetReserved();
    VideoSvcLevel::SetSvcLevel(flags, VideoSvcLevel::GetVideoSvcLevel(kSizes[index].width, kSizes[index].height,
                                                                      static_cast<int>(aPdu.GetParamB())));
    // The level lives in the channel's reserved word, so the changed word has to be written back.
    channel->second->SetReserved(flags);
}

int CVideoManager::SetHardDecoder(unsigned long aVideoId, bool aHard) {
    CRecursiveGuard guard(m_lock);
    // Only records the choice, replacing an earlier one for the same id; no running decoder is
    // switched here.
    m_mapHardDecoder[aVideoId] = aHard;
    return 0;
}
