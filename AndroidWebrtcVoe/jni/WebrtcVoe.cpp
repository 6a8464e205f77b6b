/*
 * Connects the process-wide voice engine, the conference session and the application's sink.
 * Recorded packets go from OnSendPacket to the session; received ones go from OnReceiveData, by
 * way of the main worker thread, to OnReceiveAudio and a play channel. Both paths feed m_energy,
 * which decides the loudest speaker. Attach must precede session traffic and CreateVoe must
 * precede voice. Since several threads enter here, m_sessionLock guards the session pointer,
 * m_playLock guards the play channels, and m_callbacksInside lets the destructor wait for
 * callbacks still running.
 */
#include "WebrtcVoe.h"

#include <new>

#include "IConfData.h"
#include "OrvoAVCAudioPdu.h"
#include "OrvoSvrPduBase.h"
#include "RtConfig.h"
#include "RtDebug.h"
#include "RtEvent.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "VoeEngine.h"
#include "VoicePacket.h"

#define AV_TRACE(str) RT_INFO_TRACE_THIS("16 AVComponent: " << str)

namespace {

const unsigned ENROLL_FLAG = 17;
const unsigned DATA_FLAG_AV_CONTROL = 1;
const unsigned DATA_FLAG_VOICE = 3;
const unsigned char CHANNEL_TYPE_COMMAND = 4;
const unsigned char CHANNEL_TYPE_FAP_DATA = 110;
const int CHANNEL_ACTION_ADD = 0;
const int CHANNEL_ACTION_SUBSCRIBE = 3;
const RESOURCE_TYPE RESOURCE_VOIP_CODEC = 27;
const int CODEC_TELEPHONE = 45;
const unsigned char PDU_TYPE_AUDIO_CODEC = 23;
const unsigned char PDU_TYPE_VOIP_PARAM = 29;
// A speaker notice listing more than this is ignored as a whole.
const int MAX_ACTIVE_SPEAKERS = 6;
const CRtTimeValue FIRST_OPEN_DELAY(3, 0);
// The engine's work folder: a setting, by default the folder of the original devices.
char const* const WORK_FOLDER_SECTION = "AUDIO";
char const* const WORK_FOLDER_KEY = "VOE_WORK_DIR";
char const* const DEFAULT_WORK_FOLDER = "/sdcard/quillon/";

// A received voice packet on its way to the main worker thread, in a copy of its own.
class COnReceiveAudioDataEvent : public IRtEvent {
public:
    // Holds the shared target and not the component, so an event still queued when the component
    // dies has a valid object to call. The bytes are copied because the event runs after the
    // receiving call has returned.
    COnReceiveAudioDataEvent(std::shared_ptr<CAudioReceiveTarget> aTarget, unsigned aLength,
                             unsigned char const* aData)
        : m_pTarget(std::move(aTarget)), m_nLength(aLength), m_pData(new unsigned char[aLength]) {
        memcpy(m_pData.get(), aData, aLength);
    }
    int OnEventFire() override {
        m_pTarget->Deliver(m_nLength, m_pData.get());
        return 0;
    }

private:
    std::shared_ptr<CAudioReceiveTarget> m_pTarget;
    unsigned m_nLength;
    std::unique_ptr<unsigned char[]> m_pData;
};

// Falls back to the default folder when the setting is absent.
CRtString WorkFolder() {
    char folder[1024] = {0};
    if (!get_string_param(WORK_FOLDER_SECTION, WORK_FOLDER_KEY, folder, sizeof(folder))) return DEFAULT_WORK_FOLDER;
    return folder;
}

// Either of the two bits is enough.
bool IsMicOpen(unsigned aStatus) {
    return (aStatus & (my_WebrtcVoe::STATUS_MIC_OPEN | my_WebrtcVoe::STATUS_MIC_OPEN_TOO)) != 0;
}

}  // namespace

// The lock is held for the whole delivery, so Clear, and with it the owner's destructor, waits for
// one in progress. For the same reason a delivery must not destroy the owner on its own thread.
void CAudioReceiveTarget::Deliver(unsigned aLength, unsigned char* aData) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pOwner) m_pOwner->OnReceiveAudio(aLength, aData);
}

void CAudioReceiveTarget::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pOwner = nullptr;
}

// The main thread is looked up once, here. If the thread manager has none yet, the pointer stays
// null and received voice packets are later discarded by Switch2MainThread.
my_WebrtcVoe::my_WebrtcVoe()
    : m_pMainThread(CRtThreadManager::Instance() ? CRtThreadManager::Instance()->GetThread(0) : nullptr),
      m_audioStatus(STATUS_FLAG),
      m_bH323Support(false),
      m_nH323Codec(0),
      m_bSecurity(false),
      m_bSelfOpenRequested(false),
      m_bFirstOpenPending(true),
      m_pConfData(nullptr),
      m_pReceiveTarget(std::make_shared<CAudioReceiveTarget>(this)) {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::my_WebrtcVoe()");
}

