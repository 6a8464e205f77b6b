// IAudio: the audio component's operations for the application; IAudioSink: its events, set by
// the JNI bridge. Slot orders are those the bridge is built against.
#pragma once

#include <jni.h>

class IConfData;

class IAudioSink {
public:
    virtual void OnOpenAudioConfirm(bool aOpen) = 0;
    // aUserId is a node id word. Called for a roster entry that is added, unless it is a telephone
    // user, and for a status change, even of a user the roster does not hold.
    virtual void OnUpdateDeviceStatus(unsigned long aUserId, bool aFlag, bool aMicOpen) = 0;
    virtual void OnConferenceSupportH323(bool aSupport, int aCodec) = 0;
    virtual void OnInviteH323Response(int aResult) = 0;
    virtual void OnSyncVoipCodec(int aCodec) = 0;
    virtual void OnAudioParamChanged(int aParam, short aFirst, short aSecond, short aThird) = 0;
    // The loudest speaker's node id word.
    virtual void OnMaxVoice(unsigned long aUserId) = 0;
    // aActive is passed as true for each listed speaker; aFlag tells whether the entry's own
    // active field is nonzero.
    virtual void OnActiveSpeaker(unsigned long aUserId, bool aActive, bool aFlag) = 0;
    virtual void OnLocalPcmData(unsigned char* aData, int aLength) = 0;

protected:
    // Protected and not virtual: a sink cannot be deleted through this interface, so its lifetime
    // stays with whoever implements it.
    ~IAudioSink() = default;
};

class IAudio {
public:
    // aUserId 0 means the own microphone; another id must be in the roster, else the request
    // fails.
    virtual int OpenAudio(int aOpen, unsigned long aUserId) = 0;
    virtual int SetStatus(int aStatus) = 0;
    virtual int SetConfData(IConfData* aConfData) = 0;
    virtual int GetAudioData(unsigned char* aData, int* aLength) = 0;
    virtual int SendData(unsigned char const* aData, int aLength) = 0;
    virtual int SetIsStartAudio(bool aStart) = 0;
    // Payload types 0, 8 and 18 select codecs 46, 45 and 40; another value keeps the codec chosen
    // before.
    virtual int SetSupportH323(bool aSupport, int aPayloadType) = 0;
    virtual int SetConfVoipCodec(int aCallResult) = 0;
    virtual int StartSend(int aCodec) = 0;
    virtual int StopSend() = 0;
    virtual int SetAudioCode(int aCode) = 0;
    virtual int SetRouteChange(int aRoute) = 0;
    // The destructor takes its vtable place here, between SetRouteChange and CreateVoe; moving it
    // shifts the slots of the operations below.
    virtual ~IAudio() = default;
    virtual int CreateVoe(JavaVM* aVm, jobject aContext) = 0;
    virtual int DestroyVoe() = 0;
    virtual int StartReceive() = 0;
    virtual int StopReceive() = 0;
    virtual int SetSpeakerVolume(int aVolume) = 0;
    virtual int SubscribeLocalPCMData(bool aWanted) = 0;
    virtual int EmptySink() = 0;
    virtual int GetRecordDeviceNum(int& aCount) = 0;
    virtual int GetRecordDeviceName(int aIndex, char* aName) = 0;
    virtual int SetRecordDevice(int aIndex) = 0;
    virtual int GetPlayoutDeviceNum(int& aCount) = 0;
    virtual int GetPlayoutDeviceName(int aIndex, char* aName) = 0;
    virtual int SetPlayoutDevice(int aIndex) = 0;
    virtual int SetPlayoutVolume(int aVolume) = 0;
    virtual int GetPlayoutVolume() = 0;
    virtual int SetRecordVolume(int aVolume) = 0;
    virtual int GetRecordVolume() = 0;
};
