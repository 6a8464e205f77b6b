// What the other participants do: their document-sharing messages change the model and are reported
// to the application; page images come back from the share-data store; the enrol history replays.
#include <string.h>

#include <memory>
#include <new>

#include "AnnotationMgr.h"
#include "DSCmd.h"
#include "DSDocManager.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "DsIDObject.h"
#include "DsPdu.h"
#include "DsPduDocPage.h"
#include "EMArchive.h"
#include "QXAntBase.h"
#include "RtLog.h"

namespace {

// Bit masks tested against a roster entry's role with a bitwise and, so holding either bit is
// enough. They decide whose new document comes to the front and whose close may change the current
// document.
const unsigned kRoleHost = 0x80000000u;
const unsigned kRoleAssistant = 0x20000000u;
// Devices a received page must support to be shown.
const unsigned kShownDevices = 0x3;
// Entries of an enrol history walked at most.
const int kMaxHistoryEntries = 5000;
// Fixed-point scale of a reported offset.
const unsigned long long kMoveScale = 10000;

// Matches the two spellings anywhere in the title, not just at its end, so "plan.emf.pdf" counts
// as well. Handle_PDU_DocumentV25 uses this to refuse a new document before anything is created
// for it.
bool IsEmfTitle(CRtString const& aTitle) {
    return aTitle.find(".emf") != CRtString::npos || aTitle.find(".EMF") != CRtString::npos;
}

// Reads a step record from depends data; false when there is none.
bool ReadStep(unsigned char* aData, unsigned aLength, tagCmdPageChange& aStep) {
    // A message without depends data counts as carrying no step record. Callers then pass a null
    // step to ReportPageSwitch, which reports a plain page switch.
    if (!aData) return false;
    CEMMemArchive archive(aData, aLength, 0);
    return aStep.SerializeFromArchive(archive);
}

// The annotation at the archive's position, read in place; the position moves past it.
qxnconf::CQXAntBase* ReadAnnotation(CEMMemArchive& aArchive) {
    if (aArchive.GetRemainSize() < sizeof(unsigned)) return nullptr;
    // The type is peeked at to choose the annotation class, then the position goes back, so the
    // factory gets the archive at the type field again. ReplayAnnotations relies on the position
    // ending up past the annotation.
    int start = aArchive.Tell();
    unsigned type = 0;
    aArchive >> type;
    aArchive.Seek(CEMArchive::ILSeekBegin, start);
    return CAnnotationMgr::CreateAnnotationByType(type, aArchive);
}

// Turns an offset in page units into a share of the page size, in ten-thousandths and rounded
// down: 300 on a page 1200 wide gives 2500, and 1 on a page of 3 gives 3333.
int Scaled(unsigned aValue, unsigned aSize) {
    // A peer's page of size 0 has no scale.
    if (aSize == 0) return 0;
    // The product is formed in 64 bits because it can outgrow 32: an offset of 500000 already
    // gives 5000000000.
    return static_cast<int>(static_cast<unsigned long long>(aValue) * kMoveScale / aSize);
}

}  // namespace

// The document ID doubles as the file ID in the share-data store, which is why
// OnRetrieveShareDataConfirm can look the document up by the file it is given. Callers pass
// priority 0 for what is to be shown now and 1 for a new page when the document already has a
// current one.
int CDSDocManager::Retrieve(CDSDocment& aDoc, unsigned aBlock, int aPriority, int aFlag) {
    return RetrieveShareData(aDoc.GetID(), aBlock, 1, aPriority, aFlag);
}

// Each known type is read into its own message and handed to its handler as a live message, with
// aFromHistory false where the handler takes it. Other types are dropped, as is a call without
// data.
void CDSDocManager::OnReceiveData(unsigned short aType, COrvoSID const&, unsigned aLength, unsigned char* aData) {
    if (!aData) return;
    CEMMemArchive archive(aData, aLength, 0);
    switch (aType) {
        case DS_PDU_TYPE_ENROLL_SERVER_INFO: {
            CDsPduEnrollServerInfo message;
            message.SerializeFromArchive(archive);
            Handle_Pdu_EnrollServerInfo(message);
            return;
        }
        case DS_PDU_TYPE_PD_PAGE: {
            CDsPduPDPage message;
            message.SerializeFromArchive(archive);
            Handle_PDU_Page(message);
            return;
        }
        case DS_PDU_TYPE_ANNOTATION: {
            CDsPduAnnotation message;
            message.SerializeFromArchive(archive);
            // Reading the message leaves the archive at the annotation's own bytes. With security
            // on these are encrypted for a new annotation; the other actions are handled from the
            // message's fields, so they need no decryption.
            if (message.GetAction() != ANTN_ACT_NEW || !SecurityOn()) {
                Handle_Pdu_Annotation(message, archive, false);
                return;
            }
            unsigned rest = archive.GetRemainSize();
            // The decrypted bytes go into the fixed m_scratch buffer, so input longer than that
            // buffer is refused before decryption starts.
            if (rest > m_scratch.size()) {
                RT_WARNING_TRACE("CDSDocManager::OnReceiveData::DS_PDU_TYPE_ANNOTATION, too long to decrypt: " << rest);
                return;
            }
            unsigned length = 0;
            // The encrypted part begins where the message's own fields ended, hence aData plus the
            // archive position. A result of 0 means success, and the length reported back is
            // checked before an archive is laid over the buffer.
            if (rest == 0 || DecryptData(aData + archive.Tell(), rest, m_scratch.data(), length) != 0 ||
                length > m_scratch.size()) {
                RT_ERROR_TRACE("CDSDocManager::OnReceiveData::DS_PDU_TYPE_ANNOTATION. DecryptData Error");
                return;
            }
            // The decrypted bytes start at the annotation's type, just as in an unencrypted
            // message, so the handler reads both forms the same way.
            CEMMemArchive plain(m_scratch.data(), length, 0);
            Handle_Pdu_Annotation(message, plain, false);
            return;
        }
        case DS_PDU_TYPE_PD_DOCUMENT_V25: {
            CDsPduPDDocumentV25 message;
            message.SerializeFromArchive(archive);
            Handle_PDU_DocumentV25(message, false);
            return;
        }
        case DS_PDU_TYPE_PD_PAGE_V25: {
            CDsPduPDPageV25 message;
            message.SerializeFromArchive(archive);
            Handle_PDU_PageV25(message, false);
            return;
        }
        case DS_PDU_TYPE_SYNC_V25: {
            CDsPduSyncV25 message;
            message.SerializeFromArchive(archive);
            Handle_PDU_SyncV25(message);
            return;
        }
        default: return;
    }
}