my_WebrtcVoe::~my_WebrtcVoe() {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::~my_WebrtcVoe()");
    // Packets already posted to the main worker thread find no component any more.
    m_pReceiveTarget->Clear();
    // The engine's sink was emptied first; a callback that was already inside finishes here.
    while (m_callbacksInside.load() > 0) CRtThreadManager::SleepMs(1);
    m_firstOpenTimer.Cancel();
    m_energy.Initlize();
    m_roster.clear();
    CRtAutoPtr<ISessionClient> session;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        // The pointer is moved out under the lock and used after it is released, so a callback
        // that reaches SessionRef cannot block on this thread's own lock.
        session = m_pSession;
        m_pSession = nullptr;
    }
    // A session that outlives the component must not call into it.
    if (session) session->OpenWith(nullptr);
}

// Callers work on the returned copy without the lock, and a Detach on another thread cannot null
// it between their test and their use.
CRtAutoPtr<ISessionClient> my_WebrtcVoe::SessionRef() {
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return m_pSession;
}

bool my_WebrtcVoe::IsOnMainThread() const {
    return m_pMainThread && CRtThreadManager::IsThreadEqual(pthread_self(), m_pMainThread->GetThreadId());
}

// Takes over aEvent: it goes to the queue or, when there is none, is destroyed here and its packet
// is lost.
void my_WebrtcVoe::Switch2MainThread(IRtEvent* aEvent) {
    IRtEventQueue* queue = m_pMainThread ? m_pMainThread->GetEventQueue() : nullptr;
    if (!queue) return aEvent->OnDestorySelf();
    queue->PostEvent(aEvent, IRtEventQueue::EPRIORITY_NORMAL);
}

// ---- engine ----

int my_WebrtcVoe::CreateVoe(JavaVM* aVm, jobject aContext) {
    AV_TRACE("my_WebrtcVoe::CreateVoe()");
    // Both are needed to initialise the engine, so nothing is created without them.
    if (!aVm || !aContext) {
        AV_TRACE("my_WebrtcVoe::CreateVoe javaVM = NULL,jobject = NULL, Create Voe failed");
        return -1;
    }
    switch (CVoeEngine::Instance().Prepare(WorkFolder().c_str(), aVm, aContext)) {
        case CVoeEngine::CREATE_FAILED: AV_TRACE("my_WebrtcVoe::CreateVoe Failed"); return -1;
        case CVoeEngine::INIT_FAILED: AV_TRACE("my_WebrtcVoe::CreateVoe, m_pVoeWrapper Init Failed"); return -1;
        case CVoeEngine::READY: break;
    }
    IQvVoeExWrapper* engine = CVoeEngine::Instance().Get();
    // The engine is shared by the process, so this component becomes the receiver of its callbacks
    // in place of an earlier one.
    engine->SetVoeSink(this);
    engine->SetProcessStatus(0, 1);
    engine->SetAecmMode(2);
    engine->SetProcessStatus(1, 1);
    engine->SetProcessStatus(2, 0);
    {
        std::lock_guard<std::mutex> guard(m_playLock);
        // The channels need the engine before StartPlay, which does nothing without one.
        for (CPlayChannel& channel : m_playChannels) channel.SetVoeWrapper(engine);
        CPlayChannel& fourth = m_playChannels[PLAY_CHANNELS - 1];
        // Tested first, so a repeated CreateVoe does not start a channel that is already playing.
        if (!fourth.IsActive()) fourth.StartPlay();
    }
    // Set last: until then StartSend fails and received voice is dropped, so neither meets a
    // half-prepared engine.
    m_bVoiceReady = true;
    return 0;
}

// Stops voice but keeps the engine object, which CVoeEngine never releases, so a later CreateVoe
// finds it ready.
int my_WebrtcVoe::DestroyVoe() {
    AV_TRACE("my_WebrtcVoe::DestroyVoe()");
    if (!CVoeEngine::Instance().Get()) return -1;
    // Cleared before the channels are stopped. GetPlayChannel tests it under m_playLock, so a
    // packet arriving in between cannot start a channel again.
    m_bVoiceReady = false;
    StopSend();
    StopReceiveChannels();
    // Taken after StopReceiveChannels, which locks the same non-recursive mutex itself.
    std::lock_guard<std::mutex> guard(m_playLock);
    m_playChannels[PLAY_CHANNELS - 1].StopPlay();
    return 0;
}

int my_WebrtcVoe::StartSend(int aCodec) {
    if (!m_bVoiceReady) {
        AV_TRACE("my_WebrtcVoe::StartSend(), Call my_WebrtcVoe::CreateVoe() First");
        return -1;
    }
    IQvVoeExWrapper* engine = CVoeEngine::Instance().Get();
    if (!engine) return 0;
    // The engine answers 0 for failure, the reverse of this class's own results.
    if (engine->StartRecord(aCodec) == 0) {
        AV_TRACE("my_WebrtcVoe::StartSend, m_pVoeWrapper Start Record failed");
        return -1;
    }
    // Done once recording has started; a failed start leaves the process status untouched.
    engine->SetProcessStatus(3, 1);
    return 0;
}

int my_WebrtcVoe::StopSend() {
    if (IQvVoeExWrapper* engine = CVoeEngine::Instance().Get()) engine->StopRecord(1);
    return 0;
}

// Afterwards the engine has no component to call. This must come before the destructor, which
// waits for callbacks already inside but does not keep new ones out.
int my_WebrtcVoe::EmptySink() {
    if (IQvVoeExWrapper* engine = CVoeEngine::Instance().Get()) engine->SetVoeSink(nullptr);
    return 0;
}

