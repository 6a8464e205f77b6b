// Feeds arbitrary bytes to the decoder of every identifier and conference record (the first byte
// picks the record), whole and split over two segments, re-encoding whatever is accepted; and to
// the user-data parser.
#include <stddef.h>
#include <stdint.h>

#include "FuzzBlocks.h"
#include "OrvoSessionApiDefine.h"
#include "RtMessageBlock.h"

namespace {

// The output block is sized by GetLength, so Encode is run against the length the record itself
// reports. The bytes written are not compared with the input.
template <class RecordType>
void DecodeAndReencode(CRtMessageBlock& aBlock) {
    RecordType record;
    if (record.Decode(aBlock) != RT_OK) return;
    CRtMessageBlock out(static_cast<unsigned>(record.GetLength()));
    record.Encode(out);
}

// The remainder gives every byte value a record: 0 and 14 both pick COrvoSID, while 13 and 27
// reach the default. A new case needs the divisor raised with it.
void DecodeOne(unsigned char aKind, CRtMessageBlock& aBlock) {
    switch (aKind % 14) {
        case 0:
            return DecodeAndReencode<COrvoSID>(aBlock);
        case 1:
            return DecodeAndReencode<COrvoRosterInfo>(aBlock);
        case 2:
            return DecodeAndReencode<CSessRosterInfo>(aBlock);
        case 3:
            return DecodeAndReencode<COrvoResource>(aBlock);
        case 4:
            return DecodeAndReencode<COrvoChannel>(aBlock);
        case 5:
            return DecodeAndReencode<CUpdatePriviledge>(aBlock);
        case 6:
            return DecodeAndReencode<CConfDetailInfo>(aBlock);
        case 7:
            return DecodeAndReencode<COrvoSubConference>(aBlock);
        case 8:
            return DecodeAndReencode<CUpdateRoster>(aBlock);
        case 9:
            return DecodeAndReencode<CUpdateSessRoster>(aBlock);
        case 10:
            return DecodeAndReencode<CUpdateResource>(aBlock);
        case 11:
            return DecodeAndReencode<CUpdateChannel>(aBlock);
        case 12:
            return DecodeAndReencode<CUpdateSubConference>(aBlock);
        // This record is read through the stream operator, with no result to test here, and it is
        // not encoded again.
        default: {
            CPhoneInfo phone;
            CRtByteStreamIntel in(aBlock);
            in >> phone;
        }
    }
}

// The length is passed explicitly because the fuzzer's bytes have no terminating zero.
void ParseUserData(char const* aData, unsigned aSize) {
    CUserDataInfo info(CRtString(aData, aSize));
    if (info.Decode() != RT_OK) return;
    tagUserInfoPair pair;
    // The number of pairs is not asked for; the walk relies on GetIndexValue failing at the first
    // index past the last pair.
    for (unsigned short i = 0; info.GetIndexValue(i, pair) == RT_OK; ++i) {
        CRtString appended;
        CUserDataInfo::ConvertDataToString(info.GetData(), pair, appended);
    }
}

}  // namespace

// Empty input must leave before the size is reduced by one, which would wrap. A single byte is
// valid and gives both readers zero bytes of data.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize == 0) return 0;
    unsigned char kind = aData[0];
    char const* data = reinterpret_cast<char const*>(aData) + 1;
    unsigned size = static_cast<unsigned>(aSize - 1);
    // The callback receives just a block, so the lambda carries the kind along, and whole and
    // split passes decode the same record.
    ReadWholeAndSplit(data, size, [kind](CRtMessageBlock& aBlock) { DecodeOne(kind, aBlock); });

    // The user-data parser runs for every kind, on the same bytes without the selector.
    ParseUserData(data, size);
    return 0;
}
