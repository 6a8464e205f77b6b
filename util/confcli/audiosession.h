// CConfAudioSession: the voice session. It enrols only once the conference's data connection is bound,
// sends voice (data flag 3) as audio-data messages on the network thread, making a caller on any other
// thread wait until it went out, delivers received voice under its lock, and picks the telephony
// server's identifier up from a session resource.
#pragma once

#include "RtMutex.h"
#include "confsession.h"

class CConfAudioSession : public CConfSession {
public:
    // The resource type that names the telephony server (set by its addition).
    enum : unsigned { RESOURCE_TCS_SERVER = 32 };

    CConfAudioSession(CConference& aConference, CSessionKey const& aKey);
    ~CConfAudioSession() override;

    int OpenWith(ISessionClientSink* aSink) override;
    int SendData(COrvoSID const& aDestID, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                 unsigned char* aData) override;
    int SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                      unsigned char* aData) override;
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority, unsigned aDataFlag,
                       unsigned aLength, unsigned char* aData, unsigned aLost) override;
    void OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) override;
    int NeedDatatrasp() override { return 1; }
    void SessClearData() override;

private:
    // Network thread: encrypts when asked to and sends; a packet that cannot be encrypted is not sent.
    int SendAudioData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aLength, unsigned char* aData);
    // The sent form of the hop: the caller waits, so its bytes and result slot stay valid.
    void SendAudioData_Net(COrvoSID aDest, DATA_Priority aPriority, unsigned aLength, unsigned char* aData,
                           int* aResult);

    // Held while the sink is set and while received voice is delivered; guards the voice buffer.
    CRtMutexThread m_voiceLock;
    CSecurityBuffer m_voiceSecurity;
};