int my_WebrtcVoe::StartReceive() {
    SetIsStartAudio(true);
    return 0;
}

int my_WebrtcVoe::StopReceive() {
    SetIsStartAudio(false);
    return 0;
}

// Sets a flag and does not touch the play channels: OnReceiveAudio sees it at the next voice
// packet and stops them then.
int my_WebrtcVoe::SetIsStartAudio(bool aStart) {
    m_bReceiveOn = aStart;
    return 0;
}

// Governs the copy for the sink in OnRecordData; the session gets the recorded data either way.
int my_WebrtcVoe::SubscribeLocalPCMData(bool aWanted) {
    m_bLocalPcm = aWanted;
    return 0;
}

int my_WebrtcVoe::SetSink(IAudioSink* aSink) {
    m_pSink = aSink;
    return 0;
}

int my_WebrtcVoe::SetConfData(IConfData* aConfData) {
    m_pConfData = aConfData;
    return 0;
}

// The codec is just remembered here; SetConfVoipCodec publishes it once the call has succeeded.
int my_WebrtcVoe::SetSupportH323(bool aSupport, int aPayloadType) {
    m_bH323Support = aSupport;
    switch (aPayloadType) {
        case 0: m_nH323Codec = 46; break;
        case 8: m_nH323Codec = 45; break;
        case 18: m_nH323Codec = 40; break;
        // An unknown payload type keeps the earlier codec, which is 0 before the first known one.
        default: break;
    }
    return 0;
}

// These operations have no effect: they report 0 and leave output arguments unwritten, while the
// two volume getters report -1.
int my_WebrtcVoe::GetAudioData(unsigned char*, int*) { return 0; }
int my_WebrtcVoe::SendData(unsigned char const*, int) { return 0; }
int my_WebrtcVoe::SetAudioCode(int) { return 0; }
int my_WebrtcVoe::SetRouteChange(int) { return 0; }
int my_WebrtcVoe::SetSpeakerVolume(int) { return 0; }
int my_WebrtcVoe::GetRecordDeviceNum(int&) { return 0; }
int my_WebrtcVoe::GetRecordDeviceName(int, char*) { return 0; }
int my_WebrtcVoe::SetRecordDevice(int) { return 0; }
int my_WebrtcVoe::GetPlayoutDeviceNum(int&) { return 0; }
int my_WebrtcVoe::GetPlayoutDeviceName(int, char*) { return 0; }
int my_WebrtcVoe::SetPlayoutDevice(int) { return 0; }
int my_WebrtcVoe::SetPlayoutVolume(int) { return 0; }
int my_WebrtcVoe::GetPlayoutVolume() { return -1; }
int my_WebrtcVoe::SetRecordVolume(int) { return 0; }
int my_WebrtcVoe::GetRecordVolume() { return -1; }

// ---- session ----

int my_WebrtcVoe::Attach(ISessionClient* aSession) {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::Attach");
    if (!aSession) return RT_ERROR_NULL_POINTER;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        // Stored before OpenWith and Enroll, so a callback raised by either already finds the
        // session.
        m_pSession = aSession;
    }
    aSession->OpenWith(this);
    // The outcome arrives in OnEnrollConfirm, which takes over the user id given by the session.
    aSession->Enroll(0, nullptr, CSessRosterInfo(OwnId(), 0, CRtString()), ENROLL_FLAG);
    return 0;
}

int my_WebrtcVoe::Detach(int aReason) {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::Detach enter.");
    CRtAutoPtr<ISessionClient> session = SessionRef();
    // A repeated Detach ends here, which lets OnDetach and a failed enrolment call it without
    // asking first.
    if (!session) return 0;
    session->Detach(aReason);
    session->OpenWith(nullptr);
    std::lock_guard<std::mutex> guard(m_sessionLock);
    // The lock was free during the session calls, so another session may have been attached
    // meanwhile; that one is kept.
    if (m_pSession == session) m_pSession = nullptr;
    return 0;
}

void my_WebrtcVoe::OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const&, COrvoSID const&) {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::OnEnrollConfirm , result = " << aResult);
    if (aResult != 0) {
        Detach(0);
        return;
    }
    m_ownEntry.SetNodeId(aUserID);
    // The id as a plain word for the voice paths: it becomes the SSRC of sent packets and marks
    // received ones as the user's own.
    m_ownIdWord = aUserID.GetBuffer();
    unsigned encrypt = 0;
    if (CRtAutoPtr<ISessionClient> session = SessionRef()) session->SetOption(SESSION_OPTION_DATA_ENCRYPT, &encrypt);
}

void my_WebrtcVoe::OnDetach(int aReason) {
    AV_TRACE("my_WebrtcVoe::OnDetach, aResult=" << aReason);
    Detach(0);
}

int my_WebrtcVoe::SetUserInfo(COrvoRosterInfo const& aInfo) {
    m_userInfo = aInfo;
    return 0;
}

int my_WebrtcVoe::SetSecurity(bool aOn) {
    AV_TRACE("my_WebrtcVoe::SetSecurity : " << aOn);
    m_bSecurity = aOn;
    return 0;
}

void my_WebrtcVoe::OnQueryUserID(COrvoSID const&, COrvoSID const&) {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::OnQueryUserID");
}

