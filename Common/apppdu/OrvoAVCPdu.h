// COrvoAVCPduBase: the one-byte type that begins every audio/video control PDU, and the factory
// that turns a received AV data item into the member its type names.
#pragma once

#include "OrvoSID.h"
#include "RtDefines.h"
#include "RtMessageBlock.h"
#include "RtReferenceControl.h"

// Members are built with a count of 0 and deleted directly by whoever holds them. Encode, Decode
// and GetLength are not virtual: a sender uses the concrete class, a receiver switches on
// GetType() and casts to the class the factory made.
class COrvoAVCPduBase : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    enum { DEFAULT_TYPE = 10, TYPE_LENGTH = 1 };

    COrvoAVCPduBase() : m_Type(DEFAULT_TYPE) {}

    // The type byte alone; members write it first, then their body.
    int Encode(CRtMessageBlock& aMb) const;
    // Reads the type byte. A member's own Decode reads its body only.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH; }
    unsigned char GetType() const { return m_Type; }

    // aPdu is null unless a member was made; once made it is the caller's to delete, whatever the
    // result. 0 (with no member for a type without a class), 10001 for an empty block, 10007 when
    // the member cannot be made, else the member's Decode result.
    static int DecodePDU(CRtMessageBlock& aMb, COrvoAVCPduBase*& aPdu);

protected:
    explicit COrvoAVCPduBase(unsigned char aType) : m_Type(aType) {}

    unsigned char m_Type;
};

// The body of the members that carry two identifiers (validity checked) and an i32 flag; each
// member names the three fields.
class COrvoAVCPduTwoIdFlag : public COrvoAVCPduBase {
public:
    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH + 2 * COrvoSID::WIRE_LENGTH + 4; }

protected:
    COrvoAVCPduTwoIdFlag(unsigned char aType, COrvoSID const& aFirst, COrvoSID const& aSecond, int aFlag)
        : COrvoAVCPduBase(aType), m_FirstId(aFirst), m_SecondId(aSecond), m_nFlag(aFlag) {}

    COrvoSID m_FirstId;
    COrvoSID m_SecondId;
    int m_nFlag;
};

// The members with nothing behind the type byte.
class COrvoAVCPduNoBody : public COrvoAVCPduBase {
public:
    int Decode(CRtMessageBlock&) { return RT_OK; }

protected:
    explicit COrvoAVCPduNoBody(unsigned char aType) : COrvoAVCPduBase(aType) {}
};
