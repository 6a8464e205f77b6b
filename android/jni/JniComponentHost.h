// IJniComponentHost: the bridge's face of the component container. The controller makes one for
// the life of the process; each start makes the components through it and each exit unmakes them.
// A test build may replace how it is made, to put recording components in place of the real ones.
#pragma once

class IConfClient;
class IConfClientSink;
class IChat;
class IChatSink;
class IVideo;
class IVideoSink;
class IAudio;
class IAudioSink;
class IDs;
class IDsSink;
class IAS;
class IASSink;
class IFt;
class IFtSink;
class IIMClientComponent;

// The components the bridge reaches, in the container's set order; any may be null. Those with a
// Java face as the operations the bridge calls, the others as the container's facades.
struct CJniComponentSet {
    IConfClient* pConfClient = nullptr;
    IChat* pChat = nullptr;
    IVideo* pVideo = nullptr;
    IAudio* pAudio = nullptr;
    IDs* pDs = nullptr;
    IAS* pAs = nullptr;
    IFt* pFt = nullptr;
    IIMClientComponent* pImClient = nullptr;
};

// The sinks of the in-meeting components, set on them at each start.
struct CJniMeetingSinks {
    IChatSink* pChat = nullptr;
    IASSink* pAs = nullptr;
    IDsSink* pDs = nullptr;
    IAudioSink* pAudio = nullptr;
    IVideoSink* pVideo = nullptr;
    IFtSink* pFt = nullptr;
};

class IJniComponentHost {
public:
    virtual ~IJniComponentHost() = default;
    virtual int ConfInit(char* aData, int aLength) = 0;
    virtual int ConfExit(char* aData, int aLength) = 0;
    virtual CJniComponentSet GetComponentSet() = 0;
    // Sets the sink of conference control, when it exists.
    virtual void SetConfClientSink(IConfClientSink* aSink) = 0;
    // Sets each sink on its component, for the components that exist.
    virtual void SetMeetingSinks(CJniMeetingSinks const& aSinks) = 0;
};

typedef IJniComponentHost* (*JniComponentHostFactory)();

// The component container of subsystem 6.
IJniComponentHost* JniCreateDefaultComponentHost();
// Used by the controller's first start instead of the default (null restores it).
void JniSetComponentHostFactory(JniComponentHostFactory aFactory);
JniComponentHostFactory JniGetComponentHostFactory();