// Fills a new document from the message and marks it as not created by this participant. It
// neither makes the document current nor tells the application; the caller does both, because the
// rules differ between live messages and replay. Returns null when no new document can be had.
CDSDocment* CDSDocManager::AddReceivedDoc(CDsPduPDDocumentV25& aMessage) {
    CDSDocment* doc = GetNewDoc();
    if (!doc) return nullptr;
    unsigned type = static_cast<unsigned>(aMessage.GetDocumentType());
    doc->SetOwerUserNodeID(aMessage.GetHeaderWord());
    doc->SetID(aMessage.GetDocumentID());
    doc->SetDocType(type);
    doc->SetDocTitle(aMessage.GetName());
    // The page word changes its meaning with the action: here it is the document's parameter, for
    // a switch it is the page number, and for a close it is the ID of the document to show next.
    doc->SetDocParam(aMessage.GetPageWord());
    doc->ICreated(0);
    doc->SetFitMode(type == DS_DOCTYPE_PPT ? CDSDocment::FIT_MODE_PPT : CDSDocment::FIT_MODE_DEFAULT);
    // A whiteboard starts on page 1 at once; other types get their current page when pages arrive
    // or a switch names one.
    if (type == DS_DOCTYPE_WHITEBOARD) doc->SetCurrentPageNo(1);
    return doc;
}

// Serves live messages and the enrol replay. In replay a switch is ignored and a new document
// becomes current without a role check. The result is 0 when a new document is not added or a
// replayed close finds nothing to close, otherwise 1.
int CDSDocManager::Handle_PDU_DocumentV25(CDsPduPDDocumentV25& aMessage, bool aFromHistory) {
    char const* where = aFromHistory ? "CDSDocManager::Handle_PDU_DocumentV25_Ex" : "CDSDocManager::Handle_PDU_DocumentV25";
    RT_INFO_TRACE(where << " , action = " << static_cast<int>(aMessage.GetAction()));
    unsigned id = aMessage.GetDocumentID();
    switch (aMessage.GetAction()) {
        case DocM_New: {
            // A second announcement of a known ID leaves the existing document, its pages and the
            // current document untouched.
            if (GetDocument(id)) {
                RT_INFO_TRACE(where << ", DocM_New find doc. docID=" << id);
                return 0;
            }
            if (IsEmfTitle(aMessage.GetName())) {
                RT_WARNING_TRACE(where << ", not support emf");
                return 0;
            }
            // Virtual documents take their own path and end here: no ordinary document is added
            // and no new-document command is sent from this handler.
            if (aMessage.GetDocumentType() == DS_DOCTYPE_VIRTUAL) {
                OnCreateVirtualDoc(static_cast<int>(id));
                return 1;
            }
            CDSDocment* doc = AddReceivedDoc(aMessage);
            if (!doc) return 0;
            COrvoRosterInfo sharer;
            // During replay each added document takes over as current, so after three new
            // documents in a row the third is current, until a replayed close of it names another.
            if (aFromHistory) {
                m_pCurrentDoc = doc;
            } else if (m_pConfData) {
                GetRosterInfo(aMessage.GetHeaderWord(), sharer);
                // Live, a newcomer takes the front when nothing is current, when the count is
                // below two, or when its sharer is host or assistant. Otherwise the participant
                // keeps looking at the current document.
                if (!m_pCurrentDoc || GetCompostorCount() < 2 || (sharer.GetRole() & (kRoleHost | kRoleAssistant))) {
                    RT_INFO_TRACE("CDSDocManager::Handle_PDU_DocumentV25 is host or assistant  set current doc.");
                    m_pCurrentDoc = doc;
                }
            }
            // The title is kept in a local so that the pointer handed to the command stays valid
            // until OnCommand has returned.
            CRtString title = doc->GetDocTitle();
            CDSCmdNewDoc command(true);
            command.Init(id, title.c_str(), static_cast<int>(aMessage.GetPageCount()), aMessage.GetHeaderWord());
            command.SetDocType(aMessage.GetDocumentType());
            OnCommand(&command);
            return 1;
        }
        case DocM_Close:
        case DocM_CloseAnswer: return CloseReceivedDoc(aMessage, aFromHistory);
        case DocM_SwitchTo: {
            // Replay does not follow switches; there the current document results from the new and
            // close messages alone.
            if (aFromHistory) return 1;
            CDSDocment* doc = GetDocument(id);
            if (!doc) return 1;
            m_pCurrentDoc = doc;
            CDSCmdSwitchDoc command;
            command.Init(id);
            command.SetDocType(static_cast<int>(doc->GetDocType()));
            OnCommand(&command);
            RT_INFO_TRACE("CDSDocManager::Handle_PDU_DocumentV25() DocM_SwitchTo docid: " << id
                                                                                        << ",pageid:" << aMessage.GetPageWord());
            doc->SetCurrentPageNo(static_cast<int>(aMessage.GetPageWord()));
            // The block is requested after the page number is set, since it depends on which page
            // is now current. If that page has not arrived yet, nothing is requested here.
            if (CDSPage* page = doc->GetCurrentPage()) Retrieve(*doc, ShownBlock(*page), 0, 0);
            return 1;
        }
        default:
            if (!aFromHistory)
                RT_WARNING_TRACE("CDSDocManager::Handle_PDU_DocumentV25, unexpected pdu. docID="
                                 << id << ", action=" << static_cast<int>(aMessage.GetAction()));
            return 1;
    }
}

