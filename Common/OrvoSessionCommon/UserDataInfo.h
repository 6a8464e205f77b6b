// CUserDataInfo: the typed (type, value) pairs carried as a conference description's user-data
// string: u16 pair count, then per pair u16 value size, u8 type, value.
#pragma once

#include <vector>

#include "RtString.h"

enum {
    USERDATA_H323_INVITE = 1,    // u8
    USERDATA_NET_BANDWIDTH = 2,  // u16 "hardwarenetbandwidth"
    USERDATA_RESOLUTION = 3,     // u16 "hardwareresolution"
    USERDATA_AUDIO_CODEC = 4,    // u16 "hardwareaudiocodec"
    USERDATA_VIDEO_CODEC = 5,    // u16 "hardwarevideocodec"
    USERDATA_TEXT = 6,           // string
    USERDATA_COURSE_NUM = 7,     // u32 "CourseNum"
    USERDATA_PSTN_NUMBER = 8,    // string "PstnPhoneNumber"
    USERDATA_JOIN_NUMBER = 9,    // u32
};

// One pair. For the number types the value holds the number's bytes, least significant first;
// to append a text type it holds the text (a decoded text pair holds its u16 length as well).
struct tagUserInfoPair {
    tagUserInfoPair() : type(0) {}
    tagUserInfoPair(unsigned char aType, CRtString const& aValue) : type(aType), value(aValue) {}

    // A number type with its value in the width the type has.
    static tagUserInfoPair FromNumber(unsigned char aType, unsigned aNumber);
    // The value read as a little-endian number of up to four bytes.
    unsigned GetNumber() const;

    unsigned char type;
    CRtString value;
};

class CUserDataInfo {
public:
    CUserDataInfo() : m_count(0) {}
    explicit CUserDataInfo(CRtString const& aData) : m_data(aData), m_count(0) {}
    virtual ~CUserDataInfo() = default;

    // Parses the kept string into pairs (replacing those held); 10001 when it ends inside a pair.
    int Decode();
    // Copies the first pair of that type; 0 whether or not there is one (then aPair is unchanged).
    int GetPaireType(unsigned char aType, tagUserInfoPair& aPair) const;
    // 10001 when the index is not below the number of pairs held.
    int GetIndexValue(unsigned short aIndex, tagUserInfoPair& aPair) const;

    CRtString const& GetData() const { return m_data; }
    unsigned short GetCount() const { return m_count; }
    std::vector<tagUserInfoPair> const& GetPairs() const { return m_pairs; }

    // Appends one pair to a user-data string (aData and aOut may be the same string); 10001 with
    // aOut unchanged for a pair type outside 1 to 9 or a malformed or full string.
    static int ConvertDataToString(CRtString const& aData, tagUserInfoPair const& aPair, CRtString& aOut);

private:
    CRtString m_data;
    unsigned short m_count;
    std::vector<tagUserInfoPair> m_pairs;
};
