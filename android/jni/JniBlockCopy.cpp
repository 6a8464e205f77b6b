#include "JniBlockCopy.h"

CRtBindMessageBlockWrapper JniCarryBytes(void const* aData, int aLength) {
    unsigned length = aData && aLength > 0 ? static_cast<unsigned>(aLength) : 0;
    // The block wraps the caller's bytes; the wrapper's duplicate copies them.
    CRtMessageBlock block(length, length ? static_cast<char const*>(aData) : nullptr,
                          length ? CRtMessageBlock::WRAPS_CALLER_DATA : 0, length);
    return CRtBindMessageBlockWrapper(&block);
}

CRtString JniFlatten(CRtMessageBlock* aBlock) {
    return aBlock ? aBlock->FlattenChained() : CRtString();
}