// Removes a document that a peer closed and moves on to the one named in the message's page word.
// In replay the answer form of the close is skipped and only the close itself takes effect.
int CDSDocManager::CloseReceivedDoc(CDsPduPDDocumentV25& aMessage, bool aFromHistory) {
    if (aFromHistory && aMessage.GetAction() != DocM_Close) return 1;
    unsigned id = aMessage.GetDocumentID();
    if (!aFromHistory) RT_INFO_TRACE("CDSDocManager::Handle_PDU_DocumentV25 DocM_Close_Responds:" << id);
    CDSDocment* doc = GetDocument(id);
    if (!doc) {
        if (aFromHistory) return 0;
        RT_INFO_TRACE("CDSDocManager::Handle_PDU_DocumentV25 DocM_Close_Responds no find doc");
        return 1;
    }
    CDSCmdCloseDoc command;
    command.Init(id, aMessage.GetPageWord());
    command.SetDocType(0);
    // Live, the application hears of the close while the document is still in the model; in replay
    // it hears after the document has been removed, by the second call below.
    if (!aFromHistory) OnCommand(&command);
    // Noted before the removal, because the choice of the next document depends on it. The current
    // pointer is cleared first so that it does not go on pointing at a removed document.
    bool wasCurrent = doc == m_pCurrentDoc;
    if (wasCurrent) m_pCurrentDoc = nullptr;
    Remove(doc);
    // Uses the saved ID, as the document itself must not be touched after Remove. Requests still
    // pending for it are cancelled.
    CancelAllRetriveData(id, 1);
    if (aFromHistory) OnCommand(&command);
    // When a live close hits a document that was not current, the view moves to the named document
    // only if the closer is host or assistant. Anyone else's close returns here and leaves the
    // current document as it is. Without conference data the role is not checked.
    if (!wasCurrent && !aFromHistory) {
        if (m_pConfData) {
            COrvoRosterInfo closer;
            GetRosterInfo(aMessage.GetHeaderWord(), closer);
            if (!(closer.GetRole() & (kRoleHost | kRoleAssistant))) return 1;
        }
        if (GetCompostorCount() == 0) {
            m_pCurrentDoc = nullptr;
            return 1;
        }
    }
    // In replay, closing a document that was not current changes nothing further.
    if (aFromHistory && !wasCurrent) return 1;
    CDSDocment* next = GetDocument(aMessage.GetPageWord());
    // An unknown next document leaves nothing current, even if another document was current until
    // now.
    m_pCurrentDoc = next;
    if (!next) return 1;
    if (!next->GetCurrentPage()) next->SetCurrentPageNo(1);
    if (CDSPage* page = next->GetCurrentPage()) {
        // Replay asks for the page's image block, while a live close asks for the block ShownBlock
        // chooses for the page.
        int result = Retrieve(*next, aFromHistory ? page->GetImgBlockID() : ShownBlock(*page), 0, 0);
        RT_INFO_TRACE("CDSDocManager::Handle_PDU_DocumentV25 DocM_Close_Responds RetrieveShareData Result:" << result);
    }
    return 1;
}

// Builds a page from the info bytes and the size in the message and hands it to the document,
// which holds it from then on. Returns null when memory runs out or, if asked to check, when the
// page supports none of the shown devices.
CDSPage* CDSDocManager::AddReceivedPage(CDSDocment& aDoc, unsigned char* aInfo, unsigned aInfoLength,
                                        unsigned aWidth, unsigned aHeight, bool aCheckDevice) {
    CDSPage* page = new (std::nothrow) CDSPage(&aDoc);
    if (!page) return nullptr;
    if (aInfo) {
        CEMMemArchive info(aInfo, aInfoLength, 0);
        page->SerializeInfoFromArchive(info);
    }
    // Comes after the info has been read and before the page is inserted, so a refused page
    // belongs to nobody else and can simply be deleted.
    if (aCheckDevice && !(page->GetPageDeviceSupport() & kShownDevices)) {
        delete page;
        return nullptr;
    }
    page->SetPageSize(aWidth, aHeight);
    aDoc.Insert(page);
    return page;
}

