/*
 * Turns a user-data string into a list of typed pairs and appends new pairs to such a string.
 * Numbers are kept as little-endian bytes in a width set by the type, texts with a u16 length in
 * front. The lookups search only the pairs Decode has stored, so it must run first;
 * ConvertDataToString works on the raw string alone.
 */
#include "UserDataInfo.h"

#include "OrvoPduStream.h"

namespace {

enum { PAIR_HEADER_LENGTH = 2 + 1, COUNT_LENGTH = 2, MAX_PAIR_COUNT = 0xFFFF };

bool IsTextPair(unsigned char aType) {
    return aType == USERDATA_TEXT || aType == USERDATA_PSTN_NUMBER;
}

// Bytes of a number pair's value.
unsigned NumberWidth(unsigned char aType) {
    // Type 1 takes one byte, 2 to 5 take two, and the other number types, such as 7 and 9, take
    // four.
    if (aType == USERDATA_H323_INVITE) return 1;
    if (aType >= USERDATA_NET_BANDWIDTH && aType <= USERDATA_VIDEO_CODEC) return 2;
    return 4;
}

void AppendNumber(CRtString& aOut, unsigned aValue, unsigned aWidth) {
    for (unsigned i = 0; i < aWidth; ++i) aOut += static_cast<char>((aValue >> (8 * i)) & 0xFF);
}

unsigned ReadNumber(CRtString const& aBytes, unsigned aWidth) {
    unsigned value = 0;
    // Stops at the shorter of width and string, so missing high bytes count as zero. The unsigned
    // char cast keeps a byte such as 0x80 from sign-extending over the higher bits.
    for (unsigned i = 0; i < aWidth && i < aBytes.size(); ++i)
        value |= static_cast<unsigned>(static_cast<unsigned char>(aBytes[i])) << (8 * i);
    return value;
}

// The value of a pair as it is written: u16 length and text, or the number in its width.
bool EncodeValue(tagUserInfoPair const& aPair, CRtString& aOut) {
    if (!IsTextPair(aPair.type)) {
        AppendNumber(aOut, aPair.GetNumber(), NumberWidth(aPair.type));
        return true;
    }
    // The value size (text plus its length) must fit the pair's u16 size and a wire string.
    if (aPair.value.size() >= CRtByteStreamIntel::MAX_STRING_LENGTH) return false;
    AppendNumber(aOut, static_cast<unsigned>(aPair.value.size()), 2);
    aOut += aPair.value;
    return true;
}

}  // namespace

tagUserInfoPair tagUserInfoPair::FromNumber(unsigned char aType, unsigned aNumber) {
    CRtString value;
    // Type 2 with 300 gives the bytes 2C 01; higher bytes beyond the width are dropped.
    AppendNumber(value, aNumber, NumberWidth(aType));
    return tagUserInfoPair(aType, value);
}

unsigned tagUserInfoPair::GetNumber() const {
    return ReadNumber(value, 4);
}

int CUserDataInfo::Decode() {
    m_count = 0;
    m_pairs.clear();
    // No user data at all is an empty list, not a short string.
    if (m_data.empty()) return RT_OK;
    CRtMessageBlock block(static_cast<unsigned>(m_data.size()), m_data.data(), 0,
                          static_cast<unsigned>(m_data.size()));
    COrvoPduReader reader(block);
    unsigned short count = 0;
    reader >> count;
    // A pair takes at least three bytes, so the count is checked against that before it sizes the
    // reserve.
    if (!reader.CountFits(count, PAIR_HEADER_LENGTH)) return RT_ERROR_FAILURE;
    m_count = count;
    m_pairs.reserve(count);
    for (unsigned i = 0; i < count && reader.IsGood(); ++i) {
        unsigned short size = 0;
        tagUserInfoPair pair;
        reader >> size >> pair.type;
        if (!reader.CountFits(size, 1)) break;
        pair.value.resize(size);
        // Reads from the block the reader works on, so the next pair's size comes from behind this
        // value; an empty value has no byte to point at.
        if (size) block.Read(&pair.value[0], size);
        m_pairs.push_back(pair);
    }
    return reader.GetResult();
}

int CUserDataInfo::GetPaireType(unsigned char aType, tagUserInfoPair& aPair) const {
    for (tagUserInfoPair const& pair : m_pairs) {
        if (pair.type != aType) continue;
        aPair = pair;
        break;
    }
    return RT_OK;
}

int CUserDataInfo::GetIndexValue(unsigned short aIndex, tagUserInfoPair& aPair) const {
    if (aIndex >= m_pairs.size()) return RT_ERROR_FAILURE;
    aPair = m_pairs[aIndex];
    return RT_OK;
}

int CUserDataInfo::ConvertDataToString(CRtString const& aData, tagUserInfoPair const& aPair,
                                       CRtString& aOut) {
    if (aPair.type < USERDATA_H323_INVITE || aPair.type > USERDATA_JOIN_NUMBER) return RT_ERROR_FAILURE;
    if (!aData.empty() && aData.size() < COUNT_LENGTH) return RT_ERROR_FAILURE;
    unsigned count = aData.empty() ? 0 : ReadNumber(aData, COUNT_LENGTH);
    // With 0xFFFF pairs already there, count + 1 would wrap to 0 in the u16.
    if (count >= MAX_PAIR_COUNT) return RT_ERROR_FAILURE;
    CRtString value;
    if (!EncodeValue(aPair, value)) return RT_ERROR_FAILURE;
    CRtString result;
    AppendNumber(result, count + 1, COUNT_LENGTH);
    if (!aData.empty()) result.append(aData, COUNT_LENGTH, CRtString::npos);
    // For the text "abc" this size is 5: two length bytes and three characters.
    AppendNumber(result, static_cast<unsigned>(value.size()), 2);
    result += static_cast<char>(aPair.type);
    result += value;
    // The result is built apart and swapped in last, because aData may be the same string as aOut
    // and is read until then.
    aOut.swap(result);
    return RT_OK;
}