void my_WebrtcVoe::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) {
    if (!aChannels) return;
    CRtAutoPtr<ISessionClient> session = SessionRef();
    // A first pass over the whole update finds the default channel, so it is known before the
    // second pass handles the others, whatever order they come in.
    for (unsigned i = 0; i < aCount; ++i) {
        if (aChannels[i].GetUpdateType() != CHANNEL_ACTION_ADD) continue;
        COrvoChannel const& channel = aChannels[i].GetChannel();
        RT_INFO_TRACE_THIS("my_WebrtcVoe::OnChannelUpdate add channel: " << channel.GetChannelId().GetBuffer());
        if (channel.GetName() != "def_channel_all") continue;
        RT_INFO_TRACE_THIS("my_WebrtcVoe::OnChannelUpdate add default all channel to send command: "
                           << channel.GetChannelId().GetBuffer());
        m_defaultChannel = channel;
        if (session) {
            // Old and new status are the same value: this announces the current status in the new
            // channel and changes nothing.
            session->SetUseStatus(m_userInfo.GetStatus(), m_userInfo.GetStatus(), OwnId().GetNodeId(),
                                  m_defaultChannel.GetChannelId());
        }
    }
    for (unsigned i = 0; i < aCount; ++i) {
        if (aChannels[i].GetUpdateType() != CHANNEL_ACTION_ADD) continue;
        COrvoChannel const& channel = aChannels[i].GetChannel();
        if (channel.GetType() == CHANNEL_TYPE_COMMAND) {
            RT_INFO_TRACE_THIS("my_WebrtcVoe::OnChannelUpdate, command channel: " << channel.GetChannelId().GetBuffer());
            m_commandChannelId = channel.GetChannelId();
            // Makes up for a request to open the own microphone that came before the command
            // channel was known.
            if (m_bSelfOpenRequested) OpenAudio(1, 0);
        } else if (channel.GetType() == CHANNEL_TYPE_FAP_DATA) {
            RT_INFO_TRACE_THIS("my_WebrtcVoe::OnChannelUpdate, FAP data channel: "
                               << channel.GetChannelId().GetBuffer());
            // The update carries the own id, so it subscribes this user to the channel.
            CUpdateChannel change(channel, OwnId(), CHANNEL_ACTION_SUBSCRIBE);
            if (session) session->UpdateChannel(1, &change);
        }
    }
}

int my_WebrtcVoe::SetStatus(int aStatus) {
    unsigned status = static_cast<unsigned>(aStatus);
    CRtAutoPtr<ISessionClient> session = SessionRef();
    // An unchanged status is not sent again. Without a session the new value is not stored either,
    // so a later call with it still counts as a change.
    if (!session || status == m_userInfo.GetStatus()) return 0;
    session->SetUseStatus(m_userInfo.GetStatus(), status, OwnId().GetNodeId(), m_defaultChannel.GetChannelId());
    // Stored after sending, as the call above needs the old value as well as the new one.
    m_userInfo.SetStatus(status);
    return 0;
}

// ---- microphone requests ----

int my_WebrtcVoe::BuildPassOrBackMicro(COrvoSID const& aTarget, int aOpen, CRtString& aBytes) {
    std::unique_ptr<COrvoAVCPduPassOrBackMicro> pdu(
        new (std::nothrow) COrvoAVCPduPassOrBackMicro(OwnId().GetNodeId(), aTarget, aOpen));
    if (!pdu) {
        RT_ERROR_TRACE_THIS("CAudioSession::PassOrBackMicro, pPassMicro=NULL");
        return RT_ERROR_FAILURE;
    }
    CRtMessageBlock block(static_cast<unsigned>(pdu->GetLength()));
    if (pdu->Encode(block) != 0) {
        RT_ERROR_TRACE_THIS("CAudioSession::PassOrBackMicro, Encode block failed.");
        return RT_ERROR_FAILURE;
    }
    aBytes = block.FlattenChained();
    return 0;
}

// Returns the build error or the session's result; without a session the request is dropped and 0
// returned.
int my_WebrtcVoe::SendPassOrBackMicro(COrvoSID const& aTarget, int aOpen) {
    CRtString bytes;
    if (int result = BuildPassOrBackMicro(aTarget, aOpen, bytes)) return result;
    CRtAutoPtr<ISessionClient> session = SessionRef();
    if (!session) return 0;
    return session->SendData(m_commandChannelId, DATA_PRIORITY_NORMAL, DATA_FLAG_AV_CONTROL,
                             static_cast<unsigned>(bytes.size()),
                             reinterpret_cast<unsigned char*>(&bytes[0]));
}

// Built for a telephone user joining, and kept back: whether it should reach the command channel
// is not settled.
void my_WebrtcVoe::SendPassOrBackMicroPdu(COrvoSID const& aTarget, int aOpen) {
    AV_TRACE("my_WebrtcVoe::SendPassOrBackMicroPdu, request (" << aTarget.GetBuffer() << ") open(" << aOpen << ")");
    CRtString bytes;
    BuildPassOrBackMicro(aTarget, aOpen, bytes);
}

