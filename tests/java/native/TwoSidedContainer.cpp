/*
 * Builds both sides of a meeting in one process, the own side driven by the bridge and the other
 * side reporting to Java callbacks. Use stores the VM and the callbacks and registers the factory;
 * ConfInit then makes a CTwoSidedMeeting, whose constructor wires one fake bus for video and one
 * for sharing. GetComponentSet and SetMeetingSinks deal with the own side. The static PumpAndView
 * finds the meeting through s_pRunning, which ConfInit sets and Unmake clears.
 */
#include "TwoSidedContainer.h"

#include <memory>

#include "AS.h"
#include "AsTestKit.h"
#include "FakeConfData.h"
#include "FakeSession.h"
#include "IASComponent.h"
#include "JniASSink.h"
#include "JniConfController.h"
#include "JniVideoSink.h"
#include "OrvoChannel.h"
#include "RecordingContainer.h"
#include "RtThread.h"
#include "SessionKey.h"
#include "SessionRelay.h"
#include "VideoManager.h"

namespace {

unsigned const kOwnNode = 0x01000200;
unsigned const kOwnChannel = 0x01000205;
unsigned const kRemoteNode = 0x01000300;
unsigned short const kVideoSessionType = 0x20;
// The data flags the video component sends its frames with, one for each scalability priority.
std::vector<unsigned> const kFrameFlags = {6, 7, 8, 9, 10};

// Use has to fill in the VM and both callbacks before ConfInit, since the meeting's constructor
// hands them to the other side's sinks.
JavaVM* s_pVm = nullptr;
jobject s_VideoCallback = nullptr;
jobject s_ShareCallback = nullptr;
// Borrowed: the container's m_pMeeting owns the meeting.
CTwoSidedMeeting* s_pRunning = nullptr;

// One side's video: a real video component on its session of the bus.
struct CVideoSide {
    explicit CVideoSide(rttest::CFakeSession* aSession) : session(aSession) {}
    rttest::CFakeSession* session;
    CVideoManager manager;
};

// One side's sharing: a real sharing component on its session of the sharing bus.
struct CShareSide {
    // The side keeps a bare pointer to the session it gets from the bus, but creates its own
    // component and destroys it in its destructor.
    CShareSide(rttest::CFakeSessionBus& aBus, unsigned aWord) : session(astest::AddSharingSession(aBus, aWord)) {
        IASComponent::CreateInstance(&component);
    }
    ~CShareSide() { IASComponent::DestoryInstance(&component); }
    // A copy would share component, and both destructors would then pass the same instance to
    // DestoryInstance.
    CShareSide(CShareSide const&) = delete;
    CShareSide& operator=(CShareSide const&) = delete;
    CAsMgr& Mgr() { return component->GetImpl()->GetMgr(); }
    rttest::CFakeSession* session;
    IASComponent* component = nullptr;
};

}  // namespace

// Both sides enrolled, each knowing the other; the video frames relayed off the main worker thread.
struct CTwoSidedMeeting {
    CTwoSidedMeeting() {
        // The own channel reaches every video session of the bus at its enrolment: the sender learns
        // its channel from it.
        videoBus.AddChannel(COrvoChannel(COrvoSID(kOwnChannel), COrvoSID(kOwnNode),
                                         CVideoManager::CHANNEL_TYPE_CAMERA, "\x01", 0));
        ownVideo.reset(new CVideoSide(videoBus.AddSession(CSessionKey(kVideoSessionType, 1), COrvoSID(kOwnNode))));
        // Both video sessions use the same key and differ by node id.
        otherVideo.reset(new CVideoSide(videoBus.AddSession(CSessionKey(kVideoSessionType, 1), COrvoSID(kRemoteNode))));
        otherVideoSink.SetJavaEnv(s_pVm, s_VideoCallback);
        // The sink is in place before Attach, so the side already has somewhere to report when
        // enrolment begins.
        otherVideo->manager.SetSink(&otherVideoSink);
        ownVideo->manager.SetConfData(&confData);
        COrvoRosterInfo self;
        self.SetNodeId(COrvoSID(kOwnNode));
        ownVideo->manager.SetUserInfo(self);
        // Both sides attach before the bus is pumped, so one Pump serves the enrolment of both.
        for (CVideoSide* side : {ownVideo.get(), otherVideo.get()}) side->manager.Attach(side->session);
        videoBus.Pump();
        otherVideo->manager.OpenVideo(kOwnNode);
        // The relay comes last of the video steps, after the direct Pump and once both sides are
        // attached.
        relay.reset(new rttest::CSessionRelay(videoBus, kFrameFlags));

        astest::AddSharingChannels(shareBus);
        conference.reset(new astest::CConferenceSide(shareBus));
        ownShare.reset(new CShareSide(shareBus, astest::kA));
        otherShare.reset(new CShareSide(shareBus, astest::kB));
        otherShareSink.SetJavaEnv(s_pVm, s_ShareCallback);
        otherShareSink.SetIsReceive(true);
        otherShare->component->SetSink(&otherShareSink);
        for (CShareSide* side : {ownShare.get(), otherShare.get()}) {
            side->component->Attach(side->session);
            COrvoRosterInfo own;
            // Each side gets its own id: kA for the own side, kB for the other, matching the words
            // their sessions were added with.
            own.SetNodeId(astest::Sid(side == ownShare.get() ? astest::kA : astest::kB));
            side->component->SetUserInfo(own);
        }
        shareBus.Pump();
        // Each side is told of the other after the pump, once both have attached.
        Know(*ownShare, astest::kB);
        Know(*otherShare, astest::kA);
    }
    // The relay stops first, so that nothing reaches a side that is leaving.
    ~CTwoSidedMeeting() {
        relay.reset();
        for (CVideoSide* side : {ownVideo.get(), otherVideo.get()}) side->manager.Detach(0);
        ownShare.reset();
        otherShare.reset();
    }
    // Passes a one-entry roster update for aOther straight to the side's manager data, without
    // going through the bus.
    static void Know(CShareSide& aSide, unsigned aOther) {
        CUpdateSessRoster change(CSessRosterInfo(astest::Sid(aOther), 0, CRtString()), 0);
        aSide.component->GetImpl()->GetMgrData().OnRosterUpdate(1, &change);
    }

