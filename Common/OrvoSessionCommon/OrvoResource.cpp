/*
 * Keeps a typed resource whose 256-byte value buffer holds either text or a four-byte number, the
 * type deciding which. For type 34 the name and value texts are what travels, and the SVC fields
 * are a parsed view of them: SetSvcInfo writes fields and texts together, and DecodeSvc parses the
 * texts back after a copy or a successful Decode. Encode and Decode pass the fields in the same
 * order through a writer or reader whose result is sticky, so one check at the end covers the
 * whole run.
 */
#include "OrvoResource.h"

#include <stdio.h>
#include <string.h>

#include "OrvoPduStream.h"

namespace {

// Bytes a resource takes beyond its name's length.
enum { TEXT_OVERHEAD = 1 + 2 + 2 + COrvoResource::VALUE_SIZE + 4 + 4, NUMBER_OVERHEAD = 1 + 2 + 4 + 4 + 4 };

// Decimal numbers separated by commas; an empty field is 0. Stops after aMax numbers.
unsigned ParseNumbers(char const* aText, size_t aLength, unsigned* aNumbers, unsigned aMax) {
    // "12,,5" gives 12, 0 and 5: a comma stores the number gathered so far and restarts at 0. An
    // empty text gives no numbers.
    unsigned count = 0;
    unsigned current = 0;
    for (size_t i = 0; i < aLength && count < aMax; ++i) {
        if (aText[i] == ',') {
            aNumbers[count++] = current;
            current = 0;
            continue;
        }
        // Unsigned arithmetic: a non-digit or an overlong number wraps instead of overflowing.
        current = current * 10 + static_cast<unsigned>(static_cast<unsigned char>(aText[i])) - '0';
        // The last field has no comma behind it, so the final character stores it. A text that
        // ends in a comma adds nothing more: "3," gives one number.
        if (i + 1 == aLength) aNumbers[count++] = current;
    }
    return count;
}

}  // namespace

COrvoResource::COrvoResource()
    : m_type(0),
      m_second(0),
      m_third(0),
      m_svcSrcUserId(0),
      m_svcDstUserId(0),
      m_svcSrcChannelId(0),
      m_svcLevelChannelId(0),
      m_svcLevel(0) {
    memset(m_value, 0, sizeof(m_value));
}

// The default constructor runs first because CopyFrom sets the SVC fields through DecodeSvc, which
// leaves them alone for types other than 34; without it they would start undefined.
COrvoResource::COrvoResource(COrvoResource const& aOther) : COrvoResource() {
    CopyFrom(aOther);
}

COrvoResource& COrvoResource::operator=(COrvoResource const& aOther) {
    if (this != &aOther) CopyFrom(aOther);
    return *this;
}

void COrvoResource::CopyFrom(COrvoResource const& aOther) {
    m_type = aOther.m_type;
    m_name = aOther.m_name;
    memcpy(m_value, aOther.m_value, sizeof(m_value));
    m_second = aOther.m_second;
    m_third = aOther.m_third;
    DecodeSvc();
}

bool COrvoResource::IsTextType(RESOURCE_TYPE aType) {
    return aType == 1 || aType == 3 || aType == 30 || aType == 32 || aType == RESOURCE_SVC;
}

void COrvoResource::Reset(RESOURCE_TYPE aType, CRtString const& aName, unsigned aValue, unsigned aSecond,
                          unsigned aThird) {
    m_type = aType;
    m_name = aName;
    SetValue(aValue);
    m_second = aSecond;
    m_third = aThird;
}

unsigned COrvoResource::GetValue() const {
    unsigned value = 0;
    memcpy(&value, m_value, sizeof(value));
    return value;
}

// The bytes go in host order; Encode takes the number out again through GetValue, and the stream
// gives it its wire order.
void COrvoResource::SetValue(unsigned aValue) {
    memset(m_value, 0, sizeof(m_value));
    memcpy(m_value, &aValue, sizeof(aValue));
}

