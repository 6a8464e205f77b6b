// IJniComponentHost: the bridge's face of the component container. The controller makes one for
// the life of the process; each start makes the components through it and each exit unmakes them.
// A test build may replace how it is made, to put recording components in place of the real ones.
#pragma once

class IConfClient;
class IChat;
class IVideo;
class IAudio;
class IDs;
class IAS;
class IFt;
class IIMClient;

// The components the bridge reaches, in the container's set order; any may be null.
struct CJniComponentSet {
    IConfClient* pConfClient = nullptr;
    IChat* pChat = nullptr;
    IVideo* pVideo = nullptr;
    IAudio* pAudio = nullptr;
    IDs* pDs = nullptr;
    IAS* pAs = nullptr;
    IFt* pFt = nullptr;
    IIMClient* pImClient = nullptr;
};

class IJniComponentHost {
public:
    virtual ~IJniComponentHost() = default;
    virtual int ConfInit(char* aData, int aLength) = 0;
    virtual int ConfExit(char* aData, int aLength) = 0;
    virtual CJniComponentSet GetComponentSet() = 0;
};

typedef IJniComponentHost* (*JniComponentHostFactory)();

// The container of this build, or null where none is linked yet.
IJniComponentHost* JniCreateDefaultComponentHost();
// Used by the controller's first start instead of the default (null restores it).
void JniSetComponentHostFactory(JniComponentHostFactory aFactory);
JniComponentHostFactory JniGetComponentHostFactory();
