// The input split the decoding fuzz programs share.
#pragma once

#include "RtMessageBlock.h"

// aRead gets the input whole, then split over two segments; each block wraps the fuzzer's buffer
// unchanged, so a read past its end is caught.
template <class ReadT>
void ReadWholeAndSplit(char const* aData, unsigned aSize, ReadT aRead) {
    CRtMessageBlock whole(aSize, aData, 0, aSize);
    aRead(whole);

    unsigned half = aSize / 2;
    CRtMessageBlock head(half, aData, 0, half);
    CRtMessageBlock tail(aSize - half, aData + half, 0, aSize - half);
    head.Append(&tail);
    aRead(head);
}
