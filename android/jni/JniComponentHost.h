// IJniComponentHost: the bridge's face of the component container. The controller makes one for
// the life of the process; each start makes the components through it and each exit unmakes them.
// A test build may replace how it is made, to put recording components in place of the real ones.
#pragma once

class IConfClient;
class IConfClientSink;
class IChatComponent;
class IVideoComponent;
class IAudioComponent;
class IDSComponent;
class IASComponent;
class IFTComponent;
class IIMClientComponent;

// The components the bridge reaches, in the container's set order; any may be null. Conference
// control as the operations the bridge calls, the others as the container's facades.
struct CJniComponentSet {
    IConfClient* pConfClient = nullptr;
    IChatComponent* pChat = nullptr;
    IVideoComponent* pVideo = nullptr;
    IAudioComponent* pAudio = nullptr;
    IDSComponent* pDs = nullptr;
    IASComponent* pAs = nullptr;
    IFTComponent* pFt = nullptr;
    IIMClientComponent* pImClient = nullptr;
};

class IJniComponentHost {
public:
    virtual ~IJniComponentHost() = default;
    virtual int ConfInit(char* aData, int aLength) = 0;
    virtual int ConfExit(char* aData, int aLength) = 0;
    virtual CJniComponentSet GetComponentSet() = 0;
    // Sets the sink of conference control, when it exists.
    virtual void SetConfClientSink(IConfClientSink* aSink) = 0;
};

typedef IJniComponentHost* (*JniComponentHostFactory)();

// The component container of subsystem 6.
IJniComponentHost* JniCreateDefaultComponentHost();
// Used by the controller's first start instead of the default (null restores it).
void JniSetComponentHostFactory(JniComponentHostFactory aFactory);
JniComponentHostFactory JniGetComponentHostFactory();
