// CRtRudpDropWatch: the keep-alive tick's view of a reliable-UDP link's losses: it tunes the extra
// resend count from the packets given up and tells when two bad ticks in a row call for another path.
#pragma once

#include <stdint.h>

class CRtRudpDropWatch {
public:
    enum {
        // Drops of one tick above this are logged (and, for send drops, raise the resend count).
        DROPS_LOGGED = 24,
        // A tick with this many drops or more is a bad one.
        DROPS_BAD_TICK = 76,
        // Consecutive bad ticks that make a switch notice due.
        BAD_TICKS_FOR_SWITCH = 2,
    };

    // One tick's receive and send drops; aExtraResend is the engine's extra resend count, tuned
    // here. True when a switch notice is due.
    bool OnTick(uint16_t aReceiveDrops, uint16_t aSendDrops, uint16_t& aExtraResend, void const* aOwner);

private:
    bool OnReceiveDrops(uint16_t aDrops, void const* aOwner);
    bool OnSendDrops(uint16_t aDrops, uint16_t& aExtraResend, void const* aOwner);

    uint16_t m_wReceiveBadTicks = 0;
    uint16_t m_wSendBadTicks = 0;
};