// Clearing first supplies the terminator: a text of 256 or more characters is cut to 255, so the
// last byte stays zero.
void COrvoResource::SetValueText(CRtString const& aText) {
    memset(m_value, 0, sizeof(m_value));
    memcpy(m_value, aText.data(), aText.size() < VALUE_SIZE ? aText.size() : VALUE_SIZE - 1);
}

// Users 7 and 9, source channel 3, level channel 5 and level 2 give the name "7,9,3,2" and the
// value "2,5". The level stands in both texts.
void COrvoResource::SetSvcInfo(unsigned aSrcUserId, unsigned aDstUserId, unsigned aSrcChannelId,
                               unsigned aLevelChannelId, unsigned char aLevel) {
    m_svcSrcUserId = aSrcUserId;
    m_svcDstUserId = aDstUserId;
    m_svcSrcChannelId = aSrcChannelId;
    m_svcLevelChannelId = aLevelChannelId;
    m_svcLevel = aLevel;
    m_type = RESOURCE_SVC;
    char text[64];
    snprintf(text, sizeof(text), "%u,%u,%u,%d", aSrcUserId, aDstUserId, aSrcChannelId, aLevel);
    m_name = text;
    snprintf(text, sizeof(text), "%d,%u", aLevel, aLevelChannelId);
    SetValueText(text);
}

// Numbers missing from the texts leave their fields unchanged. The level is read from the value
// first and then replaced by the name's fourth number when there is one; either way it is narrowed
// to a byte, so 258 becomes 2.
int COrvoResource::DecodeSvc() {
    if (m_type != RESOURCE_SVC) return RT_ERROR_FAILURE;
    unsigned numbers[4];
    unsigned count = ParseNumbers(m_value, strnlen(m_value, sizeof(m_value)), numbers, 2);
    if (count > 0) m_svcLevel = static_cast<unsigned char>(numbers[0]);
    if (count > 1) m_svcLevelChannelId = numbers[1];
    count = ParseNumbers(m_name.c_str(), strlen(m_name.c_str()), numbers, 4);
    if (count > 0) m_svcSrcUserId = numbers[0];
    if (count > 1) m_svcDstUserId = numbers[1];
    if (count > 2) m_svcSrcChannelId = numbers[2];
    if (count > 3) m_svcLevel = static_cast<unsigned char>(numbers[3]);
    return RT_OK;
}

// A text type takes 269 bytes beyond its name and a number type 15, so the name "ab" gives 271 or
// 17.
int COrvoResource::GetLength() const {
    return static_cast<int>(m_name.size()) + (IsTextType(m_type) ? TEXT_OVERHEAD : NUMBER_OVERHEAD);
}

int COrvoResource::Encode(CRtMessageBlock& aBlock) const {
    COrvoPduWriter writer(aBlock);
    writer << static_cast<unsigned char>(m_type) << m_name;
    if (IsTextType(m_type))
        writer << CRtString(m_value, sizeof(m_value));
    else
        writer << GetValue();
    writer << m_second << m_third;
    return writer.GetResult();
}

int COrvoResource::Decode(CRtMessageBlock& aBlock) {
    COrvoPduReader reader(aBlock);
    unsigned char type = 0;
    reader >> type;
    // The type picks the branch below. If its read fails the old type picks it instead, which does
    // no harm because the failed reader then reads nothing.
    if (reader.IsGood()) m_type = type;
    reader >> m_name;
    if (IsTextType(m_type)) {
        CRtString text;
        reader >> text;
        if (text.size() > VALUE_SIZE) {
            RT_ERROR_TRACE_THIS(
                "COrvoResource::Decode, text too long, len=" << static_cast<unsigned>(text.size()));
            reader.Fail(RT_ERROR_FAILURE);
        }
        // The sender's 256 bytes keep their zero; a text without one loses its last byte to it.
        if (reader.IsGood()) SetValueText(text);
    } else {
        unsigned value = 0;
        reader >> value;
        if (reader.IsGood()) SetValue(value);
    }
    reader >> m_second >> m_third;
    // Fields read before the failure keep their new values, while the SVC fields are not parsed
    // again.
    if (!reader.IsGood()) return RT_ERROR_FAILURE;
    DecodeSvc();
    return RT_OK;
}
