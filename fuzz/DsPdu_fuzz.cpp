// Feeds arbitrary bytes to the document-sharing PDU picked by their header, as the receiver reads them;
// whatever is read must write into bytes that read back and write again unchanged.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "DsPdu.h"
#include "DsPduDocPage.h"
#include "EMArchive.h"

namespace {

std::unique_ptr<CDsPduBase> MakeForType(unsigned short aType) {
    switch (aType) {
        case DS_PDU_TYPE_ENROLL_SERVER_INFO:
            return std::make_unique<CDsPduEnrollServerInfo>();
        case DS_PDU_TYPE_PD_DOCUMENT:
            return std::make_unique<CDsPduPDDocument>();
        case DS_PDU_TYPE_PD_PAGE:
            return std::make_unique<CDsPduPDPage>();
        case DS_PDU_TYPE_ANNOTATION:
            return std::make_unique<CDsPduAnnotation>();
        case DS_PDU_TYPE_PD_VIEWING:
            return std::make_unique<CDsPduPDViewing>();
        case DS_PDU_TYPE_SYNC:
            return std::make_unique<CDsPduSync>();
        case DS_PDU_TYPE_PRIVILEGE:
            return std::make_unique<CDsPduPrivilege>();
        case DS_PDU_TYPE_SYNC_EX:
            return std::make_unique<CDsPduSyncEx>();
        case DS_PDU_TYPE_PD_DOCUMENT_V25:
            return std::make_unique<CDsPduPDDocumentV25>();
        case DS_PDU_TYPE_PD_PAGE_V25:
            return std::make_unique<CDsPduPDPageV25>();
        case DS_PDU_TYPE_SUBCONF_TRANSFER_V25:
            return std::make_unique<CDsPduSubConfTransferV25>();
        case DS_PDU_TYPE_SYNC_V25:
            return std::make_unique<CDsPduSyncV25>();
        default:
            return nullptr;
    }
}

// The header first, then the whole PDU again from the start; null for an unknown type.
std::unique_ptr<CDsPduBase> Read(std::vector<unsigned char>& aBytes) {
    CEMMemArchive archive(aBytes.data(), static_cast<unsigned>(aBytes.size()), 0);
    CDsPduBase head;
    head.SerializeFromArchive(archive);
    std::unique_ptr<CDsPduBase> pdu = MakeForType(head.GetPduType());
    if (!pdu) return nullptr;
    archive.Seek(CEMArchive::ILSeekBegin, 0);
    pdu->SerializeFromArchive(archive);
    return pdu;
}

std::vector<unsigned char> Written(CDsPduBase& aPdu) {
    CEMMemArchive archive(64);
    aPdu.SerializeToArchive(archive);
    return std::vector<unsigned char>(archive.GetBuffer(), archive.GetBuffer() + archive.GetArchiveSize());
}

// The copies the receiver keeps own their depends data.
void CloneAndWrite(CDsPduBase& aPdu) {
    std::unique_ptr<CDsPduBase> copy;
    if (auto* document = dynamic_cast<CDsPduPDDocumentV25*>(&aPdu)) copy.reset(document->Clone());
    if (auto* page = dynamic_cast<CDsPduPDPageV25*>(&aPdu)) copy.reset(page->Clone());
    if (copy && Written(*copy) != Written(aPdu)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    // An exact-size copy, so that any over-read shows.
    std::vector<unsigned char> bytes(aData, aData + aSize);
    std::unique_ptr<CDsPduBase> first = Read(bytes);
    if (!first) return 0;
    CloneAndWrite(*first);
    std::vector<unsigned char> written = Written(*first);
    std::unique_ptr<CDsPduBase> second = Read(written);
    if (!second) __builtin_trap();
    std::vector<unsigned char> rewritten = Written(*second);
    if (rewritten != written) __builtin_trap();
    return 0;
}
