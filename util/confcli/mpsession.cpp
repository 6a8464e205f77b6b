/*
 * Splits outgoing data by its flag: the two media-play flags go through one shared buffer, which
 * is drained after each push, and other data is sent at once. The first buffered frame fixes the
 * destination. A matching channel update or a session clear empties the buffer and forgets that
 * destination, so the next buffered frame can set a new one.
 */
#include "mpsession.h"

#include "RtLog.h"

static CDataPackage* MakeMPPackage(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded) {
    return CMPPackage::CreatePackage(aPriority, aDataFlag, aEncoded);
}

CConfMPSession::CConfMPSession(CConference& aConference, CSessionKey const& aKey)
    : CConfSDSession(aConference, aKey), m_hasDestination(false) {
    RT_INFO_TRACE_THIS("CConfMPSession::CConfMPSession, ");
}

CConfMPSession::~CConfMPSession() {
    RT_INFO_TRACE_THIS("CConfMPSession::~CConfMPSession, ");
}

int CConfMPSession::SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag,
                                  unsigned aLength, unsigned char* aData) {
    bool const buffered = aDataFlag == MEDIA_FLAG_MP_I || aDataFlag == MEDIA_FLAG_MP_P;
    // Later frames leave the remembered destination as it is, even when their own differs, and
    // still share this buffer.
    if (buffered && !m_hasDestination) {
        m_buffer.Clear();
        m_destination = aDest;
        m_hasDestination = true;
    }
    return SendBufferedFrame(m_buffer, buffered ? &MakeMPPackage : nullptr,
                             "CConfMPSession::SessSenddData, SendData media play failed. ret=", aDest,
                             aPriority, aDataFlag, aLength, aData);
}

void CConfMPSession::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) {
    // A null array skips the loop but is still passed to the base class; forgetting the
    // destination ends the scan.
    for (unsigned i = 0; aChannels && i < aCount && m_hasDestination; ++i) {
        int const action = aChannels[i].GetUpdateType();
        if ((action == UPDATE_TYPE_DELETE || action == CHANNEL_ACTION_UNSUBSCRIBE) &&
            aChannels[i].GetChannel().GetChannelId() == m_destination)
            ForgetDestination();
    }
    CConfSDSession::OnChannelUpdate(aCount, aChannels);
}

void CConfMPSession::SessClearData() {
    CConfSDSession::SessClearData();
    ForgetDestination();
}

void CConfMPSession::ForgetDestination() {
    m_buffer.Clear();
    m_destination.Clear();
    m_hasDestination = false;
}
