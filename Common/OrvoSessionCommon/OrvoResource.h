// COrvoResource: a typed conference or session resource (text or number value, two words, and
// the SVC fields of type 34); CUpdateResource: one resource with its action.
#pragma once

#include "OrvoSID.h"
#include "UpdateRecord.h"

typedef unsigned RESOURCE_TYPE;

enum {
    RESOURCE_AS_USER = 8,
    RESOURCE_PLAYER_USER = 9,
    RESOURCE_SENDTO323_INFO = 22,
    RESOURCE_SVC = 34,
};

class COrvoResource {
public:
    // The value buffer: at most 255 characters and a terminating zero; always 256 bytes on the wire.
    enum { VALUE_SIZE = 256 };
    // Fewest bytes any resource takes on the wire (a number type with an empty name).
    enum { MIN_WIRE_LENGTH = 15 };

    COrvoResource();
    COrvoResource(COrvoResource const& aOther);
    COrvoResource& operator=(COrvoResource const& aOther);

    // Types 1, 3, 30, 32 and 34 carry text; every other type a number.
    static bool IsTextType(RESOURCE_TYPE aType);

    // The value goes into the first four bytes of the buffer, the rest zeroed.
    void Reset(RESOURCE_TYPE aType, CRtString const& aName, unsigned aValue, unsigned aSecond,
               unsigned aThird);

    RESOURCE_TYPE GetType() const { return m_type; }
    CRtString const& GetName() const { return m_name; }
    // The number of a number type (the buffer's first four bytes).
    unsigned GetValue() const;
    // The text of a text type, always terminated.
    char const* GetValueText() const { return m_value; }
    unsigned GetSecondWord() const { return m_second; }
    unsigned GetThirdWord() const { return m_third; }

    void SetType(RESOURCE_TYPE aType) { m_type = aType; }
    void SetName(CRtString const& aName) { m_name = aName; }
    void SetValue(unsigned aValue);
    // Keeps at most 255 characters.
    void SetValueText(CRtString const& aText);
    void SetSecondWord(unsigned aWord) { m_second = aWord; }
    void SetThirdWord(unsigned aWord) { m_third = aWord; }

    // Stores the five fields, sets type 34 and writes the name and value texts.
    void SetSvcInfo(unsigned aSrcUserId, unsigned aDstUserId, unsigned aSrcChannelId,
                    unsigned aLevelChannelId, unsigned char aLevel);
    // Fills the SVC fields from the texts; 10001, nothing changed, unless type 34.
    int DecodeSvc();
    unsigned GetSvcSrcUserId() const { return m_svcSrcUserId; }
    unsigned GetSvcDstUserId() const { return m_svcDstUserId; }
    unsigned GetSvcSrcChannelId() const { return m_svcSrcChannelId; }
    unsigned GetSvcLevelChannelId() const { return m_svcLevelChannelId; }
    unsigned char GetSvcLevel() const { return m_svcLevel; }

    int GetLength() const;
    int Encode(CRtMessageBlock& aBlock) const;
    // A received text longer than the value buffer is refused (10001).
    int Decode(CRtMessageBlock& aBlock);

private:
    void CopyFrom(COrvoResource const& aOther);

    RESOURCE_TYPE m_type;
    CRtString m_name;
    char m_value[VALUE_SIZE];
    unsigned m_second;
    unsigned m_third;
    unsigned m_svcSrcUserId;
    unsigned m_svcDstUserId;
    unsigned m_svcSrcChannelId;
    unsigned m_svcLevelChannelId;
    unsigned char m_svcLevel;
};

class CUpdateResource : public CUpdateRecordT<COrvoResource> {
public:
    using CUpdateRecordT<COrvoResource>::CUpdateRecordT;
};
