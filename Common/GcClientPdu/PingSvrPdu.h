// The ping-server messages: their root, the connection-speed record that the speed ping reports, and
// the decoder, which knows that one type.
#pragma once

#include "OrvoPduBase.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// The root: the 16-bit type and a single-thread reference count; a holder adds the first reference
// and its last release deletes the message.
class CPingSvrPduBase : public CPduBaseEx<unsigned short> {
public:
    enum : unsigned short { BASE_TYPE = 10000 };

    CPingSvrPduBase() : CPduBaseEx<unsigned short>(BASE_TYPE) {}

protected:
    explicit CPingSvrPduBase(unsigned short aType) : CPingSvrPduBase() { m_Type = aType; }
};

// 10101: the type, then the record text as a string (shorter than 0x7FFF bytes).
class CClientNetSpeedRecordToPingSvr : public CPingSvrPduBase {
public:
    enum : unsigned short { PDU_TYPE = 10101 };

    CClientNetSpeedRecordToPingSvr();
    explicit CClientNetSpeedRecordToPingSvr(CRtString aRecord);

    // 10001 when the block has too little room or the text is 0x7FFF bytes or longer.
    int Encode(CRtMessageBlock& aMb) const override;
    // Reads the type into the message, then the text; 10001 when the block ends early or the
    // length is 0x7FFF or more.
    int Decode(CRtMessageBlock& aMb) override;
    // 4 plus the text's length: exactly what Encode writes.
    int GetLength() const override;

    CRtString const& GetRecord() const { return m_strRecord; }

private:
    CRtString m_strRecord;
};

class CPingServerPduDecoder {
public:
    // On success aPdu holds one reference, which the caller releases. 11100 (nothing consumed) for a
    // block without type 10101, 10007 when the message cannot be made, else its Decode result; aPdu
    // is null unless the result is 0.
    static int DecodePdu(CRtMessageBlock& aMb, CPingSvrPduBase*& aPdu);
};
