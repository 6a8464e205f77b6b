/*
 * Encodes and decodes the audio PDUs for active speakers, new speakers, codec changes, VoIP
 * parameters and device information. Encoding writes the base part first, then the body through a
 * writer whose result is returned; decoding reads the body fields in that same order through a
 * reader. The two speaker PDUs borrow the caller's list when built for sending and own an array
 * once decoded. Counts read from a block are tested against it before memory is taken for their
 * entries.
 */
#include "OrvoAVCAudioPdu.h"

#include <new>

#include "OrvoPduStream.h"
#include "RtDebug.h"

namespace {
enum { U16_LENGTH = 2, U32_LENGTH = 4 };
}  // namespace

// 11

COrvoAVCPduSpeakerActiveNotify::COrvoAVCPduSpeakerActiveNotify()
    : COrvoAVCPduBase(PDU_TYPE), m_pPrivilegeInfo(nullptr), m_ActiveNum(0) {}

// Only the address of the vector is kept. The vector and the entries it points to must stay alive
// while this PDU is encoded or measured, and later changes to them show in the encoding.
COrvoAVCPduSpeakerActiveNotify::COrvoAVCPduSpeakerActiveNotify(
    COrvoSID const& aSrcId, COrvoSID const& aDestId, std::vector<MICROPHONE_PRIVILEGE_INFO*> const& aInfo)
    : COrvoAVCPduBase(PDU_TYPE),
      m_SrcId(aSrcId),
      m_DestId(aDestId),
      m_pPrivilegeInfo(&aInfo),
      m_ActiveNum(0) {}

int COrvoAVCPduSpeakerActiveNotify::Encode(CRtMessageBlock& aMb) const {
    // The whole list is checked before anything is written, so a refused list leaves the block
    // untouched. An overlong list fails here, whereas GetActiveNum would merely cap its count.
    if (m_pPrivilegeInfo) {
        if (m_pPrivilegeInfo->size() > MAX_ENTRIES) return RT_ERROR_FAILURE;
        for (MICROPHONE_PRIVILEGE_INFO const* info : *m_pPrivilegeInfo) {
            if (!info) return RT_ERROR_FAILURE;
        }
    }
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    os << OrvoPlainSid(m_SrcId) << OrvoPlainSid(m_DestId) << GetActiveNum();
    if (m_pPrivilegeInfo) {
        for (MICROPHONE_PRIVILEGE_INFO const* info : *m_pPrivilegeInfo)
            os << info->dwUserId << static_cast<int>(info->bActive);
    } else {
        // Without a borrowed vector the entries come from the array Decode filled, so a decoded
        // PDU can be encoded again.
        for (unsigned i = 0; i < m_ActiveNum; ++i)
            os << m_pAcitveInfo[i].dwUserId << m_pAcitveInfo[i].nActive;
    }
    return os.GetResult();
}

int COrvoAVCPduSpeakerActiveNotify::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    unsigned char count = 0;
    is >> m_SrcId >> m_DestId >> count;
    // The borrowed vector is dropped so that the count and entries now come from the decoded
    // array. Zeroing the count before the checks means an early return leaves an empty list, not
    // old entries.
    m_pPrivilegeInfo = nullptr;
    m_pAcitveInfo.reset();
    m_ActiveNum = 0;
    // With a zero count nothing follows, so the result of the reads so far is final. Testing the
    // fit first keeps a bogus count from driving the allocation.
    if (!count || !is.CountFits(count, ENTRY_LENGTH)) return is.GetResult();
    m_pAcitveInfo.reset(new (std::nothrow) CActiveUserInfo[count]);
    RT_ASSERTE_RETURN(m_pAcitveInfo, RT_ERROR_OUT_OF_MEMORY);
    m_ActiveNum = count;
    for (unsigned i = 0; i < m_ActiveNum; ++i) is >> m_pAcitveInfo[i].dwUserId >> m_pAcitveInfo[i].nActive;
    return is.GetResult();
}

