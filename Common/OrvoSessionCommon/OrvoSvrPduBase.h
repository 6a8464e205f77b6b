// COrvoSvrPduBase: the header of every session-server message (type, destination, source, id,
// priority) and the factory that decodes a received block into the message its type names.
#pragma once

#include <stddef.h>

#include <atomic>
#include <new>

#include "OrvoPduBase.h"
#include "OrvoSID.h"
#include "RtMessageBlock.h"

class COrvoPduReader;

// The sending priority, 0 flushed first; 16 bits on the wire, so any received value is kept.
enum DATA_Priority : unsigned short {
    DATA_PRIORITY_URGENT = 0,
    DATA_PRIORITY_NORMAL = 1,
    DATA_PRIORITY_LOW = 2,
    DATA_PRIORITY_LOWEST = 3,
};

class COrvoSvrPduBase : public CPduBaseEx<unsigned short> {
public:
    // Type bits that leave a header field off the wire.
    enum : unsigned short {
        NO_DESTINATION = 0x1000,
        NO_SOURCE = 0x2000,
        NO_ID = 0x4000,
        NO_PRIORITY = 0x8000,
    };
    // The only types that set those bits; the reader gives the left-out fields implied values.
    enum : unsigned short {
        PDU_TYPE_AUDIO_COMBINE_DATA = 0xC12E,  // id 4
        PDU_TYPE_AUDIO_DATA = 0xD12C,          // destination s_AudioDataDestID, id 3
        PDU_TYPE_SHARE_DATA = 0xE12D,          // id 2
    };
    enum { DEFAULT_TYPE = 100, DEFAULT_ID = 1, FULL_HEADER_LENGTH = 32 };

    // Type 100, empty identifiers, id 1, priority 1.
    COrvoSvrPduBase();
    COrvoSvrPduBase(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                    unsigned aId = DEFAULT_ID, DATA_Priority aPriority = DATA_PRIORITY_NORMAL);
    ~COrvoSvrPduBase() override;

    // The header alone; message classes write or read it first, then their body.
    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    // The const form answers the type's 2 bytes; sizing a message uses the non-const one, which
    // every message class overrides with header plus body. It may overstate what Encode writes
    // into the first segment, never understate it.
    using CPduBaseEx<unsigned short>::GetLength;
    virtual int GetLength();

    // Reads the header into aHead without consuming anything of aMb, whatever the result.
    static int PeekPduHead(CRtMessageBlock const& aMb, COrvoSvrPduBase& aHead);
    // On success aPdu holds one reference, which the caller releases. 1236 for a type without a
    // class, 10007 when the object cannot be made, else the message's Decode result.
    static int DecodePdu(CRtMessageBlock& aMb, COrvoSvrPduBase*& aPdu);

    COrvoSID const& GetSource() const { return m_Source; }
    COrvoSID const& GetDestination() const { return m_Destination; }
    unsigned GetId() const { return m_dwId; }
    DATA_Priority GetPriority() const { return m_Priority; }

    // Diagnostic counts of constructions and destructions; relaxed atomics, since messages are
    // built and destroyed on several threads.
    static std::atomic<int> s_pdu_createcount;
    static std::atomic<int> s_pdu_destoycount;

    // The destination that the audio data message implies (type 6, number 3, virtual IP
    // 254.0.0.0.0.0.0.0); never on the wire. The audio data message's s_DestID refers to it.
    static COrvoSID const s_AudioDataDestID;

protected:
    COrvoSID m_Source;
    COrvoSID m_Destination;
    unsigned m_dwId;
    DATA_Priority m_Priority;

private:
    // Header fields in wire order, implied values for the fields a type leaves out.
    void ReadHeader(COrvoPduReader& aReader);
    void SetImpliedId();
};

// The factory's table. Each family lists its classes in its own file, in a function
//   COrvoSvrPduTypeList OrvoSvrXxxPduTypes()
// returning OrvoSvrPduEntry<Class>() for every class (keyed by the class's PDU_TYPE), and joins the
// factory with one line in OrvoSvrPduFactory.cpp.
struct COrvoSvrPduEntry {
    unsigned short m_wType;
    COrvoSvrPduBase* (*m_pfnCreate)();  // null when out of memory
};

struct COrvoSvrPduTypeList {
    COrvoSvrPduEntry const* m_pEntries;
    size_t m_nCount;
};

template <class PduT>
COrvoSvrPduBase* OrvoSvrCreatePdu() {
    return new (std::nothrow) PduT;
}

// The entry of a message class, keyed by its PDU_TYPE.
template <class PduT>
constexpr COrvoSvrPduEntry OrvoSvrPduEntry() {
    return COrvoSvrPduEntry{PduT::PDU_TYPE, &OrvoSvrCreatePdu<PduT>};
}
