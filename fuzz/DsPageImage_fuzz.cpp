// Feeds arbitrary bytes to the readers of a received page image (the kind peeked, the object read,
// its bytes copied out), of a block description, and of the page information and step records.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "DSPage.h"
#include "DsIDObject.h"
#include "EMArchive.h"

namespace {

void ReadImage(std::string& aBytes) {
    CEMMemArchive archive(reinterpret_cast<unsigned char*>(&aBytes[0]), static_cast<unsigned>(aBytes.size()), 0);
    std::unique_ptr<CDsIDObject> object(CDsIDObject::CreateObject(archive));
    if (!object || !object->SerializeFromArchive(archive)) return;
    unsigned char* bytes = nullptr;
    unsigned length = 0;
    int result = 1;
    if (auto* jpeg = dynamic_cast<CDsJpegObject*>(object.get())) {
        result = jpeg->GetJpegBits(bytes, length);
    } else if (auto* png = dynamic_cast<CDsPngObject*>(object.get())) {
        result = png->GetPngBits(bytes, length);
    }
    if (result == 0) delete[] bytes;
    // What was read must write again.
    CEMMemArchive out(4096);
    object->SerializeToArchive(out);
}

void ReadRecords(std::string& aBytes) {
    CEMMemArchive archive(reinterpret_cast<unsigned char*>(&aBytes[0]), static_cast<unsigned>(aBytes.size()), 0);
    CDSPage page(nullptr);
    page.SerializeInfoFromArchive(archive);
    tagCmdPageChange step;
    step.SerializeFromArchive(archive);
    CDsBlock block;
    block.SerializeInfoFromArchive(archive);
    CEMMemArchive out(4096);
    block.SerializeInfoToArchive(out);
    block.SerializeToArchive(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    // An exact-size copy, so that a read past the end is caught.
    std::string image(reinterpret_cast<char const*>(aData), aSize);
    ReadImage(image);
    std::string records(reinterpret_cast<char const*>(aData), aSize);
    ReadRecords(records);
    return 0;
}
