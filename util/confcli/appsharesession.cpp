/*
 * Sends application-sharing data through SendBufferedFrame, handing it the session's one buffer
 * and, for the two frame flags, a function that wraps the encoded block as a CASPackage.
 */
#include "appsharesession.h"

#include "RtDebug.h"
#include "RtLog.h"
#include "conference.h"

static CDataPackage* MakeASPackage(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded) {
    return CASPackage::CreatePackage(aPriority, aDataFlag, aEncoded);
}

CConfASSession::CConfASSession(CConference& aConference, CSessionKey const& aKey) : CConfSession(aConference, aKey) {
    RT_INFO_TRACE_THIS("CConfASSession::CConfASSession, ");
}

CConfASSession::~CConfASSession() {
    RT_INFO_TRACE_THIS("CConfASSession::~CConfASSession, ");
}

int CConfASSession::SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag,
                                  unsigned aLength, unsigned char* aData) {
    // Data with any other flag gets a null package maker.
    bool const buffered = aDataFlag == MEDIA_FLAG_AS_I || aDataFlag == MEDIA_FLAG_AS_P;
    return SendBufferedFrame(m_buffer, buffered ? &MakeASPackage : nullptr,
                             "CConfASSession::SessSenddData, SendData video failed. ret=", aDest, aPriority, aDataFlag,
                             aLength, aData);
}

void CConfASSession::SessClearData() {
    CConfSession::SessClearData();
    // Waiting frames go with the session's other data, so none is left over after the clear.
    m_buffer.Clear();
}
