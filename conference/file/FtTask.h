// _FT_DATA_BLOCK: the 9-byte header in front of a block's file bytes in share data; TASK_ITEM: one
// queued block send or retrieve; CFtRate: the bytes-per-second of one transfer.
#pragma once

#include <vector>

#include "RtTimeValue.h"

struct _FT_DATA_BLOCK {
    enum : unsigned {
        HEADER_LENGTH = 9,
        // The most file bytes a received block may carry; a longer one is never copied.
        DATA_ROOM = 131072,
    };

    // File bytes that follow.
    unsigned dwDataLen = 0;
    // Used instead of dwDataLen when the flag is set.
    unsigned dwSecondLen = 0;
    // 0 for plain file bytes, the only kind sent or accepted.
    unsigned char flag = 0;

    // Bytes the block occupies in share data.
    unsigned GetBlockSize() const { return HEADER_LENGTH + (flag ? dwSecondLen : dwDataLen); }
    void WriteHeader(unsigned char* aOut) const;
    // False when fewer than HEADER_LENGTH bytes are given.
    bool ReadHeader(unsigned char const* aIn, unsigned aLength);
};

struct TASK_ITEM {
    enum : unsigned { KIND_NONE = 0, KIND_UPLOAD = 1, KIND_DOWNLOAD = 2 };

    TASK_ITEM() = default;
    TASK_ITEM(unsigned aKind, int aHandle, int aBlock) : kind(aKind), handle(aHandle), block(aBlock) {}

    unsigned kind = KIND_NONE;
    int handle = -1;
    int block = -1;
    // Sends of this block refused so far.
    unsigned retries = 0;
    // An upload block's header and file bytes, only as many as it has; empty for a retrieve.
    std::vector<unsigned char> bytes;
};

// Bytes over the time since the transfer's previous block, on the runtime's clock.
class CFtRate {
public:
    CFtRate() : m_last(CRtTimeValue::GetTimeOfDay()) {}
    void Restart() { m_last = CRtTimeValue::GetTimeOfDay(); }
    // The rate of aBytes just moved; aPrevious when no time has passed.
    int Sample(unsigned aBytes, int aPrevious);

private:
    CRtTimeValue m_last;
};