// Adds a page or switches to one. Replay handles only new pages and returns before any request for
// image data; live messages also handle page changes. A page for an unknown document is dropped
// with result 0.
int CDSDocManager::Handle_PDU_PageV25(CDsPduPDPageV25& aMessage, bool aFromHistory) {
    CDSDocment* doc = GetDocument(aMessage.GetDocumentID());
    if (!doc) {
        if (aFromHistory)
            RT_WARNING_TRACE("CDSDocManager::Handle_Pdu_Page_Ex_V25. Unknonw Document Page. DocID = "
                             << aMessage.GetDocumentID());
        return 0;
    }
    if (aMessage.GetAction() == PageM_New) {
        RT_INFO_TRACE((aFromHistory ? "CDSDocManager::Handle_Pdu_Page_Ex_V25, page=" : "CDSDocManager::Handle_PDU_PageV25, page=")
                      << aMessage.GetPageID());
        CDSPage* page = AddReceivedPage(*doc, aMessage.GetDependsData(), aMessage.GetDependsDataLength(),
                                        aMessage.GetPageWidth(), aMessage.GetPageHeight(), true);
        if (!page) return 0;
        int priority = 1;
        if (aFromHistory) {
            // A replayed document opens on its first page, whatever page was current when the
            // history was recorded.
            if (page->GetID() == 1) doc->SetCurrentPageNo(1);
            RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Page_Ex_V25, Enroll one new page ID=" << page->GetID());
        } else if (!doc->GetCurrentPage()) {
            // The first page to arrive live becomes the current one and is fetched with priority 0
            // rather than 1.
            doc->SetCurrentPage(page);
            priority = 0;
        }
        CDSCmdNewPage command;
        command.Init(doc->GetID(), page->GetID(), aMessage.GetPageWidth(), aMessage.GetPageHeight());
        command.SetDocType(static_cast<int>(doc->GetDocType()));
        command.SetIsNdf(doc->IsPPT());
        OnCommand(&command);
        if (aFromHistory) return 1;
        bool whiteboard = doc->GetDocType() == DS_DOCTYPE_WHITEBOARD;
        // Limits what is fetched on arrival. For ordinary documents that is page 1, provided this
        // document is current or none is; for a whiteboard it is each new page while the
        // whiteboard is current. So page 3 of a slide deck is not fetched here but when a switch
        // reaches it.
        bool retrieve = (page->GetID() == 1 && !whiteboard && (!m_pCurrentDoc || m_pCurrentDoc == doc)) ||
                        (m_pCurrentDoc == doc && whiteboard);
        RT_INFO_TRACE("CDSDocManager::Handle_PDU_PageV25 4 bRetrieveData:" << retrieve);
        if (retrieve) Retrieve(*doc, page->GetImgBlockID(), priority, 0);
        return 1;
    }
    if (aFromHistory) return 1;
    if (aMessage.GetAction() != PageM_Change) {
        RT_WARNING_TRACE("CDSDocManager::Handle_PDU_PageV25, unexpected pdu. docID="
                         << doc->GetID() << ", action=" << static_cast<int>(aMessage.GetAction())
                         << ",pageID=" << aMessage.GetPageID());
        return 1;
    }
    RT_INFO_TRACE("CDSDocManager::Handle_PDU_PageV25 PAGE_ACT_SWITCHTO:" << aMessage.GetPageID());
    CDSPage* page = doc->GetPage(aMessage.GetPageID());
    if (!page) return 1;
    doc->SetCurrentPageNo(static_cast<int>(page->GetID()));
    // A page change also brings its document to the front, even if another one was current.
    m_pCurrentDoc = doc;
    tagCmdPageChange step;
    bool carried = ReadStep(aMessage.GetDependsData(), aMessage.GetDependsDataLength(), step);
    // The report has to come first: it sets the step on the page, and the block to fetch depends
    // on that step.
    unsigned block = ReportPageSwitch(*doc, *page, carried ? &step : nullptr);
    // With a step, the block from the report stands. A record without a step leaves the choice to
    // ShownBlock, and no record at all means the page's plain image.
    if (!carried || !step.HasStep()) block = carried ? ShownBlock(*page) : page->GetImgBlockID();
    Retrieve(*doc, block, 0, 1);
    return 1;
}

// Tells the application about a page switch, or a step switch if the record has one, and returns
// the block that holds the matching picture. It does not fetch the block; callers decide that. A
// null step means a plain page switch.
unsigned CDSDocManager::ReportPageSwitch(CDSDocment& aDoc, CDSPage& aPage, tagCmdPageChange const* aStep) {
    if (aStep && aStep->HasStep()) {
        // The frame is set before the command is built, because the step ID sent and the block
        // returned are both read back from the page.
        aPage.SetPptFrame(aStep);
        CDSCmdSwitchPageStep command;
        command.Init(aDoc.GetID(), aPage.GetID(), aPage.GetCurrentStepID());
        OnCommand(&command);
        return aPage.GetBlockIDbyStepID(aPage.GetCurrentStepID());
    }
    CDSCmdSwitchPage command;
    command.Init(aDoc.GetID(), aPage.GetID());
    OnCommand(&command);
    return aPage.GetImgBlockID();
}

