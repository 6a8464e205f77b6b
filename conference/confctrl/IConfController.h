// IConfController: starting and stopping the meeting's components; IConfControllerSink: its report;
// tagComponentSet: the nine components as the JNI bridge reads them.
#pragma once

class IASComponent;
class IAudioComponent;
class IChatComponent;
class IConfClientComponent;
class IConfDataComponent;
class IDSComponent;
class IFTComponent;
class IIMClientComponent;
class IVideoComponent;

struct tagComponentSet {
    IConfClientComponent* ConfClient = nullptr;
    IChatComponent* Chat = nullptr;
    IVideoComponent* Video = nullptr;
    IAudioComponent* Audio = nullptr;
    IConfDataComponent* ConfData = nullptr;
    IDSComponent* DS = nullptr;
    IASComponent* AS = nullptr;
    IFTComponent* FT = nullptr;
    IIMClientComponent* IMClient = nullptr;
};

class IConfControllerSink {
public:
    virtual void OnConfInit(int aResult) = 0;
    virtual void OnConfExit(int aResult) = 0;

protected:
    ~IConfControllerSink() = default;
};

class IConfController {
public:
    // The texts take no part.
    virtual int ConfInit(char* aParam, int aLength) = 0;
    virtual int ConfExit(char* aParam, int aLength) = 0;
    virtual ~IConfController() = default;
};
