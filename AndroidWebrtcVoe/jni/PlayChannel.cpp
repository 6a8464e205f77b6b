/*
 * Drives one engine play channel: created at the first StartPlay, fed by ProcessInput, and kept
 * through StopPlay so that a later StartPlay reuses it. Without an engine the operations do
 * nothing.
 */
#include "PlayChannel.h"

#include "RtLog.h"

CPlayChannel::~CPlayChannel() {
    StopPlay();
    if (m_nChannelId >= 0 && m_pEngine) {
        m_pEngine->DestroyPlayChannel(&m_nChannelId);
        m_nChannelId = -1;
    }
}

int CPlayChannel::StartPlay() {
    if (!m_pEngine) return 0;
    // -1 means no engine channel yet; the engine answers 0 for failure.
    if (m_nChannelId == -1 && m_pEngine->CreatePlayChannel(&m_nChannelId) == 0) {
        m_nChannelId = -1;
        RT_INFO_TRACE_THIS("16 AVComponent: my_WebrtcVoe::CPlayChannel::StartPlay, m_VoeWrapper->CreatePlayChannel "
                           "Failed");
        return 0;
    }
    // On failure the channel stays inactive but keeps its id, so the next StartPlay tries again
    // without creating another.
    if (m_pEngine->StartPlay(m_nChannelId) != 0) {
        m_bActive = true;
    } else {
        RT_INFO_TRACE("16 AVComponent: my_WebrtcVoe::CPlayChannel::StartPlay, m_VoeWrapper->StartPlay Failed"
                      << ", ChannelId = " << m_nChannelId);
    }
    return 0;
}

void CPlayChannel::ProcessInput(unsigned char* aData, int aLength) {
    if (m_nChannelId >= 0 && m_pEngine) m_pEngine->InputPlayData(m_nChannelId, aData, aLength);
}

void CPlayChannel::StopPlay() {
    if (!m_pEngine || !m_bActive) return;
    m_pEngine->StopPlayChannel(m_nChannelId);
    m_bActive = false;
}
