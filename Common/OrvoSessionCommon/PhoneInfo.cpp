/*
 * Sizes, writes and reads one phone participant as identifier, number, name and three words; the
 * three functions must keep to the same fields and order.
 */
#include "PhoneInfo.h"

#include "OrvoPduStream.h"

int CPhoneInfo::GetLength() const {
    return COrvoSID::WIRE_LENGTH + COrvoPduWriter::StringLength(m_number) +
           COrvoPduWriter::StringLength(m_name) + 3 * 4;
}

CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, CPhoneInfo const& aInfo) {
    return aStream << aInfo.GetPhoneId() << aInfo.GetPhoneNumber() << aInfo.GetName() << aInfo.GetFirstWord()
                   << aInfo.GetSecondWord() << aInfo.GetThirdWord();
}

CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, CPhoneInfo& aInfo) {
    // The locals start from aInfo's current values, so what a failed read does not set goes back
    // unchanged when aInfo is rebuilt.
    COrvoSID phoneId = aInfo.GetPhoneId();
    CRtString number = aInfo.GetPhoneNumber();
    CRtString name = aInfo.GetName();
    unsigned first = aInfo.GetFirstWord();
    unsigned second = aInfo.GetSecondWord();
    unsigned third = aInfo.GetThirdWord();
    aStream >> phoneId >> number >> name >> first >> second >> third;
    aInfo = CPhoneInfo(phoneId, number, name, first, second, third);
    return aStream;
}