// Unlike the V25 handler, this one does not check device support and requests the image of each
// page it adds. A switch changes the document's current page and is reported, but it fetches
// nothing and leaves the current document alone.
int CDSDocManager::Handle_PDU_Page(CDsPduPDPage& aMessage) {
    CDSDocment* doc = GetDocument(aMessage.GetDocumentID());
    if (!doc) return 0;
    if (aMessage.GetAction() == PageM_New) {
        RT_INFO_TRACE("CDSDocManager::Handle_PDU_Page PAGE_ACT_APPEND:" << aMessage.GetPageID());
        CDSPage* page = AddReceivedPage(*doc, aMessage.GetDependsData(), aMessage.GetDependsDataLength(),
                                        aMessage.GetPageWidth(), aMessage.GetPageHeight(), false);
        if (!page) return 1;
        int priority = 1;
        if (!doc->GetCurrentPage()) {
            doc->SetCurrentPage(page);
            priority = 0;
        }
        CDSCmdNewPage command;
        command.Init(doc->GetID(), page->GetID(), aMessage.GetPageWidth(), aMessage.GetPageHeight());
        command.SetDocType(static_cast<int>(doc->GetDocType()));
        OnCommand(&command);
        Retrieve(*doc, page->GetImgBlockID(), priority, 1);
    } else if (aMessage.GetAction() == PageM_Change) {
        RT_INFO_TRACE("CDSDocManager::Handle_PDU_Page PAGE_ACT_SWITCHTO:" << aMessage.GetPageID());
        if (CDSPage* page = doc->GetPage(aMessage.GetPageID())) {
            doc->SetCurrentPage(page);
            tagCmdPageChange step;
            bool carried = ReadStep(aMessage.GetDependsData(), aMessage.GetDependsDataLength(), step);
            ReportPageSwitch(*doc, *page, carried ? &step : nullptr);
        }
    }
    return 1;
}

// SYNC_Set moves everyone to a document and page and then fetches its picture in any case. Update
// and Respond bring this participant into line with the stated position and fetch only if
// something differed. Both end by comparing rotation, offset and zoom.
int CDSDocManager::Handle_PDU_SyncV25(CDsPduSyncV25& aMessage) {
    unsigned char action = aMessage.GetAction();
    if (action == SYNC_Request) {
        RT_INFO_TRACE(" CDSDocManager::Handle_PDU_SyncV25. SYNC_Request Not Implememted.");
        return 1;
    }
    if (action != SYNC_Set && action != SYNC_Update && action != SYNC_Respond) return 1;
    CDSDocment* doc = GetDocument(aMessage.GetDocumentID());
    // An ID not in the list falls back to the first document. With an empty list the pointer stays
    // null, and both paths below deal with that.
    if (!doc) doc = dynamic_cast<CDSDocment*>(First());
    tagCmdPageChange step;
    bool carried = ReadStep(aMessage.GetDependsData(), aMessage.GetDependsDataLength(), step);
    if (action == SYNC_Set) {
        RT_INFO_TRACE("CDSDocManager::Handle_PDU_SyncV25 SYNC_Set:" << aMessage.GetDocumentID());
        CDSPage* page = doc ? doc->GetPage(aMessage.GetPageID()) : nullptr;
        if (!page) return 1;
        doc->SetCurrentPageNo(static_cast<int>(page->GetID()));
        m_pCurrentDoc = doc;
        CDSCmdSwitchDoc switchDoc;
        switchDoc.Init(aMessage.GetDocumentID());
        OnCommand(&switchDoc);
        // The order is document, page or step, view, then data: the application is told where it
        // is before the picture for that place is requested.
        unsigned block = ReportPageSwitch(*doc, *page, carried ? &step : nullptr);
        CompareView(aMessage, *page);
        Retrieve(*doc, block, 0, 1);
        return 1;
    }
    RT_INFO_TRACE("CDSDocManager::Handle_PDU_SyncV25 SYNC_Update or SYNC_Respond:" << aMessage.GetDocumentID());
    if (!doc) {
        RT_WARNING_TRACE(" CDSDocManager::Handle_PDU_SyncV25. SYNC_Set Cann't find doc. DocId="
                         << aMessage.GetDocumentID());
        return 0;
    }
    // Records whether the position differs from the one held. A repeated sync for the same
    // document, page and step still sends its switch command, but requests no data again.
    bool changed = doc != m_pCurrentDoc;
    m_pCurrentDoc = doc;
    unsigned pageID = aMessage.GetPageID();
    CDSPage* page = doc->GetPage(pageID);
    if (!page) {
        // When the named page is unknown, page 1 stands in for it; if that is missing too, the
        // sync fails with 0.
        pageID = 1;
        page = doc->GetPage(pageID);
    }
    if (!page) {
        RT_WARNING_TRACE(" CDSDocManager::Handle_PDU_SyncV25. SYNC_Set Cann't find page. pageNo=" << 1);
        return 0;
    }
    if (carried && step.HasStep()) {
        if (doc->GetCurrentPageNo() == static_cast<int>(pageID)) {
            // On the page already current, a differing step is what sets a new frame and causes a
            // fetch.
            if (page->GetCurrentStepID() != step.nStepID) {
                page->SetPptFrame(&step);
                changed = true;
            }
        } else {
            doc->SetCurrentPageNo(static_cast<int>(aMessage.GetPageID()));
            changed = true;
        }
        CDSCmdSwitchPageStep command;
        command.Init(doc->GetID(), page->GetID(), page->GetCurrentStepID());
        OnCommand(&command);
    } else {
        if (doc->GetCurrentPageNo() != static_cast<int>(pageID)) {
            doc->SetCurrentPageNo(static_cast<int>(aMessage.GetPageID()));
            changed = true;
        }
        CDSCmdSwitchPage command;
        command.Init(doc->GetID(), page->GetID());
        OnCommand(&command);
    }
    CompareView(aMessage, *page);
    if (changed) Retrieve(*doc, carried ? ShownBlock(*page) : page->GetImgBlockID(), 0, 1);
    return 1;
}