int COrvoAVCPduSpeakerActiveNotify::GetLength() const {
    return TYPE_LENGTH + 2 * COrvoSID::WIRE_LENGTH + 1 + GetActiveNum() * ENTRY_LENGTH;
}

// The cap is applied before narrowing to one byte; a bare cast would report a list of 256 entries
// as 0.
unsigned char COrvoAVCPduSpeakerActiveNotify::GetActiveNum() const {
    if (!m_pPrivilegeInfo) return m_ActiveNum;
    size_t count = m_pPrivilegeInfo->size();
    return static_cast<unsigned char>(count < MAX_ENTRIES ? count : static_cast<size_t>(MAX_ENTRIES));
}

// Serves decoded entries only. A PDU built from a vector has no array and fails here, even when
// GetActiveNum is above zero.
int COrvoAVCPduSpeakerActiveNotify::GetActiveUserInfo(CActiveUserInfo& aInfo, unsigned char aIndex) const {
    if (!m_pAcitveInfo || aIndex >= m_ActiveNum) return RT_ERROR_FAILURE;
    aInfo = m_pAcitveInfo[aIndex];
    return RT_OK;
}

// 19

COrvoAVCPduNewSpeaker::COrvoAVCPduNewSpeaker()
    : COrvoAVCPduBase(PDU_TYPE), m_pSpeakerId(nullptr), m_wSpeakerNum(0), m_nNewSpeaker(0) {}

// The id array is borrowed, not copied, so it must outlive any encoding of this PDU.
COrvoAVCPduNewSpeaker::COrvoAVCPduNewSpeaker(COrvoSID const& aSrcId, COrvoSID const* aSpeakerIds,
                                             unsigned short aCount, int aNewSpeaker)
    : COrvoAVCPduBase(PDU_TYPE),
      m_SrcId(aSrcId),
      m_pSpeakerId(aSpeakerIds),
      m_wSpeakerNum(aCount),
      m_nNewSpeaker(aNewSpeaker) {}

int COrvoAVCPduNewSpeaker::Encode(CRtMessageBlock& aMb) const {
    // A count without its array cannot be written.
    if (m_wSpeakerNum && !m_pSpeakerId) return RT_ERROR_FAILURE;
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    os << m_SrcId << m_wSpeakerNum;
    for (unsigned i = 0; i < m_wSpeakerNum; ++i) os << m_pSpeakerId[i];
    os << m_nNewSpeaker;
    return os.GetResult();
}

int COrvoAVCPduNewSpeaker::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    unsigned short count = 0;
    is >> m_SrcId >> count;
    // The owning pointer and the pointer used for reading are cleared together; otherwise
    // m_pSpeakerId could still point into the freed array.
    m_pNewSpeakerId.reset();
    m_pSpeakerId = nullptr;
    m_wSpeakerNum = 0;
    // A zero count does not end the decoding, because m_nNewSpeaker follows the list and is read
    // even when the list is empty.
    if (count && is.CountFits(count, COrvoSID::WIRE_LENGTH)) {
        m_pNewSpeakerId.reset(new (std::nothrow) COrvoSID[count]);
        RT_ASSERTE_RETURN(m_pNewSpeakerId, RT_ERROR_OUT_OF_MEMORY);
        // Encode reads through m_pSpeakerId, so aiming it at the owned array lets a decoded PDU be
        // encoded again.
        m_pSpeakerId = m_pNewSpeakerId.get();
        m_wSpeakerNum = count;
        for (unsigned i = 0; i < m_wSpeakerNum; ++i) is >> m_pNewSpeakerId[i];
    }
    is >> m_nNewSpeaker;
    return is.GetResult();
}

// Two speakers give three id lengths, one for the source and two for the list, plus 6 bytes for
// the count and the closing word, on top of the type.
int COrvoAVCPduNewSpeaker::GetLength() const {
    return TYPE_LENGTH + COrvoSID::WIRE_LENGTH + U16_LENGTH + m_wSpeakerNum * COrvoSID::WIRE_LENGTH +
           U32_LENGTH;
}

