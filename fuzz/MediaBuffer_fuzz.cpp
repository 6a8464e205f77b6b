// Packages made from arbitrary encoded messages, pushed into a video, media-play or sharing buffer
// (the first byte picks it and the video drop switch), with the head sent now and then; after every
// step the buffer's frame and key-frame counts must equal a recount of its list.
// Input after the first byte: records of one control byte (bit 7: send the head; else the low nibble
// plus 5 is the data flag) and, for a push, a length byte and that many message bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "videobuffer.h"

namespace {

void CheckCounts(CDropBuffer& aBuffer) {
    unsigned frames = 0;
    unsigned keys = 0;
    for (CDataPackage* pPackage : aBuffer.GetPackages()) {
        if (!pPackage->IsTheLastPackage()) continue;
        ++frames;
        if (pPackage->IsIFrame()) ++keys;
    }
    if (frames != aBuffer.GetFrameCount() || keys != aBuffer.GetIFrameCount()) abort();
}

CDataPackage* Make(unsigned aKind, unsigned aFlag, CRtMessageBlock& aBlock) {
    if (aKind == 0) return CVideoPackage::CreatePackage(DATA_PRIORITY_LOW, aFlag, aBlock);
    if (aKind == 1) return CMPPackage::CreatePackage(DATA_PRIORITY_LOW, aFlag, aBlock);
    return CASPackage::CreatePackage(DATA_PRIORITY_LOW, aFlag, aBlock);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize < 1) return 0;
    unsigned const kind = aData[0] % 3;
    CVideoBufferMgt mgt;
    mgt.SetDropSwitch((aData[0] & 0x80) == 0);
    std::unique_ptr<CDropBuffer> owned;
    CDropBuffer* pBuffer = nullptr;
    if (kind == 0) pBuffer = mgt.GetBuffer(COrvoSID(0x01200205));
    if (kind == 1) owned.reset(new CMPBuffer());
    if (kind == 2) owned.reset(new CASBuffer());
    if (owned) pBuffer = owned.get();
    if (!pBuffer) return 0;
    size_t at = 1;
    while (at < aSize) {
        uint8_t const control = aData[at++];
        if (control & 0x80) {
            pBuffer->Erase(pBuffer->Get());
            CheckCounts(*pBuffer);
            continue;
        }
        if (at >= aSize) break;
        size_t length = aData[at++];
        if (length > aSize - at) length = aSize - at;
        CRtMessageBlock block(static_cast<unsigned>(length), reinterpret_cast<char const*>(aData + at),
                              CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(length));
        at += length;
        CDataPackage* pPackage = Make(kind, (control & 0x0F) + 5, block);
        if (pPackage) pBuffer->Push(pPackage);
        CheckCounts(*pBuffer);
    }
    return 0;
}
