// IAudioComponent: the audio component (type 9) as the container makes it and the bridge drives
// it: a facade whose every operation goes to its my_WebrtcVoe.
#pragma once

#include "ComponentBase.h"
#include "IAudio.h"

// A declaration is enough for the pointer member and keeps the implementation's headers away from
// users of the component.
class my_WebrtcVoe;

// With two base classes, the IAudio part lies at another address than the IComponentBaseEx part,
// so pointers must be converted by the compiler and not reinterpreted.
class IAudioComponent : public IComponentBaseEx, public IAudio {
public:
    // A null aOut gives RT_ERROR_INVALID_ARG and makes nothing.
    static int CreateInstance(IAudioComponent** aOut);
    // Empties the engine's sink first, so that no engine thread calls into the component any more.
    static int DestoryInstance(IAudioComponent** aComponent);

    _COMPONENT_TYPE GetComponentType() const override;
    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    int SetSecurity(bool aOn) override;
    int BeginRecord(bool aBegin) override;
    int SetH323UserInside(bool aInside) override;
    int SetSvcSupportFlag(bool aSvc) override;
    int CreateVoe(JavaVM* aVm, jobject aContext) override;
    int DestroyVoe() override;
    int StartReceive() override;
    int StopReceive() override;
    int SetSpeakerVolume(int aVolume) override;
    int SubscribeLocalPCMData(bool aWanted) override;
    int EmptySink() override;
    int SendData(unsigned char const* aData, int aLength) override;
    int GetAudioData(unsigned char* aData, int* aLength) override;
    // Declared here and not in IAudio, so a caller needs an IAudioComponent pointer to set the
    // sink.
    virtual int SetSink(IAudioSink* aSink);
    int OpenAudio(int aOpen, unsigned long aUserId) override;
    int SetStatus(int aStatus) override;
    int SetSupportH323(bool aSupport, int aPayloadType) override;
    int SetConfVoipCodec(int aCallResult) override;
    int StartSend(int aCodec) override;
    int StopSend() override;
    int SetConfData(IConfData* aConfData) override;
    int SetIsStartAudio(bool aStart) override;
    int SetAudioCode(int aCode) override;
    int GetRecordDeviceNum(int& aCount) override;
    int GetRecordDeviceName(int aIndex, char* aName) override;
    int SetRecordDevice(int aIndex) override;
    int GetPlayoutDeviceNum(int& aCount) override;
    int GetPlayoutDeviceName(int aIndex, char* aName) override;
    int SetPlayoutDevice(int aIndex) override;
    int SetPlayoutVolume(int aVolume) override;
    int GetPlayoutVolume() override;
    int SetRecordVolume(int aVolume) override;
    int GetRecordVolume() override;
    int SetRouteChange(int aRoute) override;
    ~IAudioComponent() override;

    // Both copies would delete the same m_pImpl.
    IAudioComponent(IAudioComponent const&) = delete;
    IAudioComponent& operator=(IAudioComponent const&) = delete;

private:
    // Private, so that instances come from CreateInstance.
    IAudioComponent();

    // Owned: made in the constructor, deleted in the destructor and not replaced in between, so
    // the forwarding methods use it without a null test.
    my_WebrtcVoe* m_pImpl;
};
