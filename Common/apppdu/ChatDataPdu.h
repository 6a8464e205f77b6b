// CChatDataPdu: one chat message of a meeting, as the chat component sends it in its session.
#pragma once

#include "RtMessageBlock.h"
#include "RtString.h"

// A plain object of the chat component's thread; the sender sets the members directly. On the wire:
// u8 public flag, text, extra, u8 code, reserved text (strings a u16 length and the bytes).
class CChatDataPdu {
public:
    enum { FIXED_LENGTH = 8 };

    CChatDataPdu() : m_bPublic(false), m_cCode(0) {}
    virtual ~CChatDataPdu() = default;

    // Exactly what Encode writes: 8 plus the three strings' lengths.
    int GetLength() const;
    // 10001 when a field does not fit or a string is too long to travel.
    int Encode(CRtMessageBlock& aMb) const;
    // 10001 when the block ends early or a string length is 0x7FFF or more; any non-zero flag byte
    // is public.
    int Decode(CRtMessageBlock& aMb);

    // To everyone when true, else to one user.
    bool m_bPublic;
    CRtString m_strText;
    // The second byte buffer the application gives with the text.
    CRtString m_strExtra;
    // 0 as sent here; a received non-zero code goes to the chat sink.
    unsigned char m_cCode;
    // Empty as sent here.
    CRtString m_strReserved;
};
