// IQvVoeExWrapper: the outside voice engine (capture, voice encoding, echo control, play channels)
// as the audio component and the voice-engine JNI library call it; IQvVoeExWrapperSink: its
// callbacks, made on the engine's own threads. The slot order is the engine library's.
#pragma once

#include <jni.h>

class IQvVoeExWrapperSink {
public:
    virtual ~IQvVoeExWrapperSink() = default;
    // One encoded packet: a 12-byte RTP header without contributing sources, then the payload.
    virtual void OnSendPacket(unsigned char* aPacket, int aLength, short aEnergy) = 0;
    // Recorded audio, for local recording and the local PCM callback.
    virtual void OnRecordData(unsigned char* aData, int aLength) = 0;
};

class IQvVoeExWrapper {
public:
    // Never called by this system.
    virtual int Reserved1() = 0;
    virtual int Reserved2() = 0;
    // Non-zero when the engine is ready.
    virtual int InitVoiceEngine(char const* aWorkFolder, int aFlag, JavaVM* aVm, jobject aContext) = 0;
    virtual int UnInitVoiceEngine() = 0;
    // Null clears the sink.
    virtual int SetVoeSink(IQvVoeExWrapperSink* aSink) = 0;
    // Never called by this system.
    virtual int Reserved3() = 0;
    // Non-zero when capture started.
    virtual int StartRecord(int aCodec) = 0;
    // Never called by this system.
    virtual int Reserved4() = 0;
    virtual int StopRecord(int aFlag) = 0;
    virtual int SetProcessStatus(int aKind, int aOn) = 0;
    virtual int SetAecmMode(int aMode) = 0;
    // Non-zero and *aChannelId written when created.
    virtual int CreatePlayChannel(int* aChannelId) = 0;
    // One packet of the form OnSendPacket hands over.
    virtual int InputPlayData(int aChannelId, unsigned char* aPacket, int aLength) = 0;
    // Non-zero when playing.
    virtual int StartPlay(int aChannelId) = 0;
    virtual int StopPlayChannel(int aChannelId) = 0;
    virtual int DestroyPlayChannel(int* aChannelId) = 0;

protected:
    // The engine object lives as long as the process; its users never delete it.
    ~IQvVoeExWrapper() = default;
};

// Makes one engine object: non-zero and a non-null object mean success.
extern "C" int CreateQvVoeExWrapper(IQvVoeExWrapper** aOut);
