// CBulletMsg: the subtitle record carried in a conference message: three texts and four numbers,
// little-endian, texts as a 16-bit length and the bytes.
#pragma once

#include "RtByteStream.h"
#include "RtString.h"

class CBulletMsg {
public:
    CBulletMsg() = default;
    CBulletMsg(CBulletMsg const&) = default;
    CBulletMsg& operator=(CBulletMsg const&) = default;
    virtual ~CBulletMsg() = default;

    // Both answer whether the stream is still good.
    bool Encode(CRtByteStreamIntel& aStream) const;
    bool Decode(CRtByteStreamIntel& aStream);
    // Appends the byte form; false when it cannot be written.
    bool Encode(CRtString& aOut) const;
    bool Decode(unsigned char* aData, unsigned int aLength);

    // Same subtitle text bytes and the same serial.
    bool operator==(CBulletMsg const& aOther) const;
    void Clean() { m_serial = 0xFFFFFFFFu; }

    CRtString m_firstText;
    CRtString m_secondText;
    unsigned m_firstNumber = 1;
    CRtString m_subtitle;
    unsigned m_secondNumber = 0;
    unsigned m_serial = 0xFFFFFFFFu;
    unsigned m_thirdNumber = 0;
};