int my_WebrtcVoe::OpenAudio(int aOpen, unsigned long aUserId) {
    // Noted before the session test, so a request made too early is not lost: OnChannelUpdate
    // repeats it when the command channel appears. A value other than 1 withdraws it.
    if (aUserId == 0) m_bSelfOpenRequested = aOpen == 1;
    if (!SessionRef()) return 0;
    COrvoSID target;
    if (aUserId != 0) {
        // The roster is keyed by node id, so the given id is reduced to that first.
        auto found = m_roster.find(COrvoSID(static_cast<unsigned>(aUserId)).GetNodeId());
        if (found == m_roster.end()) return RT_ERROR_FAILURE;
        target = found->second->GetNodeId();
    } else if ((m_userInfo.GetRole() & ROLE_HOST) && m_bFirstOpenPending) {
        m_firstOpenTimer.Schedule(this, FIRST_OPEN_DELAY, 1);
        m_bFirstOpenPending = false;
        return 0;
    } else {
        target = OwnId();
    }
    return SendPassOrBackMicro(target, aOpen);
}

void my_WebrtcVoe::OnTimer(CRtTimerWrapper* aId) {
    // Other timers are ignored.
    if (aId != &m_firstOpenTimer) return;
    OpenMyAudioFirst(1);
}

// Runs when the delayed first request is due and sends it directly, not through OpenAudio, whose
// bookkeeping was done when the timer was set.
void my_WebrtcVoe::OpenMyAudioFirst(int aOpen) {
    SendPassOrBackMicro(OwnId(), aOpen);
    m_firstOpenTimer.Cancel();
}

// ---- roster ----

void my_WebrtcVoe::OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::OnRosterUpdate , number = " << aCount);
    if (!aRosters) return;
    for (unsigned i = 0; i < aCount; ++i) {
        CSessRosterInfo const& entry = aRosters[i].GetRecord();
        switch (aRosters[i].GetUpdateType()) {
            case UPDATE_TYPE_ADD:
                // A failed entry is logged and the loop goes on, so the rest of the update still
                // takes effect.
                if (AddRoster(entry) != 0) AV_TRACE("CAudioSession::OnRosterUpdate, AddRoster failed.");
                break;
            case UPDATE_TYPE_DELETE:
                if (RemoveRoster(entry) != 0) AV_TRACE("CAudioSession::OnRosterUpdate, RemoveRoster failed .");
                break;
            default:
                RT_WARNING_TRACE_THIS("CAudioSession::OnRosterUpdate, can not support type. "
                                      << aRosters[i].GetUpdateType());
                break;
        }
    }
}

int my_WebrtcVoe::AddRoster(CSessRosterInfo const& aEntry) {
    COrvoSID node = aEntry.GetNodeId().GetNodeId();
    AV_TRACE("CAudioSession::AddRoster user: " << node.GetBuffer());
    // Makes an empty slot for a new node and finds the existing one for a known node, whose entry
    // is then overwritten.
    std::unique_ptr<CSessRosterInfo>& slot = m_roster[node];
    if (!slot) slot.reset(new (std::nothrow) CSessRosterInfo);
    if (!slot) {
        // A null entry left behind would be dereferenced by OpenAudio and OnUserStatus, which test
        // just whether the node is found.
        m_roster.erase(node);
        RT_ASSERTE_RETURN_TEXT(false, "pInfo", RT_ERROR_NOT_AVAILABLE);
    }
    *slot = aEntry;
    COrvoRosterInfo record;
    // Without conference data, or with no record there, the user is treated as an ordinary one.
    bool known = m_pConfData && m_pConfData->GetRosterInfo(node.GetBuffer(), record, true) >= 0;
    // A telephone user moves the conference to codec 45 and is not reported to the sink, as the
    // method returns before that.
    if (known && (record.GetRole() & ROLE_TELEPHONE)) {
        RT_INFO_TRACE_THIS("CAudioSession::AddRoster is pstn user.");
        UpdateConfVoipCodec(CODEC_TELEPHONE);
        SendPassOrBackMicroPdu(aEntry.GetNodeId(), 0);
        return 0;
    }
    // The sink is read once into a local, so the test and the call use the same pointer even if
    // SetSink runs in between.
    if (IAudioSink* sink = m_pSink) {
        sink->OnUpdateDeviceStatus(node.GetBuffer(), (aEntry.GetStatus() & STATUS_FLAG) != 0,
                                   (aEntry.GetStatus() & STATUS_MIC_OPEN) != 0);
    }
    RT_INFO_TRACE_THIS("CAudioSession::AddRoster Leave");
    return 0;
}

// Entries live under their node id, so a removal naming a sub id still finds its entry.
int my_WebrtcVoe::RemoveRoster(CSessRosterInfo const& aEntry) {
    AV_TRACE("CAudioSession::RemoveRoster user: " << aEntry.GetNodeId().GetBuffer());
    // Erasing an unknown node does nothing, and the play channel is released in either case.
    m_roster.erase(aEntry.GetNodeId().GetNodeId());
    ReleasePlayChannel(aEntry.GetNodeId());
    AV_TRACE("CAudioSession::RemoveRoster Leave");
    return 0;
}