// Compares the peer's rotation, offset and zoom with what the page remembers. Each difference is
// reported to the application and then stored, so the same values arriving again send no command.
void CDSDocManager::CompareView(CDsPduSyncV25& aMessage, CDSPage& aPage) {
    int doc = static_cast<int>(aMessage.GetDocumentID());
    int pageID = static_cast<int>(aMessage.GetPageID());
    unsigned width = aPage.GetPageWidth();
    unsigned height = aPage.GetPageHeight();
    int w = static_cast<int>(width);
    int h = static_cast<int>(height);
    if (aMessage.GetRotation() != aPage.PageCircum()) {
        CDSCmdRotatePage command;
        command.Init(doc, pageID, w, h, aMessage.GetRotation());
        OnCommand(&command);
        aPage.PageCircum(aMessage.GetRotation());
    }
    int x = static_cast<int>(aMessage.GetX());
    int y = static_cast<int>(aMessage.GetY());
    if (x != aPage.PageX() || y != aPage.PageY()) {
        CDSCmdMovePage command;
        // The application gets the offset as a share of the page, while the page below stores the
        // raw values, so the next comparison is made in the message's own units. An x of 120 on a
        // page 800 wide is reported as 1500.
        command.Init(doc, pageID, w, h, Scaled(aMessage.GetX(), width), Scaled(aMessage.GetY(), height));
        OnCommand(&command);
        aPage.PageX(x);
        aPage.PageY(y);
    }
    if (aMessage.GetZoom() != aPage.PageZoomFactor()) {
        CDSCmdZoomPage command;
        command.Init(doc, pageID, w, h, aMessage.GetZoom());
        OnCommand(&command);
        aPage.PageZoomFactor(aMessage.GetZoom());
    }
}

// Applies one annotation message to its page. The archive must stand at the annotation's bytes,
// already decrypted; it is read only for ANTN_ACT_NEW. Returns 0 when the page is not found or the
// annotation cannot be read, which ReplayAnnotations uses to tell whether it can go on.
int CDSDocManager::Handle_Pdu_Annotation(CDsPduAnnotation& aMessage, CEMMemArchive& aArchive, bool aFromHistory) {
    RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Annotation :" << static_cast<int>(aMessage.GetAction()));
    CDSDocment* doc = GetDocument(aMessage.GetDocumentID());
    CDSPage* page = doc ? doc->GetPage(aMessage.GetPageID()) : nullptr;
    if (!doc) {
        RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Annotation pDsDoc is null");
        // The virtual document is held apart from the document list, so it is tried separately.
        // Its current page is used, whatever page ID the message gives.
        if (m_pVirtualDoc && m_pVirtualDoc->GetID() == aMessage.GetDocumentID()) {
            RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Annotation pDsDoc is m_pVirtualDoc");
            doc = m_pVirtualDoc.get();
            page = doc->GetCurrentPage();
        }
    }
    if (!page) {
        RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Annotation pDsPage is null");
        return 0;
    }
    unsigned id = aMessage.GetAnnotationID();
    // True when the page is the one on display. For the two bulk deletions the model changes
    // either way, but the command goes out only in that case.
    bool shown = m_pCurrentDoc && doc == m_pCurrentDoc && page == m_pCurrentDoc->GetCurrentPage();
    switch (aMessage.GetAction()) {
        case ANTN_ACT_NEW: {
            RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Annotation ANTN_ACT_NEW AnnoID:" << id << ", docid:" << doc->GetID()
                                                                                     << ", pageid:" << page->GetID()
                                                                                     << " GetAnnoType:"
                                                                                     << aMessage.GetAnnotationType());
            qxnconf::CQXAntBase* annotation = ReadAnnotation(aArchive);
            if (!annotation) return 0;
            // The user and the ID come from the message and replace whatever the annotation's
            // bytes held. A later delete finds the annotation by this ID.
            annotation->SetUserID(aMessage.GetUserID());
            annotation->SetAtnObjectID(id);
            annotation->SetID(id);
            page->Insert(annotation);
            bool custom = annotation->GetAtnType() == qxnconf::ATN_OBJECT_COUSTOM;
            // A live annotation on the displayed page is drawn at once. Custom annotations are
            // pushed even in replay or on a page not displayed. The others wait in the page until
            // OnRetrieveShareDataConfirm pushes all its objects.
            if (!aFromHistory && shown) {
                page->PushPageObjectsToUI(annotation);
            } else if (custom) {
                RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Annotation ATN_OBJECT_COUSTOM:" << id);
                page->PushPageObjectsToUI(annotation);
            }
            return 1;
        }
        case ANTN_ACT_DELETE: {
            RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Annotation ANTN_ACT_DELETE: AnnoID:" << id);
            CDSObjBase* found = page->FindByID(id);
            // The cast makes sure that only an annotation is removed, should the ID belong to
            // another kind of object on the page. The command is sent even when nothing was found.
            if (dynamic_cast<qxnconf::CQXAntBase*>(found)) {
                page->Remove(found);
            } else {
                RT_INFO_TRACE("BOOL CDSDocManager::Handle_Pdu_Annotation ANTN_ACT_DELETE can't find annotation:" << id);
            }
            CDSCmdRemoveAnt command;
            command.Init(doc->GetID(), page->GetID(), id);
            OnCommand(&command);
            return 1;
        }
        case ANTN_ACT_DELETEMYALL: {
            RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Annotation ANTN_ACT_DELETEMYALL: userid:" << aMessage.GetUserID());
            page->RemoveAntByUserID(aMessage.GetUserID(), false);
            if (shown) {
                CDSCmdRemoveMyAnt command;
                command.Init(doc->GetID(), page->GetID(), aMessage.GetUserID());
                OnCommand(&command);
            }
            return 1;
        }
        case ANTN_ACT_DELETEALL: {
            RT_INFO_TRACE("CDSDocManager::Handle_Pdu_Annotation ANTN_ACT_DELETEALL: docid:" << doc->GetID());
            page->Clear();
            if (shown) {
                CDSCmdRemoveAllAnt command;
                command.Init(doc->GetID(), page->GetID());
                OnCommand(&command);
            }
            return 1;
        }
        case ANTN_ACT_NEWSTEP: {
            // For a new step the annotation ID field carries the step ID. The flag field is stored
            // along with it; in the replay of encrypted annotations that same field holds a length
            // instead.
            page->InsetStepInfo(static_cast<int>(id), aMessage.GetFlag());
            CDSCmdNewPageStep command;
            command.Init(doc->GetID(), page->GetID(), static_cast<int>(id), page->GetPageWidth(), page->GetPageHeight());
            OnCommand(&command);
            return 1;
        }
        default: return 1;
    }
}

