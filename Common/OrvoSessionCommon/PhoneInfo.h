// CPhoneInfo: a telephone participant of a telephone meeting, read and written with the plain
// stream operators.
#pragma once

#include "OrvoSID.h"

class CPhoneInfo {
public:
    // The first word as the inviting side sets it.
    enum { INVITE_FIRST_WORD = 0x48000008u, INVITE_THIRD_WORD = 2 };

    CPhoneInfo() : m_first(8), m_second(0), m_third(0) {}
    CPhoneInfo(COrvoSID const& aPhoneId, CRtString const& aNumber, CRtString const& aName,
               unsigned aFirst = 8, unsigned aSecond = 0, unsigned aThird = 0)
        : m_phoneId(aPhoneId),
          m_number(aNumber),
          m_name(aName),
          m_first(aFirst),
          m_second(aSecond),
          m_third(aThird) {}

    COrvoSID const& GetPhoneId() const { return m_phoneId; }
    CRtString const& GetPhoneNumber() const { return m_number; }
    CRtString const& GetName() const { return m_name; }
    unsigned GetFirstWord() const { return m_first; }
    unsigned GetSecondWord() const { return m_second; }
    unsigned GetThirdWord() const { return m_third; }
    void SetPhoneId(COrvoSID const& aPhoneId) { m_phoneId = aPhoneId; }
    void SetPhoneNumber(CRtString const& aNumber) { m_number = aNumber; }
    void SetName(CRtString const& aName) { m_name = aName; }
    void SetFirstWord(unsigned aWord) { m_first = aWord; }
    void SetSecondWord(unsigned aWord) { m_second = aWord; }
    void SetThirdWord(unsigned aWord) { m_third = aWord; }

    int GetLength() const;

private:
    COrvoSID m_phoneId;
    CRtString m_number;
    CRtString m_name;
    unsigned m_first;
    unsigned m_second;
    unsigned m_third;
};

// Identifier, number, name, three words; the identifier without the validity check.
CRtByteStreamIntel& operator<<(CRtByteStreamIntel& aStream, CPhoneInfo const& aInfo);
// A failed read leaves the fields it did not reach as they were.
CRtByteStreamIntel& operator>>(CRtByteStreamIntel& aStream, CPhoneInfo& aInfo);
