/*
 * Keeps the meeting's documents and makes new ones, with ids obtained through AllocFileHandle.
 * Listed documents are owned by the base class list, whereas the virtual document has its own
 * unique_ptr, so lookups and loops over the list don't reach it. The current document is a plain
 * pointer that owns nothing and must be cleared before its target is deleted. A virtual document
 * comes either from CreateVirtualDoc, which obtains an id and announces it, or from
 * OnCreateVirtualDoc, which takes over an announced id; both then add page 1.
 */
#include "DSDocManager.h"

#include <new>

#include "DSCmd.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "DsPduDocPage.h"
#include "IConfData.h"
#include "RtLog.h"

namespace {
char const kVirtualTitle[] = "Virtual";
}  // namespace

// The scratch buffer gets its full 0x200000 bytes (2 MiB) here, once.
CDSDocManager::CDSDocManager(CDSUpHandler* aUpHandler)
    : CDSUpHandler(aUpHandler),
      m_pCurrentDoc(nullptr),
      m_pConfData(nullptr),
      m_dwUserID(0),
      m_dwNodeID(0),
      m_bShareSync(false),
      m_scratch(SCRATCH_SIZE, 0) {}

// The virtual document first, then the list.
CDSDocManager::~CDSDocManager() {
    // The documents were made with this manager as their handler, so they go while its members
    // still exist; left to the base destructor, they would outlive them.
    m_pVirtualDoc.reset();
    m_pCurrentDoc = nullptr;
    Clear();
}

int CDSDocManager::GetRosterInfo(unsigned long aID, COrvoRosterInfo& aRecord) {
    return m_pConfData ? m_pConfData->GetRosterInfo(aID, aRecord, true) : -1;
}

void CDSDocManager::SetShareSync(CDSCmdSync* aCommand) {
    if (aCommand) m_bShareSync = aCommand->GetShareSync();
}

CDSDocment* CDSDocManager::GetDocument(unsigned aDocID) const {
    return dynamic_cast<CDSDocment*>(FindByID(aDocID));
}

void CDSDocManager::DeleteAllDocuments() {
    m_pCurrentDoc = nullptr;
    Clear();
}

CDSDocment* CDSDocManager::GetNewDoc() {
    CDSDocment* doc = new (std::nothrow) CDSDocment(this);
    // After a failed allocation doc is null, which Insert ignores, and the caller gets null.
    Insert(doc);
    return doc;
}

unsigned CDSDocManager::ObtainNewDocID() {
    unsigned id = 0;
    int result = AllocFileHandle(id, CRtString(), 1, 0);
    RT_INFO_TRACE("DWORD CDSDocManager::ObtainNewDocID() dwNewDocID:" << id << ",AllocFileHadle result:" << result);
    return result == 0 ? id : 0;
}

unsigned CDSDocManager::GetWBNameIndex() const {
    unsigned highest = 0;
    for (CDSObjBase* child : Children()) {
        auto* doc = dynamic_cast<CDSDocment*>(child);
        if (doc && doc->GetDocType() == DS_DOCTYPE_WHITEBOARD && doc->GetDocParam() > highest)
            highest = doc->GetDocParam();
    }
    // Whiteboards numbered 1 and 3 give 4, as gaps are not filled; with none the result is 1.
    return highest + 1;
}

void CDSDocManager::ClearAllDocsInServerStatus() {
    for (CDSObjBase* child : Children()) {
        if (auto* doc = dynamic_cast<CDSDocment*>(child)) doc->ClearDocInServerStatus();
    }
}

void CDSDocManager::SetUpVirtualDoc(CDSDocment& aDoc) {
    aDoc.SetDocTitle(kVirtualTitle);
    aDoc.SetDocType(DS_DOCTYPE_VIRTUAL);
    aDoc.SetFitMode(CDSDocment::FIT_MODE_DEFAULT);
    aDoc.ICreated(1);
    aDoc.SetOwerUserNodeID(OwnNodeID());
}

CDSDocment* CDSDocManager::CreateVirtualDoc() {
    RT_INFO_TRACE("CDSDocManager::CreateVirtualDoc()");
    // There is at most one.
    if (m_pVirtualDoc && m_pVirtualDoc->GetID()) return m_pVirtualDoc.get();
    // Also replaces a document left with id 0 when an earlier call got no id.
    m_pVirtualDoc.reset(new (std::nothrow) CDSDocment(this));
    if (!m_pVirtualDoc) return nullptr;
    CDSDocment& doc = *m_pVirtualDoc;
    unsigned id = ObtainNewDocID();
    RT_INFO_TRACE("CDSDocManager::CreateVirtualDoc():" << id);
    if (id == 0) return nullptr;
    doc.SetID(id);
    SetUpVirtualDoc(doc);
    // Sent before page 1 is added, so the page count in it leaves that page out.
    CDsPduPDDocumentV25 pdu(DocM_New, OwnNodeID(), id, 0, DS_DOCTYPE_VIRTUAL, kVirtualTitle);
    pdu.SetPageCount(doc.GetCompostorCount());
    SendPdu(pdu);
    RT_INFO_TRACE("CDSDocManager::CreateVirtualDoc send pdu!");
    CDSPage* page = doc.AddPage(1, 0, 0, doc.GetNewDataBlockID(), 0);
    doc.SetCurrentPage(page);
    return &doc;
}

CDSDocment* CDSDocManager::OnCreateVirtualDoc(int aDocID) {
    RT_INFO_TRACE("CDSDocManager::OnCreateVirtualDoc():" << aDocID);
    if (m_pVirtualDoc) {
        RT_INFO_TRACE("CDSDocManager::OnCreateVirtualDoc() m_pVirtualDoc->GetID():" << m_pVirtualDoc->GetID());
        if (m_pVirtualDoc->GetID() != static_cast<unsigned>(aDocID)) {
            RT_INFO_TRACE("CDSDocManager::OnCreateVirtualDoc() m_pVirtualDoc->GetID() != DocId");
        }
        return m_pVirtualDoc.get();
    }
    m_pVirtualDoc.reset(new (std::nothrow) CDSDocment(this));
    if (!m_pVirtualDoc) return nullptr;
    CDSDocment& doc = *m_pVirtualDoc;
    doc.SetID(static_cast<unsigned>(aDocID));
    SetUpVirtualDoc(doc);
    CDSPage* page = doc.AddPage(1, 0, 0, doc.GetNewDataBlockID(), 0);
    doc.SetCurrentPage(page);
    return &doc;
}
