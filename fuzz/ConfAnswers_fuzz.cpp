// The conference answer readers and the join-text builder on arbitrary text; the first byte chooses.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "ConfAnswerHandlers.h"

// Bits 0 and 1 of the first byte pick one parser and the remaining bytes become its text; the
// results are dropped, so only a crash or sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize == 0) return 0;
    CRtString const answer(reinterpret_cast<char const*>(aData + 1), aSize - 1);
    CRtString a, b, c, d;
    switch (aData[0] % 4) {
        case 0:
            ScheduleConferenceInfoHandle().Parse(answer, a, b);
            break;
        case 1: {
            std::vector<WAConfInfo*> mine, shared;
            // Bit 2 plays no part in the selection: byte 5 lands here with the trailing slash,
            // byte 1 without.
            ConferenceListHandle(aData[0] & 4 ? "http://site/" : "http://site").Parse(answer, mine, shared);
            // The caller owns the entries in both lists.
            for (WAConfInfo* pInfo : mine) delete pInfo;
            for (WAConfInfo* pInfo : shared) delete pInfo;
            break;
        }
        case 2: {
            WAConfInfo info;
            // Byte 6 passes null, byte 2 a real target.
            ConferenceInfoHandle().Parse(answer, aData[0] & 4 ? nullptr : &info);
            break;
        }
        default:
            JoinConferenceInfoHandle("Display").Parse(answer, a, b, c, d);
            break;
    }
    return 0;
}
