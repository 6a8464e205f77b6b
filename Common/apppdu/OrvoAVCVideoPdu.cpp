/*
 * Encodes and decodes the bodies of the video control messages. Each Encode writes the type byte
 * through the base class, passes that result to a writer and streams the fields; the matching
 * Decode streams them back in the same order, starting behind the type byte. Nothing on the wire
 * names a field, so the two lists must change together. Two messages have a last field that may be
 * absent, which Decode detects from the bytes remaining.
 */
#include "OrvoAVCVideoPdu.h"

#include "OrvoPduStream.h"

// 17

int COrvoAVCPduSubScribe::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // One identifier and the subscribe flag; the receiver has only this order to tell them apart.
    os << m_SrcId << m_nSubScribe;
    return os.GetResult();
}

int COrvoAVCPduSubScribe::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_SrcId >> m_nSubScribe;
    return is.GetResult();
}

// 22

int COrvoAVCPduPopShow::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // This body carries no identifier, so the message itself does not say who sent it.
    os << m_nPopView << m_nScreen;
    return os.GetResult();
}

int COrvoAVCPduPopShow::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_nPopView >> m_nScreen;
    return is.GetResult();
}

// 24

int COrvoAVCPduVideoLoop::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // The loop flag leads, followed by the time and then the count; Decode relies on the same
    // sequence.
    os << m_nLoop << m_wElipsTime << m_wLoopNum;
    return os.GetResult();
}

int COrvoAVCPduVideoLoop::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_nLoop >> m_wElipsTime >> m_wLoopNum;
    return is.GetResult();
}

// 25

COrvoAVCPduVideoParam::COrvoAVCPduVideoParam()
    : COrvoAVCPduVideoParam(COrvoSID(), COrvoSID(), 0, 0, CVideoParamFields()) {}

// Here aSet comes before aGet, the reverse of COrvoAVCPduVideoFilterParam's constructor. Both are
// plain ints, so the compiler does not notice a swap.
COrvoAVCPduVideoParam::COrvoAVCPduVideoParam(COrvoSID const& aSrcId, COrvoSID const& aDestId, int aSet,
                                             int aGet, CVideoParamFields const& aFields)
    : COrvoAVCPduBase(PDU_TYPE),
      m_SrcId(aSrcId),
      m_DestId(aDestId),
      m_nSet(aSet),
      m_nGet(aGet),
      m_Fields(aFields) {}

int COrvoAVCPduVideoParam::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // dwParam5 has to stay last, because Decode recognises its absence by finding no bytes left
    // after wParam4.
    os << m_SrcId << m_DestId << m_nSet << m_nGet << m_Fields.wSizeIndex << m_Fields.dwParam1
       << m_Fields.wParam2 << m_Fields.nParam3 << m_Fields.wParam4 << m_Fields.dwParam5;
    return os.GetResult();
}

int COrvoAVCPduVideoParam::Decode(CRtMessageBlock& aMb) {
    // When dwParam5 is absent it keeps the value it had: the constructor's default in a fresh
    // object, or the earlier message's value if the object is decoded into again. A further
    // optional field would have to follow it with its own check of the remaining bytes.
    COrvoPduReader is(aMb);
    is >> m_SrcId >> m_DestId >> m_nSet >> m_nGet >> m_Fields.wSizeIndex >> m_Fields.dwParam1 >>
        m_Fields.wParam2 >> m_Fields.nParam3 >> m_Fields.wParam4;
    // Older senders stop before the last field; one cut inside it still fails.
    if (is.IsGood() && is.GetRemaining()) is >> m_Fields.dwParam5;
    return is.GetResult();
}

// 26

COrvoAVCPduVideoFilterParam::COrvoAVCPduVideoFilterParam()
    : COrvoAVCPduVideoFilterParam(COrvoSID(), COrvoSID(), 0, 0, 0, 0) {}