// Unpacks the history sent on enrolment. The data kind decides whether the bytes are walked as
// documents and pages or as annotations; a message flagged to be ignored, or one without data, has
// no effect.
void CDSDocManager::Handle_Pdu_EnrollServerInfo(CDsPduEnrollServerInfo& aMessage) {
    if (aMessage.GetFlag() == CDsPduEnrollServerInfo::FLAG_IGNORE || !aMessage.GetInfoData()) return;
    CEMMemArchive archive(aMessage.GetInfoData(), aMessage.GetDataLength(), 0);
    if (aMessage.GetDataKind() == CDsPduEnrollServerInfo::DATA_KIND_DOCUMENTS) ReplayDocuments(archive);
    if (aMessage.GetDataKind() == CDsPduEnrollServerInfo::DATA_KIND_ANNOTATIONS) ReplayAnnotations(archive);
}

// Walks messages lying back to back, treating each like a live one but with aFromHistory set. The
// walk ends with the data, at the entry limit, or at the first message of another type.
void CDSDocManager::ReplayDocuments(CEMMemArchive& aArchive) {
    for (int round = 0; round < kMaxHistoryEntries && aArchive.GetRemainSize() > 0; ++round) {
        int start = aArchive.Tell();
        CDsPduBase header;
        header.SerializeFromArchive(aArchive);
        // The header is read just to learn the type. The position then goes back because the full
        // message reads its own header again.
        aArchive.Seek(CEMArchive::ILSeekBegin, start);
        if (header.GetPduType() == DS_PDU_TYPE_PD_DOCUMENT_V25) {
            CDsPduPDDocumentV25 message;
            message.SerializeFromArchive(aArchive);
            RT_INFO_TRACE("Handle_Pdu_Document_Ex, Enter, DocId: " << message.GetDocumentID());
            Handle_PDU_DocumentV25(message, true);
            // Looked up afresh, since the handler may have refused the document or, for a close,
            // removed it.
            if (CDSDocment* doc = GetDocument(message.GetDocumentID()))
                doc->ModifyDocInServerStatus(CDSDocment::IN_SERVER_ENROLL, 0);
        } else if (header.GetPduType() == DS_PDU_TYPE_PD_PAGE_V25) {
            RT_INFO_TRACE(" CDSDocManager::Handle_Pdu_EnrollServerInfo(DS_PDU_TYPE_PAGE_V25):");
            CDsPduPDPageV25 message;
            message.SerializeFromArchive(aArchive);
            Handle_PDU_PageV25(message, true);
            CDSDocment* doc = GetDocument(message.GetDocumentID());
            if (CDSPage* page = doc ? doc->GetPage(message.GetPageID()) : nullptr) page->ModifyPageDataFlag(1, 0);
        } else {
            // Nothing else is consumed: the walk could make no further progress.
            return;
        }
    }
}

// Walks annotation entries, each followed by its annotation if it is a new one. The hard part is
// finding where the next entry begins: plain annotations show it by where reading stops, encrypted
// ones by a length in the entry.
void CDSDocManager::ReplayAnnotations(CEMMemArchive& aArchive) {
    bool security = SecurityOn();
    for (int round = 0; round < kMaxHistoryEntries && aArchive.GetRemainSize() > 0; ++round) {
        CDsPduAnnotation entry;
        entry.SerializeFromArchive(aArchive);
        if (!security || entry.GetAction() != ANTN_ACT_NEW) {
            // A plain annotation's bytes follow its entry; the walk goes on where they end.
            int before = aArchive.Tell();
            int handled = Handle_Pdu_Annotation(entry, aArchive, true);
            // If a new annotation was not read, its bytes are still ahead and their length is
            // unknown, so the next entry cannot be found and the walk stops. Other actions have no
            // bytes after the entry.
            if (entry.GetAction() == ANTN_ACT_NEW && (!handled || aArchive.Tell() == before)) return;
            continue;
        }
        // For an encrypted annotation the flag field gives the number of encrypted bytes that
        // follow.
        unsigned length = entry.GetFlag();
        // A length beyond the remaining data would read past the buffer, and one beyond m_scratch
        // would not fit the decrypted bytes. Either way the next entry's place is in doubt, so the
        // walk ends.
        if (length > aArchive.GetRemainSize() || length > m_scratch.size()) {
            RT_WARNING_TRACE("CDSDocManager::Handle_Pdu_EnrollServerInfo, entry beyond the data: " << length);
            return;
        }
        int start = aArchive.Tell();
        unsigned plainLength = 0;
        if (length && DecryptData(aArchive.GetBuffer() + start, length, m_scratch.data(), plainLength) == 0 &&
            plainLength <= m_scratch.size()) {
            CEMMemArchive plain(m_scratch.data(), plainLength, 0);
            Handle_Pdu_Annotation(entry, plain, true);
        } else {
            RT_ERROR_TRACE("CDSDocManager::Handle_Pdu_EnrollServerInfo. DecryptData Error");
        }
        // Moves on by the stated length, whether or not the entry could be decrypted or applied,
        // so one bad entry costs only itself. With start 40 and length 96, the next entry is read
        // at 136.
        aArchive.Seek(CEMArchive::ILSeekBegin, start + static_cast<int>(length));
    }
}

