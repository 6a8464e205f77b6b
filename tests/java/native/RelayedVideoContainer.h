// CRelayedVideoContainer: a test build's component container whose only component is a real video
// component on a fake session, relayed to a second real video component (the other side) whose
// sink is a bridge video sink bound to a Java callback of the test's own. Frames the Java side sends
// through the bridge thus come back to Java decoded, the way another participant would see them.
#pragma once

#include <jni.h>

#include "JniComponentHost.h"

struct CRelayedVideoMeeting;

class CRelayedVideoContainer : public IJniComponentHost {
public:
    ~CRelayedVideoContainer() override;

    int ConfInit(char* aData, int aLength) override;
    int ConfExit(char* aData, int aLength) override;
    CJniComponentSet GetComponentSet() override;
    void SetConfClientSink(IConfClientSink*) override {}
    void SetMeetingSinks(CJniMeetingSinks const& aSinks) override;

    // Before the first start: the controller makes this container, whose other side calls
    // aRemoteCallback (a video callback object). Returns the node id the frames are sent from.
    static int Use(JavaVM* aVm, jobject aRemoteCallback);
    static IJniComponentHost* Create();

private:
    CRelayedVideoMeeting* m_pMeeting = nullptr;
};
