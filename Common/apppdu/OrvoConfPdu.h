// COrvoConfPduBase: the one-byte type that begins every conference message, and the factory that
// turns the payload of a received conference application data item into the message it names.
#pragma once

#include "RtDefines.h"
#include "RtMessageBlock.h"
#include "RtReferenceControl.h"

// Messages are built with a count of 0, which nothing uses: the receiver of a decoded message
// deletes it. Encode, Decode and GetLength are not virtual; callers use the concrete class.
class COrvoConfPduBase : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    enum { DEFAULT_TYPE = 10, TYPE_LENGTH = 1 };

    COrvoConfPduBase() : m_Type(DEFAULT_TYPE) {}

    // The type byte alone; messages write it first, then their body.
    int Encode(CRtMessageBlock& aMb) const;
    // Reads the type byte. A message's own Decode reads its body only.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const { return TYPE_LENGTH; }
    unsigned char GetType() const { return m_Type; }

    // 0 with the message in aPdu, the caller's to delete; 0 with aPdu null for a type without a
    // class (an empty block counts as type 10); 10007 when the message cannot be made; else the
    // message's Decode result, the message already deleted and aPdu null.
    static int DecodePdu(CRtMessageBlock& aMb, COrvoConfPduBase*& aPdu);

protected:
    explicit COrvoConfPduBase(unsigned char aType) : m_Type(aType) {}

    unsigned char m_Type;
};
