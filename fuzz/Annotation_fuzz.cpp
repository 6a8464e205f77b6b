// Feeds arbitrary bytes to the annotation factory; whatever it accepts must write back into
// bytes that read back and write again unchanged.
#include <stddef.h>
#include <stdint.h>

#include "AnnotationMgr.h"
#include "AtnPackager.h"

namespace {

qxnconf::CQXAntBase* Read(void const* aData, size_t aSize) {
    // The factory only reads; the fuzzer's buffer is used unchanged so that an over-read is caught.
    unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(aData));
    return CAnnotationMgr::CreateAnnotaionFromPduBuf(bytes, static_cast<unsigned>(aSize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    qxnconf::CQXAntBase* first = Read(aData, aSize);
    if (!first) return 0;
    CRtString written;
    if (!CAtnPackager::AntBaseSerializeToData(written, first)) __builtin_trap();
    first->ReleaseObject();

    qxnconf::CQXAntBase* second = Read(written.data(), written.size());
    if (!second) __builtin_trap();
    CRtString rewritten;
    CAtnPackager::AntBaseSerializeToData(rewritten, second);
    second->ReleaseObject();
    if (rewritten != written) __builtin_trap();
    return 0;
}