// Answers the requests made through Retrieve. The picture is passed on only if its page is still
// the one displayed; for another page the data is dropped, though that page's objects are still
// pushed at the end.
void CDSDocManager::OnRetrieveShareDataConfirm(unsigned aFile, unsigned aBlock, unsigned char* aData, unsigned aLength) {
    RT_INFO_TRACE("void CDSDocManager::OnRetrieveShareDataConfirm() start:" << aFile << "," << aBlock);
    CDSDocment* doc = GetDocument(aFile);
    if (!doc) {
        RT_WARNING_TRACE("CDSDocManager::OnRetrieveShareDataConfirm, cann't find doc.");
        return;
    }
    CDSPage* page = doc->GetPageByBlockID(aBlock);
    if (!page) {
        RT_WARNING_TRACE("CDSDocManager::OnRetrieveShareDataConfirm, cann't find page.");
        return;
    }
    bool shown = doc == m_pCurrentDoc && doc->GetCurrentPage() == page;
    // On a whiteboard any block belonging to the page counts as its image. Elsewhere a block other
    // than the image is passed on only if it belongs to the page's current step.
    bool image = aBlock == page->GetImgBlockID() || doc->GetDocType() == DS_DOCTYPE_WHITEBOARD;
    std::unique_ptr<CDSCmdPageData> command;
    if (shown && image) {
        command.reset(new (std::nothrow) CDSCmdPageData);
    } else if (shown && page->IsCurrentStep(aBlock)) {
        command.reset(new (std::nothrow) CDSCmdPageStepData);
    }
    if (command) {
        std::unique_ptr<unsigned char[]> bytes;
        unsigned size = 0;
        // Stays -1 when the store returned no data. The command then goes out with size 0, no
        // bytes and no picture type.
        int kind = -1;
        if (aData) {
            CEMMemArchive archive(aData, aLength, 0);
            // The object is created first to learn its kind; its contents are read from the same
            // archive further down, and only for JPEG and PNG.
            std::unique_ptr<CDsIDObject> object(CDsIDObject::CreateObject(archive));
            if (!object) {
                RT_WARNING_TRACE(" CDSDocManager::OnRetrieveShareDataConfirm. Unknown Object Data Retrieved");
                return;
            }
            kind = static_cast<int>(object->GetObjKind());
            unsigned char* copy = nullptr;
            if (kind == DS_OBJECT_JPEG || kind == DS_OBJECT_PNG) {
                RT_INFO_TRACE((kind == DS_OBJECT_JPEG ? " CDSDocManager::OnRetrieveShareDataConfirm.DRAWING_OBJECT_JPG "
                                                      : " CDSDocManager::OnRetrieveShareDataConfirm.DRAWING_OBJECT_PNG "));
                if (object->SerializeFromArchive(archive)) {
                    if (kind == DS_OBJECT_JPEG) {
                        static_cast<CDsJpegObject&>(*object).GetJpegBits(copy, size);
                    } else {
                        static_cast<CDsPngObject&>(*object).GetPngBits(copy, size);
                    }
                }
            } else if (kind == DS_OBJECT_EMF) {
                RT_INFO_TRACE(" CDSDocManager::OnRetrieveShareDataConfirm.DRAWING_OBJECT_EMF ");
                // An EMF is passed on as the whole retrieved data, not as an extracted picture. At
                // least one byte is allocated even when the length is 0.
                copy = new (std::nothrow) unsigned char[aLength ? aLength : 1];
                if (copy) {
                    memcpy(copy, aData, aLength);
                    size = aLength;
                }
            }
            // Takes ownership of the array from any of the three branches. It is freed when this
            // block ends, after OnCommand has returned, so the command's pointer is good only
            // during that call.
            bytes.reset(copy);
            RT_INFO_TRACE(" CDSDocManager::OnRetrieveShareDataConfirm. lpBits:" << (void*)copy << "dwsize:" << size);
        }
        // The step command needs the step ID as well, so it has its own Init; the cast tells which
        // of the two commands was created above.
        if (auto* stepData = dynamic_cast<CDSCmdPageStepData*>(command.get())) {
            stepData->Init(doc->GetID(), page->GetID(), page->GetCurrentStepID(), size, bytes.get(),
                           page->GetPageWidth(), page->GetPageHeight());
        } else {
            command->Init(doc->GetID(), page->GetID(), size, bytes.get(), page->GetPageWidth(), page->GetPageHeight());
        }
        command->SetNdfMode(m_pCurrentDoc && m_pCurrentDoc->IsPPT());
        if (kind >= 0) command->SetPictureType(kind);
        OnCommand(command.get());
    }
    // Done after the picture has been handed over, and also when no command was made. This is how
    // annotations that were stored without being drawn reach the application.
    page->PushPageAllObjectsToUI();
    RT_INFO_TRACE("void CDSDocManager::OnRetrieveShareDataConfirm() end:");
}
