/*
 * Judges the losses of each tick and says when they are bad enough to ask for another path. OnTick
 * passes receive and send drops to separate checks, each with its own run of bad ticks. Send
 * losses are first answered by raising the caller's extra resend count, and only once that stands
 * at 2 can they lead to a switch.
 */
#include "RtRudpDropWatch.h"

#include "RtRudpTrace.h"

bool CRtRudpDropWatch::OnTick(uint16_t aReceiveDrops, uint16_t aSendDrops, uint16_t& aExtraResend,
                              void const* aOwner) {
    // Both checks run before the results are joined; inside the || itself, a receive switch would
    // skip the send side and its tuning.
    bool const receiveSwitch = OnReceiveDrops(aReceiveDrops, aOwner);
    bool const sendSwitch = OnSendDrops(aSendDrops, aExtraResend, aOwner);
    return receiveSwitch || sendSwitch;
}

bool CRtRudpDropWatch::OnReceiveDrops(uint16_t aDrops, void const* aOwner) {
    if (aDrops > DROPS_LOGGED)
        RT_RUDP_WARNING_TRACE("CRtRudpConn::OnTimer, m_recvDropPackets=" << aDrops << " this=" << aOwner);
    // Ticks of 25 to 75 drops are logged yet still end the run.
    if (aDrops < DROPS_BAD_TICK) {
        m_wReceiveBadTicks = 0;
        return false;
    }
    if (++m_wReceiveBadTicks < BAD_TICKS_FOR_SWITCH) return false;
    RT_RUDP_WARNING_TRACE("CRtRudpConn::OnTimer, m_recvDropTick=" << m_wReceiveBadTicks
                                                                  << " this=" << aOwner);
    m_wReceiveBadTicks = 0;
    return true;
}

bool CRtRudpDropWatch::OnSendDrops(uint16_t aDrops, uint16_t& aExtraResend, void const* aOwner) {
    if (aDrops == 0) {
        // Steps down by one per loss-free tick and stops at 1, so a count once raised does not
        // return to 0 here.
        if (aExtraResend >= 2) {
            --aExtraResend;
            RT_RUDP_INFO_TRACE("Reduce resend time, inc=" << aExtraResend << " this=" << aOwner);
        }
        m_wSendBadTicks = 0;
        return false;
    }
    if (aDrops <= DROPS_LOGGED) {
        m_wSendBadTicks = 0;
        return false;
    }
    // Starting from 0, four ticks of 80 drops give 1, then 2, then a first bad tick, then the
    // switch.
    if (aExtraResend <= 1) {
        ++aExtraResend;
        RT_RUDP_INFO_TRACE("Add resend time, inc=" << aExtraResend << " m_sendDropPackets=" << aDrops
                                                   << " this=" << aOwner);
        m_wSendBadTicks = 0;
        return false;
    }
    RT_RUDP_WARNING_TRACE("CRtRudpConn::OnTimer, m_sendDropPackets=" << aDrops << " this=" << aOwner);
    if (aDrops < DROPS_BAD_TICK) return false;
    if (++m_wSendBadTicks < BAD_TICKS_FOR_SWITCH) return false;
    RT_RUDP_WARNING_TRACE("CRtRudpConn::OnTimer, m_sendDropTick=" << m_wSendBadTicks << " this=" << aOwner);
    m_wSendBadTicks = 0;
    return true;
}
