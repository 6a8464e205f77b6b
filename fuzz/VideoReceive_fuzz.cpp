// Feeds any bytes to the video component's receive path, as the session delivers them: the first
// byte is the data flag, the second the continuity step, the rest the message. One component on a
// fake video session, with this user's channel known and a decoder thread open for one sender's
// node, serves every input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "FakeSession.h"
#include "VideoManager.h"
#include "VideoSinkRecorder.h"

namespace {

const unsigned kOwnNode = 0x01000200;
const unsigned kOwnChannel = 0x01000205;
const unsigned kRemoteNode = 0x01000300;

struct CVideoTarget {
    CVideoTarget() {
        session = bus.AddSession(CSessionKey(0x20, 1), COrvoSID(kOwnNode));
        COrvoRosterInfo self;
        self.SetNodeId(COrvoSID(kOwnNode));
        manager.SetSink(&sink);
        manager.SetUserInfo(self);
        manager.Attach(session);
        bus.Pump();
        CUpdateChannel channels[] = {
            CUpdateChannel(COrvoChannel(COrvoSID(kOwnChannel), COrvoSID(kOwnNode), 5, "\x01", 0), COrvoSID(), 0),
            CUpdateChannel(COrvoChannel(COrvoSID(kRemoteNode | 1), COrvoSID(kRemoteNode), 5, "cam", 0), COrvoSID(), 0)};
        manager.OnChannelUpdate(2, channels);
        manager.OpenVideo(kRemoteNode);
    }

    rttest::CFakeSessionBus bus;
    rttest::CFakeSession* session;
    rttest::CVideoSinkRecorder sink;
    CVideoManager manager;
};

CVideoTarget* s_target = nullptr;

// Before the logger goes at exit: the component's threads are stopped, and log, while it lives.
void DetachTarget() { s_target->manager.Detach(0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    // Made once: a component's detach waits for its frame in progress.
    if (!s_target) {
        s_target = new CVideoTarget;
        atexit(&DetachTarget);
    }
    if (aSize < 2) return 0;
    std::vector<unsigned char> message(aData + 2, aData + aSize);
    s_target->manager.OnReceiveData(COrvoSID(kRemoteNode), COrvoSID(kOwnChannel), DATA_PRIORITY_NORMAL, aData[0],
                                    static_cast<unsigned>(message.size()), message.empty() ? nullptr : message.data(),
                                    aData[1]);
    s_target->sink.Clear();
    s_target->bus.Pump();
    return 0;
}