void my_WebrtcVoe::OnUserStatus(COrvoSID const&, COrvoSID const& aUpdatedID, unsigned, unsigned aNewStatus) {
    bool open = IsMicOpen(aNewStatus);
    COrvoSID node = aUpdatedID.GetNodeId();
    auto found = m_roster.find(node);
    // A user missing from the roster is not added here, but the sink still hears of the change.
    if (found != m_roster.end()) found->second->SetStatus(aNewStatus);
    if (IAudioSink* sink = m_pSink) sink->OnUpdateDeviceStatus(node.GetBuffer(), (aNewStatus & STATUS_FLAG) != 0, open);
    // A closed microphone sends no more voice, so the user's channel is freed without waiting for
    // the roster removal.
    if (!open) ReleasePlayChannel(aUpdatedID);
}

// ---- VoIP codec resource ----

bool my_WebrtcVoe::MakeCodecChange(unsigned aOwner, unsigned aCodec, CUpdateResource& aChange) {
    // Decided before the reset, which would hide that the object is new.
    bool created = !m_pVoipCodec;
    if (created) m_pVoipCodec.reset(new (std::nothrow) COrvoResource);
    if (!m_pVoipCodec) return false;
    m_pVoipCodec->SetSecondWord(aOwner);
    m_pVoipCodec->SetValue(aCodec);
    m_pVoipCodec->SetType(RESOURCE_VOIP_CODEC);
    aChange = CUpdateResource(*m_pVoipCodec, created ? UPDATE_TYPE_ADD : UPDATE_TYPE_MODIFY);
    return true;
}

// Publishes the codec with the full own id as owner, unlike SetConfVoipCodec, which uses the node
// id.
void my_WebrtcVoe::UpdateConfVoipCodec(int aCodec) {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::UpdateConfVoipCodec codec: " << aCodec);
    CUpdateResource change;
    if (!MakeCodecChange(OwnId().GetBuffer(), static_cast<unsigned>(aCodec), change)) {
        RT_ERROR_TRACE_THIS("CAudioSession::UpdateConfVoipCodec new COrvoResource failed.");
        return;
    }
    if (UpdateResource(change) != 0) {
        RT_INFO_TRACE_THIS("CAudioSession::UpdateConfVoipCodec UpdateResource failed.");
    } else {
        RT_INFO_TRACE_THIS("CAudioSession::UpdateConfVoipCodec Leave.");
    }
}

int my_WebrtcVoe::UpdateResource(CUpdateResource& aChange) {
    CRtAutoPtr<ISessionClient> session = SessionRef();
    if (!session) {
        AV_TRACE("my_WebrtcVoe::UpdateResource. m_pSessionClient is NULL.");
        return RT_ERROR_INVALID_ARG;
    }
    AV_TRACE("my_WebrtcVoe::UpdateResource. type: " << aChange.GetRecord().GetType());
    return session->UpdateResource(1, &aChange);
}

int my_WebrtcVoe::SetConfVoipCodec(int aCallResult) {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::SetConfVoipCodec nCallH323Result:" << aCallResult
                                                                         << " codec: " << m_nH323Codec);
    CRtAutoPtr<ISessionClient> session = SessionRef();
    // A call result other than 0 means the H.323 call failed, so the conference keeps its codec.
    if (!session || aCallResult != 0) return 0;
    CUpdateResource change;
    // The H.323 codec is owned by the own node, whatever sub id this session gave the user.
    if (!MakeCodecChange(OwnId().GetNodeId().GetBuffer(), static_cast<unsigned>(m_nH323Codec), change)) return 0;
    if (session->UpdateResource(1, &change) != 0) {
        RT_INFO_TRACE_THIS("my_WebrtcVoe::SetConfVoipCodec UpdateResource failed.");
    } else {
        RT_INFO_TRACE_THIS("my_WebrtcVoe::SetConfVoipCodec Leave.");
    }
    return 0;
}

void my_WebrtcVoe::OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) {
    if (!aResources) return;
    for (unsigned i = 0; i < aCount; ++i) {
        int action = aResources[i].GetUpdateType();
        if (aResources[i].GetRecord().GetType() != RESOURCE_VOIP_CODEC) continue;
        // Other update types are passed over, so removing the resource leaves the codec as it was.
        if (action == UPDATE_TYPE_ADD || action == UPDATE_TYPE_MODIFY) SyncVoipCodec(aResources[i].GetRecord().GetValue());
    }
}

// ---- received data ----

void my_WebrtcVoe::OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                                 unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned) {
    // Counts this call among those inside, so the destructor does not go on while it still uses
    // members.
    CCallbackScope scope(m_callbacksInside);
    // The last argument is left empty because the method returns no value.
    RT_ASSERTE_RETURN_TEXT(SessionRef(), "m_session", );
    if (!aData || !aLength) return;
    if (aDataFlag == DATA_FLAG_VOICE) {
        // Tested before the packet is copied and posted; OnReceiveAudio tests again, since voice
        // may stop while the packet is queued.
        if (!m_bVoiceReady) return;
        // Already on the right thread, so the packet is handled in place without a copy.
        if (IsOnMainThread()) return OnReceiveAudio(aLength, aData);
        return Switch2MainThread(new COnReceiveAudioDataEvent(m_pReceiveTarget, aLength, aData));
    }
    // Control PDUs are handled on the calling thread, whichever it is.
    if (aDataFlag == DATA_FLAG_AV_CONTROL) return HandleAvControl(aLength, aData);
    RT_WARNING_TRACE_THIS("my_WebrtcVoe::OnReceiveData, srcID=" << aSrcID.GetBuffer() << ",destID="
                          << aDstID.GetBuffer() << ",priority=" << aPriority << ",dataFlag=" << aDataFlag
                          << ",length=" << aLength);
}

