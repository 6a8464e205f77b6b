// The input split the decoding fuzz programs share.
#pragma once

#include <stddef.h>
#include <stdint.h>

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

// Decodes the block with a family's factory and re-encodes what it accepts into a block of the
// message's own GetLength; segments that Encode linked behind belong to the chain and are freed.
template <class RootT>
void FactoryDecodeAndReencode(CRtMessageBlock& aBlock, int (*aDecode)(CRtMessageBlock&, RootT*&)) {
    RootT* pdu = nullptr;
    if (aDecode(aBlock, pdu) != RT_OK) return;
    CRtMessageBlock out(static_cast<unsigned>(pdu->GetLength()));
    pdu->Encode(out);
    out.DestroyChained();
    pdu->ReleaseReference();
}

// The whole body of a factory's fuzz target: the input whole, then split.
template <class RootT>
int FuzzFactory(uint8_t const* aData, size_t aSize, int (*aDecode)(CRtMessageBlock&, RootT*&)) {
    ReadWholeAndSplit(reinterpret_cast<char const*>(aData), static_cast<unsigned>(aSize),
                      [aDecode](CRtMessageBlock& aBlock) { FactoryDecodeAndReencode(aBlock, aDecode); });
    return 0;
}
