#include "RelayedVideoContainer.h"

#include <memory>

#include "FakeConfData.h"
#include "FakeSession.h"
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

JavaVM* s_pVm = nullptr;
jobject s_RemoteCallback = nullptr;

// One side of the meeting: a real video component on its session of the bus.
struct CSide {
    explicit CSide(rttest::CFakeSession* aSession) : session(aSession) {}
    rttest::CFakeSession* session;
    CVideoManager manager;
};

}  // namespace

// Both sides enrolled on the bus, the frame flags relayed between them off the main worker thread.
struct CRelayedVideoMeeting {
    CRelayedVideoMeeting() {
        // The own channel reaches every other video session of the bus.
        bus.AddChannel(COrvoChannel(COrvoSID(kOwnChannel), COrvoSID(kOwnNode), 5, "\x01", 0));
        own.reset(new CSide(bus.AddSession(CSessionKey(kVideoSessionType, 1), COrvoSID(kOwnNode))));
        remote.reset(new CSide(bus.AddSession(CSessionKey(kVideoSessionType, 1), COrvoSID(kRemoteNode))));
        remoteSink.SetJavaEnv(s_pVm, s_RemoteCallback);
        remote->manager.SetSink(&remoteSink);
        own->manager.SetConfData(&confData);
        COrvoRosterInfo self;
        self.SetNodeId(COrvoSID(kOwnNode));
        own->manager.SetUserInfo(self);
        for (CSide* side : {own.get(), remote.get()}) side->manager.Attach(side->session);
        bus.Pump();
        own->manager.SetLocalChannelForTest(COrvoChannel(COrvoSID(kOwnChannel), COrvoSID(kOwnNode),
                                                         CVideoManager::CHANNEL_TYPE_CAMERA, "\x01", 0));
        remote->manager.OpenDecoderForTest(kOwnNode);
        relay.reset(new rttest::CSessionRelay(bus, kFrameFlags));
    }
    // The relay stops first, so that nothing reaches a side that is leaving.
    ~CRelayedVideoMeeting() {
        relay.reset();
        for (CSide* side : {own.get(), remote.get()}) side->manager.Detach(0);
    }

    rttest::CFakeSessionBus bus;
    rttest::CFakeConfData confData;
    JniVideoSink remoteSink;
    std::unique_ptr<CSide> own, remote;
    std::unique_ptr<rttest::CSessionRelay> relay;
};

namespace {

// The sides were made on the main worker thread, where their timers run: they go there too.
void Unmake(CRelayedVideoMeeting*& aMeeting) {
    CRelayedVideoMeeting* meeting = aMeeting;
    aMeeting = nullptr;
    if (!meeting) return;
    if (OnMainWorkerThread() || !m_pMainThread)
        delete meeting;
    else
        RunOnTestThread(1, [meeting] { delete meeting; });
}

}  // namespace

// Only at the process's end, after the threads have gone.
CRelayedVideoContainer::~CRelayedVideoContainer() {
    delete m_pMeeting;
}

int CRelayedVideoContainer::ConfInit(char*, int) {
    Unmake(m_pMeeting);
    m_pMeeting = new CRelayedVideoMeeting();
    return 0;
}

int CRelayedVideoContainer::ConfExit(char*, int) {
    Unmake(m_pMeeting);
    return 0;
}

CJniComponentSet CRelayedVideoContainer::GetComponentSet() {
    CJniComponentSet set;
    if (m_pMeeting) set.pVideo = &m_pMeeting->own->manager;
    return set;
}

void CRelayedVideoContainer::SetMeetingSinks(CJniMeetingSinks const& aSinks) {
    if (m_pMeeting) m_pMeeting->own->manager.SetSink(aSinks.pVideo);
}

int CRelayedVideoContainer::Use(JavaVM* aVm, jobject aRemoteCallback) {
    JNIEnv* env = nullptr;
    if (aVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) return 0;
    if (s_RemoteCallback) env->DeleteGlobalRef(s_RemoteCallback);
    s_pVm = aVm;
    s_RemoteCallback = env->NewGlobalRef(aRemoteCallback);
    JniSetComponentHostFactory(&CRelayedVideoContainer::Create);
    return static_cast<int>(kOwnNode);
}

IJniComponentHost* CRelayedVideoContainer::Create() {
    return new CRelayedVideoContainer();
}
