// JniAudioSink: the audio component's events to the Java AudioCallback, each on the thread that
// raised it (the main worker thread, or an engine thread for the loudest speaker and local sound).
#pragma once

#include "IAudio.h"
#include "JniSinkBase.h"

class JniAudioSink : public IAudioSink, public CJniSinkBase {
public:
    void OnOpenAudioConfirm(bool aOpen) override;
    void OnUpdateDeviceStatus(unsigned long aUserId, bool aFlag, bool aMicOpen) override;
    void OnConferenceSupportH323(bool aSupport, int aCodec) override;
    void OnInviteH323Response(int aResult) override;
    void OnSyncVoipCodec(int aCodec) override;
    void OnAudioParamChanged(int aParam, short aFirst, short aSecond, short aThird) override;
    void OnMaxVoice(unsigned long aUserId) override;
    void OnActiveSpeaker(unsigned long aUserId, bool aActive, bool aFlag) override;
    void OnLocalPcmData(unsigned char* aData, int aLength) override;

private:
    template <class... Args>
    void Deliver(char const* aLine, char const* aName, char const* aSignature, Args... aArgs);
};
