// Feeds arbitrary bytes to a document-sharing component on the test kit's fake session, as received
// session data (every type, enrol histories, NDF carriers) and as a retrieved page image, over a
// model holding documents and pages; the first byte turns the conference's security on or off.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "DSDocManager.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "Ds.h"
#include "FakeSession.h"
#include "SessionKey.h"

namespace {

const unsigned kOwnNode = 0x00300100;

// Two documents of two pages each, the first one shown; its pages have steps.
void FillModel(CDSDocManager& aModel) {
    for (unsigned id : {1u, 2u}) {
        CDSDocment* doc = aModel.GetNewDoc();
        doc->SetID(id);
        doc->SetDocType(id == 1 ? 3 : 6);
        for (unsigned page = 1; page <= 2; ++page) {
            CDSPage* added = doc->AddPage(page, 2000, 1000, doc->GetNewDataBlockID(), 0);
            added->InsetStepInfo(1, 10 + page);
            added->SetPageDeviceSupport(7);
        }
        doc->SetCurrentPageNo(1);
    }
    aModel.SetCurrentDoc(aModel.GetDocument(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize < 1) return 0;
    rttest::CFakeSessionBus bus;
    bus.SetSecurity(aData[0] & 1);
    rttest::CFakeSession* session = bus.AddSession(CSessionKey(0x100, 1), COrvoSID(kOwnNode));
    CDs ds;
    ds.SetUserInfo(COrvoRosterInfo(COrvoSID(kOwnNode), CCmUserID(), "me", 0x40000000u, 0, ""));
    ds.Attach(session);
    bus.Pump();
    FillModel(*ds.GetDocManager());
    // Exact-size copies, so that a read past the end is caught.
    std::string message(reinterpret_cast<char const*>(aData + 1), aSize - 1);
    ds.OnReceiveData(COrvoSID(0x00400100), bus.AllChannel(), DATA_PRIORITY_URGENT, 1,
                     static_cast<unsigned>(message.size()),
                     message.empty() ? nullptr : reinterpret_cast<unsigned char*>(&message[0]), 0);
    bus.Pump();
    std::string image(reinterpret_cast<char const*>(aData + 1), aSize - 1);
    ds.OnRetrieveShareDataConfirm(1, aData[0] >> 1 & 3, static_cast<unsigned>(image.size()),
                                  image.empty() ? nullptr : reinterpret_cast<unsigned char*>(&image[0]));
    bus.Pump();
    return 0;
}
