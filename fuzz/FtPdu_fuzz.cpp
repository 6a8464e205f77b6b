// Feeds arbitrary bytes to the file-transfer factory, whole and split over two segments; whatever it
// accepts must stream back to exactly the bytes it was read from, and is deleted as its receiver does.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "FTPdu.h"
#include "FuzzBlocks.h"
#include "RtMessageBlock.h"

namespace {

void DecodeAndRestream(CRtMessageBlock& aBlock, char const* aData, unsigned aSize) {
    CFTPdu* pdu = CFTPdu::StreamFrom(aBlock);
    if (!pdu) return;
    unsigned consumed = aSize - aBlock.GetChainedLength();
    CRtMessageBlock out(pdu->GetStreamLength());
    CRtByteStreamIntel stream(out);
    pdu->StreamTo(stream);
    CRtString bytes = out.FlattenChained();
    if (!stream.IsGood() || bytes.size() != consumed || memcmp(bytes.data(), aData, consumed) != 0)
        __builtin_trap();
    delete pdu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    char const* data = reinterpret_cast<char const*>(aData);
    unsigned size = static_cast<unsigned>(aSize);
    ReadWholeAndSplit(data, size,
                      [data, size](CRtMessageBlock& aBlock) { DecodeAndRestream(aBlock, data, size); });
    return 0;
}