void my_WebrtcVoe::HandleAvControl(unsigned aLength, unsigned char* aData) {
    // The block wraps the caller's bytes without copying them, so it must not outlive aData.
    CRtMessageBlock block(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA, aLength);
    COrvoAVCPduBase* decoded = nullptr;
    int result = COrvoAVCPduBase::DecodePDU(block, decoded);
    // Takes ownership before the result is tested, so an object left by a failed decode is freed
    // too.
    std::unique_ptr<COrvoAVCPduBase> pdu(decoded);
    if (result != 0) {
        RT_ERROR_TRACE_THIS("CAudioSession::OnReceiveData, COrvoAVCPduBase::DecodePDU failed!"
                            << " len=" << aLength << ", dataFlag=" << DATA_FLAG_AV_CONTROL);
        return;
    }
    // When decoding succeeds without yielding an object, the type comes from the first byte, which
    // exists because OnReceiveData turns empty data away. The handlers may therefore get null and
    // test for it.
    unsigned type = pdu ? pdu->GetType() : aData[0];
    switch (type) {
        case COrvoAVCPduSpeakerActiveNotify::PDU_TYPE:
            HandleAduioSpeakerNotify(static_cast<COrvoAVCPduSpeakerActiveNotify*>(pdu.get()));
            break;
        case COrvoAVCPduPassOrBackMicro::PDU_TYPE:
            HandlePassOrBackMicro(static_cast<COrvoAVCPduPassOrBackMicro*>(pdu.get()));
            break;
        // Known types that need no action here, kept apart so that they raise no warning.
        case PDU_TYPE_AUDIO_CODEC:
        case PDU_TYPE_VOIP_PARAM:
            break;
        default:
            RT_WARNING_TRACE_THIS("CAudioSession::OnReceiveData, not expected pdu type=" << type);
            break;
    }
}

// Only a request naming this user opens or closes its microphone.
int my_WebrtcVoe::HandlePassOrBackMicro(COrvoAVCPduPassOrBackMicro* aPdu) {
    RT_INFO_TRACE_THIS("my_WebrtcVoe::HandlePassOrBackMicro Enter.");
    if (!aPdu) {
        RT_INFO_TRACE_THIS("CAudio::HandlePassOrBackMicro pdu is NULL.");
        return RT_ERROR_NOT_AVAILABLE;
    }
    // Node ids are compared, so a different sub id of the same user still matches.
    if (aPdu->GetDstId().GetNodeId() != OwnId().GetNodeId()) {
        RT_INFO_TRACE_THIS("my_WebrtcVoe::HandlePassOrBackMicro, for another user: " << aPdu->GetDstId().GetBuffer());
        return 0;
    }
    bool pass = aPdu->IsPassMicro() != 0;
    if (IAudioSink* sink = m_pSink) sink->OnOpenAudioConfirm(pass);
    if (pass) {
        // Changes just the microphone bit, so other status bits survive both directions.
        m_audioStatus |= STATUS_MIC_OPEN;
    } else {
        m_audioStatus &= ~static_cast<unsigned>(STATUS_MIC_OPEN);
    }
    // Tells the session of the new status; SetStatus sends nothing if the request changed nothing.
    SetStatus(static_cast<int>(m_audioStatus));
    RT_INFO_TRACE_THIS("my_WebrtcVoe::HandlePassOrBackMicro Leave.");
    return 0;
}

int my_WebrtcVoe::HandleAduioSpeakerNotify(COrvoAVCPduSpeakerActiveNotify* aPdu) {
    if (!aPdu) return RT_ERROR_NOT_AVAILABLE;
    unsigned count = aPdu->GetActiveNum();
    if (count == 0 || count > MAX_ACTIVE_SPEAKERS) {
        RT_INFO_TRACE_THIS("my_WebrtcVoe::HandleAduioSpeakerNotify, Num is zero " << count);
        return 0;
    }
    for (unsigned i = 0; i < count; ++i) {
        CActiveUserInfo entry;
        // An entry that cannot be read is skipped and the rest are still reported.
        if (aPdu->GetActiveUserInfo(entry, static_cast<unsigned char>(i)) != 0) continue;
        if (IAudioSink* sink = m_pSink) sink->OnActiveSpeaker(entry.dwUserId, true, entry.nActive != 0);
    }
    return 0;
}

// ---- voice ----

void my_WebrtcVoe::OnSendPacket(unsigned char* aPacket, int aLength, short aEnergy) {
    CCallbackScope scope(m_callbacksInside);
    unsigned char packet[voicepacket::MAX_PACKET_LENGTH];
    // Read once, so that the SSRC in the packet and the sender in the energy list agree even if an
    // enrolment changes the id meanwhile.
    unsigned ownId = m_ownIdWord;
    unsigned length = voicepacket::FromEnginePacket(aPacket, aLength, aEnergy, ownId, packet);
    // 0 means the engine packet was null, had no payload or was over 1148 bytes; it is dropped.
    if (!length) return;
    CRtAutoPtr<ISessionClient> session = SessionRef();
    if (!session) return;
    session->SendData(COrvoSvrPduBase::s_AudioDataDestID, DATA_PRIORITY_NORMAL, DATA_FLAG_VOICE, length, packet);
    // The own voice is measured like that of others, so this user can be the loudest too.
    MeasureAndReport(packet, length, ownId);
}