// 23

int COrvoAVAudioCodecChangRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    os << m_NewCodec;
    return os.GetResult();
}

int COrvoAVAudioCodecChangRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_NewCodec;
    return is.GetResult();
}

// 29

COrvoAVCPduVoipParam::COrvoAVCPduVoipParam() : COrvoAVCPduVoipParam(COrvoSID(), COrvoSID(), 0, 0, 0, 0) {}

COrvoAVCPduVoipParam::COrvoAVCPduVoipParam(COrvoSID const& aSrcId, COrvoSID const& aDestId, int aParam1,
                                           int aParam2, unsigned aParam3, unsigned aParam4)
    : COrvoAVCPduBase(PDU_TYPE),
      m_SrcId(aSrcId),
      m_DestId(aDestId),
      m_nParam1(aParam1),
      m_nParam2(aParam2),
      m_dwParam3(aParam3),
      m_dwParam4(aParam4) {}

int COrvoAVCPduVoipParam::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // The second parameter goes out before the first, the reverse of the constructor's order.
    // Decode does the same, so changing one side alone would swap the two values.
    os << m_SrcId << m_DestId << m_nParam2 << m_nParam1 << m_dwParam3 << m_dwParam4;
    return os.GetResult();
}

int COrvoAVCPduVoipParam::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_SrcId >> m_DestId >> m_nParam2 >> m_nParam1 >> m_dwParam3 >> m_dwParam4;
    return is.GetResult();
}

// 35

COrvoAVCPduAVDeviceInfo::COrvoAVCPduAVDeviceInfo() : COrvoAVCPduAVDeviceInfo(COrvoSID(), COrvoSID()) {}

COrvoAVCPduAVDeviceInfo::COrvoAVCPduAVDeviceInfo(COrvoSID const& aSrcId, COrvoSID const& aDestId)
    : COrvoAVCPduBase(PDU_TYPE),
      m_SrcId(aSrcId),
      m_DestId(aDestId),
      m_wDeviceType(0),
      m_wSel(0),
      m_nEnableSel(0) {}

int COrvoAVCPduAVDeviceInfo::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoAVCPduBase::Encode(aMb));
    // The number of values is written ahead of m_wSel and m_nEnableSel, not next to the strings it
    // counts, which come last.
    os << m_SrcId << m_DestId << m_wDeviceType << GetSize() << m_wSel << m_nEnableSel;
    for (CRtString const& value : m_Values) os << value;
    return os.GetResult();
}

int COrvoAVCPduAVDeviceInfo::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    unsigned short count = 0;
    is >> m_SrcId >> m_DestId >> m_wDeviceType >> count >> m_wSel >> m_nEnableSel;
    // Cleared before the count is tested, so a count that does not fit leaves no values from an
    // earlier decode.
    m_Values.clear();
    // Each value takes at least its 2-byte length.
    if (!is.CountFits(count, U16_LENGTH)) return is.GetResult();
    m_Values.resize(count);
    for (CRtString& value : m_Values) is >> value;
    return is.GetResult();
}

int COrvoAVCPduAVDeviceInfo::GetLength() const {
    // The three u16 fields are the device type, the value count and m_wSel; the 4-byte one is
    // m_nEnableSel.
    int length = TYPE_LENGTH + 2 * COrvoSID::WIRE_LENGTH + 3 * U16_LENGTH + U32_LENGTH;
    for (CRtString const& value : m_Values) length += COrvoPduWriter::StringLength(value);
    return length;
}

// An index past the end is ignored; the list is not extended.
void COrvoAVCPduAVDeviceInfo::SetVal(unsigned short aIndex, CRtString const& aValue) {
    if (aIndex < m_Values.size()) m_Values[aIndex] = aValue;
}

// An index past the end gives an empty string, which the caller cannot tell from a stored empty
// value.
CRtString COrvoAVCPduAVDeviceInfo::GetVal(unsigned short aIndex) const {
    return aIndex < m_Values.size() ? m_Values[aIndex] : CRtString();
}
