// CJNIAudio: the audio call wrapper. Every operation runs on the calling Java thread, under the
// wrapper's lock so that an exit cannot take the component away during a call, except OpenAudio,
// which is carried to the main worker thread.
#pragma once

#include <jni.h>

#include "IAudio.h"
#include "JNIComponentWrapper.h"
#include "RtMutex.h"

class CJNIAudio : public CJNIComponentWrapperT<IAudio> {
public:
    using CJNIComponentWrapperT::CJNIComponentWrapperT;
    virtual ~CJNIAudio() = default;

    // On the main worker thread the component's result (0 without one), else the post's.
    virtual int OpenAudio(int aOpen, unsigned long aUserId);
    virtual int SetStatus(int aStatus);
    virtual int CreateVoe(JavaVM* aVm, jobject aContext);
    virtual int DestroyVoe();
    virtual int StartSend(int aCodec);
    virtual int StopSend();
    virtual int StartReceive();
    virtual int StopReceive();
    virtual int SetSpeakerVolume(int aVolume);
    virtual int SubscribeLocalPCMData(bool aWanted);
    virtual int SetSupportH323(bool aSupport, int aPayloadType);
    virtual int SetConfVoipCodec(int aCallResult);

    // Waits for a call in progress; none reaches the component afterwards.
    void ClearTargets();
    // Whether the component is there (the natives refuse without it).
    bool HasComponent() const { return m_pComponent.load() != nullptr; }

private:
    // The component's operation under the lock; 0 without a component.
    template <class Call>
    int Direct(Call aCall);

    CRtMutexThread m_Mutex;
};