    // Members are destroyed in reverse order, so their order here matters: the bus, confData and
    // the sink outlive the video sides that work with them.
    rttest::CFakeSessionBus videoBus;
    rttest::CFakeConfData confData;
    JniVideoSink otherVideoSink;
    std::unique_ptr<CVideoSide> ownVideo, otherVideo;
    std::unique_ptr<rttest::CSessionRelay> relay;
    rttest::CFakeSessionBus shareBus;
    std::unique_ptr<astest::CConferenceSide> conference;
    // Declared before the sharing sides so that it outlives them, as the other side's component
    // was given its address.
    JniASSink otherShareSink;
    std::unique_ptr<CShareSide> ownShare, otherShare;
};

namespace {

// The sides were made on the main worker thread, where their timers run: they go there too.
void Unmake(CTwoSidedMeeting*& aMeeting) {
    // The caller's pointer and s_pRunning are cleared first, so neither names the meeting while it
    // is being deleted.
    CTwoSidedMeeting* meeting = aMeeting;
    aMeeting = nullptr;
    s_pRunning = nullptr;
    if (!meeting) return;
    // With no main worker thread, RunOnTestThread(1) would drop the call and the meeting would
    // leak, so it is deleted right here.
    if (OnMainWorkerThread() || !m_pMainThread)
        delete meeting;
    else
        RunOnTestThread(1, [meeting] { delete meeting; });
}

}  // namespace

// Only at the process's end, after the threads have gone.
CTwoSidedContainer::~CTwoSidedContainer() {
    delete m_pMeeting;
}

int CTwoSidedContainer::ConfInit(char*, int) {
    Unmake(m_pMeeting);
    m_pMeeting = new CTwoSidedMeeting();
    // Set after the constructor has finished, so PumpAndView finds a fully wired meeting.
    s_pRunning = m_pMeeting;
    return 0;
}

int CTwoSidedContainer::ConfExit(char*, int) {
    Unmake(m_pMeeting);
    return 0;
}

CJniComponentSet CTwoSidedContainer::GetComponentSet() {
    CJniComponentSet set;
    if (!m_pMeeting) return set;
    set.pVideo = &m_pMeeting->ownVideo->manager;
    set.pAs = m_pMeeting->ownShare->component;
    return set;
}

void CTwoSidedContainer::SetMeetingSinks(CJniMeetingSinks const& aSinks) {
    if (!m_pMeeting) return;
    m_pMeeting->ownVideo->manager.SetSink(aSinks.pVideo);
    m_pMeeting->ownShare->component->SetSink(aSinks.pAs);
}

int CTwoSidedContainer::Use(JavaVM* aVm, jobject aVideoCallback, jobject aShareCallback) {
    JNIEnv* env = nullptr;
    // GetEnv succeeds on a thread already attached to the VM; otherwise 0 is returned and the
    // earlier callbacks and factory stay as they were.
    if (aVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return 0;
    // References held from an earlier Use are released before they are overwritten.
    for (jobject* held : {&s_VideoCallback, &s_ShareCallback})
        if (*held) env->DeleteGlobalRef(*held);
    s_pVm = aVm;
    // Global references, because the callbacks are used after this native call has returned, when
    // local ones are no longer valid.
    s_VideoCallback = env->NewGlobalRef(aVideoCallback);
    s_ShareCallback = env->NewGlobalRef(aShareCallback);
    JniSetComponentHostFactory(&CTwoSidedContainer::Create);
    return static_cast<int>(kOwnNode);
}

IJniComponentHost* CTwoSidedContainer::Create() {
    return new CTwoSidedContainer();
}

bool CTwoSidedContainer::PumpAndView() {
    bool viewing = false;
    // The lambda may write to viewing because RunOnTestThread waits for it. Without a main worker
    // thread it does not run, and the result stays false.
    RunOnTestThread(1, [&viewing] {
        CTwoSidedMeeting* meeting = s_pRunning;
        if (!meeting) return;
        meeting->shareBus.Pump();
        CShareSide& other = *meeting->otherShare;
        if (other.Mgr().GetState() == AS_STATE_AVAILABLE) other.component->SubscribeWithMode(1);
        // The state is read again after subscribing, so the result tells whether the other side
        // views now, not whether it has asked to. A test can call again until it is true.
        viewing = other.Mgr().GetState() == AS_STATE_VIEWING;
    });
    return viewing;
}
