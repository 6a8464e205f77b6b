#include "OrvoPduStream.h"

// Through the identifier's stream operators, which skip the check its Encode and Decode make.
int COrvoPlainSidOut::Encode(CRtMessageBlock& aMb) const {
    CRtByteStreamIntel os(aMb);
    os << m_Id;
    return os.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

int COrvoPlainSidIn::Decode(CRtMessageBlock& aMb) {
    if (aMb.GetChainedLength() < COrvoSID::WIRE_LENGTH) return RT_ERROR_FAILURE;
    CRtByteStreamIntel is(aMb);
    is >> m_Id;
    return is.IsGood() ? RT_OK : RT_ERROR_FAILURE;
}

COrvoPduReader& COrvoPduReader::operator>>(CRtString& aText) {
    if (RT_FAILED(m_Result)) return *this;
    unsigned short length = 0;
    // Without the two length bytes the stream's own read fails below.
    if (RT_SUCCEEDED(m_Block.Peek(&length, sizeof(length)))) {
        CRtHostConvertorIntelFirst::Swap(&length, sizeof(length));
        if (length > GetRemaining() - sizeof(length)) {
            m_Result = RT_ERROR_FAILURE;
            return *this;
        }
    }
    return Get(aText);
}

COrvoPduReader& COrvoPduReader::operator>>(COrvoSID& aId) {
    if (RT_FAILED(m_Result)) return *this;
    if (GetRemaining() < COrvoSID::WIRE_LENGTH) {
        m_Result = RT_ERROR_FAILURE;
        return *this;
    }
    // With all twelve bytes there, the only failure left is validity, which does not fail the unit.
    aId.Decode(m_Block);
    return *this;
}

bool COrvoPduReader::CountFits(unsigned aCount, unsigned aMinItemBytes) {
    if (RT_FAILED(m_Result)) return false;
    if (aMinItemBytes && aCount > GetRemaining() / aMinItemBytes) m_Result = RT_ERROR_FAILURE;
    return IsGood();
}