void my_WebrtcVoe::OnRecordData(unsigned char* aData, int aLength) {
    CCallbackScope scope(m_callbacksInside);
    if (!aData || aLength <= 0) return;
    // The recorded data goes out as it is, without the level word that OnSendPacket adds.
    if (CRtAutoPtr<ISessionClient> session = SessionRef()) {
        session->SendRtpData(COrvoSvrPduBase::s_AudioDataDestID, DATA_PRIORITY_NORMAL, DATA_FLAG_VOICE,
                             static_cast<unsigned>(aLength), aData);
    }
    IAudioSink* sink = m_pSink;
    if (m_bLocalPcm && sink) sink->OnLocalPcmData(aData, aLength);
}

void my_WebrtcVoe::OnReceiveAudio(unsigned aLength, unsigned char* aData) {
    // A packet queued before DestroyVoe can arrive after it.
    if (!m_bVoiceReady) return;
    // This is where StopReceive takes effect; while receiving is off, each packet ends here, and
    // channels already stopped are skipped.
    if (!m_bReceiveOn) return StopReceiveChannels();
    if (!SessionRef()) return;
    // The SSRC and the level word must be there before they are read.
    if (aLength < voicepacket::HEADER_LENGTH) return;
    unsigned ssrc = voicepacket::ReadBe32(aData + voicepacket::SSRC_OFFSET);
    // The own voice was measured when it was sent and is not played back.
    if (ssrc == m_ownIdWord) return;
    unsigned mixer = voicepacket::ReadLevel(aData).mixerChannel;
    // The mixer counts channels from 1, the array from 0: a level word of 0x20A01234 names channel
    // 2 and so index 1. A packet with channel 0, as FromEnginePacket writes it, is dropped.
    if (mixer < 1 || mixer > RECEIVE_CHANNELS) return;
    {
        // Held from the lookup to the input, so another thread cannot stop the channel between the
        // two.
        std::lock_guard<std::mutex> guard(m_playLock);
        if (CPlayChannel* channel = GetPlayChannel(mixer - 1, COrvoSID(ssrc))) {
            unsigned char packet[voicepacket::MAX_PACKET_LENGTH];
            // A packet whose length contradicts its level word is not played, though its energy is
            // still counted below.
            if (unsigned length = voicepacket::ToEnginePacket(aData, aLength, packet)) {
                channel->ProcessInput(packet, static_cast<int>(length));
            }
        }
    }
    // Called after m_playLock is released, so a sink that reacts by calling DestroyVoe does not
    // block on it.
    MeasureAndReport(aData, aLength, ssrc);
}

void my_WebrtcVoe::MeasureAndReport(unsigned char const* aPacket, unsigned aLength, unsigned aSenderId) {
    IAudioSink* sink = m_pSink;
    // Without a sink nobody would hear the result, so nothing is measured.
    if (!sink) return;
    m_energy.InputAudioData(aPacket, aLength, aSenderId);
    unsigned loudest = 0;
    // The send and receive paths share one report time, so a report from either delays the next
    // for both. The energy lock is free again when the sink is called.
    if (m_energy.TakeReport(loudest)) sink->OnMaxVoice(loudest);
}

// The caller must hold m_playLock. Null means the index is out of range or voice is not ready.
CPlayChannel* my_WebrtcVoe::GetPlayChannel(unsigned aIndex, COrvoSID const& aUser) {
    if (aIndex >= RECEIVE_CHANNELS || !CVoeEngine::Instance().Get() || !m_bVoiceReady) return nullptr;
    CPlayChannel& channel = m_playChannels[aIndex];
    // Starts a channel at its first packet, or again after a release; if starting fails, the next
    // packet retries.
    if (!channel.IsActive()) channel.StartPlay();
    // Bound anew with each packet, as the mixer may give the channel to another speaker at any
    // time.
    channel.SetUserID(aUser);
    return &channel;
}

// By node id, as the roster keys its entries: a removal naming a sub id releases the user's channel.
void my_WebrtcVoe::ReleasePlayChannel(COrvoSID const& aUser) {
    if (!CVoeEngine::Instance().Get()) return;
    std::lock_guard<std::mutex> guard(m_playLock);
    for (unsigned i = 0; i < RECEIVE_CHANNELS; ++i) {
        COrvoSID const& bound = m_playChannels[i].GetUserID();
        // An id of 0 marks a channel that no user is bound to.
        if (bound.GetBuffer() == 0 || bound.GetNodeId() != aUser.GetNodeId()) continue;
        m_playChannels[i].StopPlay();
        // Unbound after stopping, so a later release for the same user does not match a channel
        // that may since be free.
        m_playChannels[i].SetUserID(COrvoSID());
    }
}

// Takes m_playLock itself, so it must not be called with that lock held.
void my_WebrtcVoe::StopReceiveChannels() {
    std::lock_guard<std::mutex> guard(m_playLock);
    for (unsigned i = 0; i < RECEIVE_CHANNELS; ++i) {
        if (!m_playChannels[i].IsActive()) continue;
        m_playChannels[i].StopPlay();
        m_playChannels[i].SetUserID(COrvoSID());
    }
}