// aGet comes before aSet here, while the wire and COrvoAVCPduVideoParam put set first. Passing 1,
// 0 means get = 1 and set = 0, and the two travel as 0, 1.
COrvoAVCPduVideoFilterParam::COrvoAVCPduVideoFilterParam(COrvoSID const& aSrcId, COrvoSID const& aDestId,
                                                         int aGet, int aSet, unsigned aParam1, int aParam2)
    : COrvoAVCPduBase(PDU_TYPE),
      m_SrcId(aSrcId),
      m_DestId(aDestId),
      m_nSet(aSet),
      m_nGet(aGet),
      m_dwParam1(aParam1),
      m_nParam2(aParam2) {}

int COrvoAVCPduVideoFilterParam::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // Set goes out before get, whatever the constructor's argument order.
    os << m_SrcId << m_DestId << m_nSet << m_nGet << m_dwParam1 << m_nParam2;
    return os.GetResult();
}

int COrvoAVCPduVideoFilterParam::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_SrcId >> m_DestId >> m_nSet >> m_nGet >> m_dwParam1 >> m_nParam2;
    return is.GetResult();
}

// 27

COrvoAVCPduVideoH323Indication::COrvoAVCPduVideoH323Indication()
    : COrvoAVCPduVideoH323Indication(COrvoSID(), COrvoSID(), COrvoSID(), 0) {}

COrvoAVCPduVideoH323Indication::COrvoAVCPduVideoH323Indication(COrvoSID const& aFirstId,
                                                               COrvoSID const& aSecondId,
                                                               COrvoSID const& aThirdId, int aValue)
    : COrvoAVCPduBase(PDU_TYPE),
      m_FirstId(aFirstId),
      m_SecondId(aSecondId),
      m_ThirdId(aThirdId),
      m_nValue(aValue) {}

int COrvoAVCPduVideoH323Indication::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // The three identifiers have the same type, so only their position tells the receiver which is
    // which.
    os << m_FirstId << m_SecondId << m_ThirdId << m_nValue;
    return os.GetResult();
}

int COrvoAVCPduVideoH323Indication::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_FirstId >> m_SecondId >> m_ThirdId >> m_nValue;
    return is.GetResult();
}

// 28

COrvoAVCPduVideoSyncIndication::COrvoAVCPduVideoSyncIndication()
    : COrvoAVCPduVideoSyncIndication(COrvoSID(), COrvoSID(), COrvoSID(), 0, 0, 0, 0) {}

// Takes the four parameters in numeric order, which is not the order in which they travel.
COrvoAVCPduVideoSyncIndication::COrvoAVCPduVideoSyncIndication(COrvoSID const& aFirstId,
                                                               COrvoSID const& aSecondId,
                                                               COrvoSID const& aThirdId, int aParam1,
                                                               int aParam2, int aParam3, int aParam4)
    : COrvoAVCPduBase(PDU_TYPE),
      m_FirstId(aFirstId),
      m_SecondId(aSecondId),
      m_ThirdId(aThirdId),
      m_nParam1(aParam1),
      m_nParam2(aParam2),
      m_nParam3(aParam3),
      m_nParam4(aParam4) {}

int COrvoAVCPduVideoSyncIndication::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // The second parameter travels before the first: values 1, 2, 3, 4 go out as 2, 1, 3, 4.
    os << m_FirstId << m_SecondId << m_ThirdId << m_nParam2 << m_nParam1 << m_nParam3 << m_nParam4;
    return os.GetResult();
}

int COrvoAVCPduVideoSyncIndication::Decode(CRtMessageBlock& aMb) {
    // Reads parameter 2 before parameter 1 to undo the order used by Encode; putting the list in
    // numeric order on one side alone would silently exchange the two values.
    COrvoPduReader is(aMb);
    is >> m_FirstId >> m_SecondId >> m_ThirdId >> m_nParam2 >> m_nParam1 >> m_nParam3 >> m_nParam4;
    return is.GetResult();
}

// 30

int COrvoAVCPduVideoCtrlIndication::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // The identifier goes through the same operator as in the two-identifier messages, not through
    // OrvoPlainSid as in COrvoAvCloseVideo.
    os << m_Id << m_dwValue;
    return os.GetResult();
}

