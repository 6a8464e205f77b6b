/*
 * Gives voice its own path through a session and leaves data with other flags to CConfSession.
 * Outgoing voice hops to the network thread, is encrypted there if the session asks for it, and
 * goes to the conference as an audio-data message. Incoming voice is delivered with the same lock
 * and security buffer that encryption uses. Resource updates are scanned for the telephony
 * server's identifier before they reach the sink.
 */
#include "audiosession.h"

#include "OrvoSvrDataPdu.h"
#include "RtDebug.h"
#include "RtFunctor.h"
#include "RtLog.h"
#include "confconnection.h"
#include "conference.h"
#include "confprovider.h"

CConfAudioSession::CConfAudioSession(CConference& aConference, CSessionKey const& aKey)
    : CConfSession(aConference, aKey) {
    RT_INFO_TRACE_THIS("CConfAudioSession::CConfAudioSession, ");
}

CConfAudioSession::~CConfAudioSession() {
    RT_INFO_TRACE_THIS("CConfAudioSession::~CConfAudioSession, ");
}

int CConfAudioSession::OpenWith(ISessionClientSink* aSink) {
    CRtMutexGuardT<CRtMutexThread> guard(m_voiceLock);
    return CConfSession::OpenWith(aSink);
}

int CConfAudioSession::SendData(COrvoSID const& aDestID, DATA_Priority aPriority, unsigned aDataFlag,
                                unsigned aLength, unsigned char* aData) {
    if (aDataFlag != CONF_DATA_FLAG_VOICE) return CConfSession::SendData(aDestID, aPriority, aDataFlag, aLength, aData);
    // State and arguments are checked on the caller's thread, so a bad call fails without the hop.
    if (m_status != SESSION_STATUS_ENROLLED) return RT_ERROR_INVALID_STATE;
    RT_ASSERTE_RETURN(aLength && aData, RT_ERROR_INVALID_ARG);
    // Run at once on the network thread, else sent there: the caller's bytes are used in place.
    int result = RT_ERROR_FAILURE;
    int rv = CConfProvider::Instance()->Switch2NetThread(
        Bind::bind(CRtBindAutoPtrWrapper<CConfAudioSession>(this), &CConfAudioSession::SendAudioData_Net, aDestID,
                   aPriority, aLength, aData, &result),
        0);
    // Two failures are possible: rv says the hop itself failed and the send never ran, while
    // result is what the send returned.
    return RT_FAILED(rv) ? rv : result;
}

void CConfAudioSession::SendAudioData_Net(COrvoSID aDest, DATA_Priority aPriority, unsigned aLength,
                                          unsigned char* aData, int* aResult) {
    *aResult = SendAudioData(aDest, aPriority, aLength, aData);
}

int CConfAudioSession::SendAudioData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aLength,
                                     unsigned char* aData) {
    if (!m_encryptData) return SessSenddData(aDest, aPriority, CONF_DATA_FLAG_VOICE, aLength, aData);
    // Held until the send returns, because the encrypted bytes sit in m_voiceSecurity, which
    // received voice also uses. Unencrypted voice skips the lock, as it is sent straight from the
    // caller's bytes.
    CRtMutexGuardT<CRtMutexThread> guard(m_voiceLock);
    unsigned char* encrypted = nullptr;
    unsigned encryptedLength = 0;
    int rv = CryptData_i(1, aData, aLength, encrypted, encryptedLength, m_voiceSecurity);
    if (RT_FAILED(rv)) return rv;
    return SessSenddData(aDest, aPriority, CONF_DATA_FLAG_VOICE, encryptedLength, encrypted);
}

int CConfAudioSession::SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag,
                                     unsigned aLength, unsigned char* aData) {
    if (aDataFlag != CONF_DATA_FLAG_VOICE) return CConfSession::SessSenddData(aDest, aPriority, aDataFlag, aLength, aData);
    RT_ASSERTE_RETURN(m_conference, RT_ERROR_INVALID_STATE);
    // The length is passed explicitly because voice bytes may contain zeros, which would end a
    // plain C string early.
    COrvoSvrAudioDataPdu pdu(aDest, CRtString(reinterpret_cast<char const*>(aData), aLength));
    return m_conference->SendData(&pdu, aPriority, CONF_DATA_FLAG_VOICE);
}

void CConfAudioSession::OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                                      unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned aLost) {
    if (aDataFlag != CONF_DATA_FLAG_VOICE) {
        CConfSession::OnReceiveData(aSrcID, aDstID, aPriority, aDataFlag, aLength, aData, aLost);
        return;
    }
    CRtMutexGuardT<CRtMutexThread> guard(m_voiceLock);
    DeliverData(aSrcID, aDstID, aPriority, aDataFlag, aLength, aData, aLost, m_voiceSecurity);
}

void CConfAudioSession::OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) {
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    // A null array skips the scan, yet the update is still forwarded below.
    for (unsigned i = 0; aResources && i < aCount; ++i) {
        COrvoResource const& resource = aResources[i].GetRecord();
        if (resource.GetType() != RESOURCE_TCS_SERVER) continue;
        if (aResources[i].GetUpdateType() == UPDATE_TYPE_ADD && m_conference) {
            // The identifier's 12 bytes lead the 256-byte value buffer.
            CRtMessageBlock text(COrvoResource::VALUE_SIZE, resource.GetValueText(),
                                 CRtMessageBlock::WRAPS_CALLER_DATA, COrvoResource::VALUE_SIZE);
            COrvoSID server;
            if (RT_SUCCEEDED(server.Decode(text))) {
                m_conference->SetTcsServerID(server);
                RT_INFO_TRACE_THIS("CConfAudioSession::OnUpdateResource, received m_tcs_serverID=" << server);
            }
        }
        // The scan ends at the first resource of this type, added or not, so one update sets at
        // most one server identifier.
        break;
    }
    // The sink gets the whole list, including the resource read here.
    m_sessSink->OnUpdateResource(aCount, aResources);
}

void CConfAudioSession::SessClearData() {
    CConfSession::SessClearData();
    // Keeps the buffer from being freed while another thread encrypts or delivers voice with it.
    CRtMutexGuardT<CRtMutexThread> guard(m_voiceLock);
    m_voiceSecurity.Free();
}
