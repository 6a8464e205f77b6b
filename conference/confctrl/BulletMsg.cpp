/*
 * Writes and reads the subtitle record in one fixed field order; the buffer overloads wrap their
 * bytes in a block and use the stream ones.
 */
#include "BulletMsg.h"

#include "RtMessageBlock.h"

bool CBulletMsg::Encode(CRtByteStreamIntel& aStream) const {
    aStream << m_firstText << m_secondText << m_firstNumber << m_subtitle << m_secondNumber << m_serial
            << m_thirdNumber;
    return aStream.IsGood();
}

bool CBulletMsg::Decode(CRtByteStreamIntel& aStream) {
    // Must follow the order of Encode exactly. A stream that fails midway may leave some fields
    // already overwritten.
    aStream >> m_firstText >> m_secondText >> m_firstNumber >> m_subtitle >> m_secondNumber >> m_serial >>
        m_thirdNumber;
    return aStream.IsGood();
}

bool CBulletMsg::Encode(CRtString& aOut) const {
    // Three 2-byte lengths, the texts, four 4-byte numbers: texts of 2, 4 and 6 bytes give 6 + 12
    // + 16 = 34.
    size_t size = 3 * 2 + m_firstText.size() + m_secondText.size() + m_subtitle.size() + 4 * 4;
    if (size > 0xFFFFFFFFu) return false;
    CRtMessageBlock block(static_cast<unsigned>(size));
    CRtByteStreamIntel stream(block);
    if (!Encode(stream)) return false;
    // Appended after the encode has succeeded, so a failure leaves aOut as it was.
    aOut += block.FlattenChained();
    return true;
}

bool CBulletMsg::Decode(unsigned char* aData, unsigned int aLength) {
    if (!aData || !aLength) return false;
    CRtMessageBlock block(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA, aLength);
    CRtByteStreamIntel stream(block);
    return Decode(stream);
}

bool CBulletMsg::operator==(CBulletMsg const& aOther) const {
    return m_subtitle == aOther.m_subtitle && m_serial == aOther.m_serial;
}