int COrvoAVCPduVideoCtrlIndication::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_Id >> m_dwValue;
    return is.GetResult();
}

// 32

COrvoAVCPduVideoParamInit::COrvoAVCPduVideoParamInit()
    : COrvoAVCPduVideoParamInit(COrvoSID(), COrvoSID(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) {}

// The argument order differs from the wire order: aSizeIndex comes before aParamB here, but Encode
// sends m_dwParamB first. The four aParamF values fill m_ParamF in the order given, which is also
// their order on the wire.
COrvoAVCPduVideoParamInit::COrvoAVCPduVideoParamInit(COrvoSID const& aSrcId, COrvoSID const& aDestId,
                                                     unsigned char aSizeIndex, unsigned aParamB,
                                                     unsigned char aParamC, unsigned char aParamD,
                                                     short aParamE, char aParamF1, char aParamF2,
                                                     char aParamF3, char aParamF4, unsigned char aSizeClass,
                                                     unsigned short aParamH)
    : COrvoAVCPduBase(PDU_TYPE),
      m_SrcId(aSrcId),
      m_DestId(aDestId),
      m_SizeIndex(aSizeIndex),
      m_dwParamB(aParamB),
      m_ParamC(aParamC),
      m_ParamD(aParamD),
      m_sParamE(aParamE),
      m_ParamF{aParamF1, aParamF2, aParamF3, aParamF4},
      m_SizeClass(aSizeClass),
      m_wParamH(aParamH) {}

int COrvoAVCPduVideoParamInit::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // The signed m_sParamE is sent as its 16-bit pattern: -2 travels as 0xFFFE, and Decode's cast
    // back to short restores -2.
    os << m_SrcId << m_DestId << m_dwParamB << m_SizeIndex << m_ParamC << m_ParamD
       << static_cast<unsigned short>(m_sParamE);
    // The cast sends each char as one raw byte, so -1 goes out as 0xFF whether or not the
    // platform's char is signed.
    for (char f : m_ParamF) os << static_cast<unsigned char>(f);
    // m_wParamH must remain the final field, since Decode treats an exhausted block at this point
    // as a message without it.
    os << m_SizeClass << m_wParamH;
    return os.GetResult();
}

int COrvoAVCPduVideoParamInit::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    // Starts from the current value, so if the read fails and stores nothing, the assignment below
    // puts the same value back instead of an undefined one.
    unsigned short paramE = static_cast<unsigned short>(m_sParamE);
    is >> m_SrcId >> m_DestId >> m_dwParamB >> m_SizeIndex >> m_ParamC >> m_ParamD >> paramE;
    m_sParamE = static_cast<short>(paramE);
    for (char& f : m_ParamF) {
        // Seeded from the member for the same reason as paramE; the loop has no early exit and
        // still runs after a failed read.
        unsigned char value = static_cast<unsigned char>(f);
        is >> value;
        f = static_cast<char>(value);
    }
    is >> m_SizeClass;
    // Older senders stop before the last field; one cut inside it still fails.
    if (is.IsGood() && is.GetRemaining()) is >> m_wParamH;
    // Without the optional field this is still a success, and m_wParamH keeps its previous value,
    // 0 in a default-constructed object.
    return is.GetResult();
}

// 61

int COrvoAvCloseVideo::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // Both identifiers are wrapped in OrvoPlainSid, and Decode wraps them too, so the two
    // directions treat them alike.
    os << OrvoPlainSid(m_UserId) << OrvoPlainSid(m_ChannelId) << m_nOnorClose;
    return os.GetResult();
}

int COrvoAvCloseVideo::Decode(CRtMessageBlock& aMb) {
    // The wrappers are temporaries around the members, so the values read land in m_UserId and
    // m_ChannelId themselves.
    COrvoPduReader is(aMb);
    is >> OrvoPlainSid(m_UserId) >> OrvoPlainSid(m_ChannelId) >> m_nOnorClose;
    return is.GetResult();
}
