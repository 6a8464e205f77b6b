// The application's commands: they change the model, tell the other participants and store page
// images in the document's share-data file.
#include <string.h>

#include "AnnotationMgr.h"
#include "AtnPackager.h"
#include "DSCmd.h"
#include "DSDocManager.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "DsIDObject.h"
#include "DsPdu.h"
#include "DsPduDocPage.h"
#include "ISessionClient.h"
#include "NDFObject.h"
#include "NDFPdu.h"
#include "RtLog.h"

namespace {

// Single bits of the role word, bit 31 and bit 30, tested through OwnRoleHas; one participant can
// have both.
const unsigned kRoleHost = 0x80000000u;
const unsigned kRolePresenter = 0x40000000u;
// Grow step of the archives messages are built in.
const int kGrowStep = 4096;
// Word and priority of every document-sharing message.
const unsigned kSendFlag = 1;
// The embed of an NDF annotation holds at most this many bytes of its byte form.
const unsigned kMaxEmbedData = 0xFFFF;

// A page image of the picture type wrapping the bytes, serialised into aOut.
void WriteImage(int aPictureType, unsigned char const* aBytes, unsigned aLength, CEMMemArchive& aOut) {
    switch (aPictureType) {
        case DS_PICTURE_JPEG: {
            CDsJpegObject object;
            object.SetJpegBits(aBytes, aLength);
            object.SerializeToArchive(aOut);
            return;
        }
        case DS_PICTURE_EMF: {
            CDsEmfObject object;
            object.SetEmfBits(aBytes, aLength, nullptr, 0);
            object.SerializeToArchive(aOut);
            return;
        }
        case DS_PICTURE_PNG: {
            CDsPngObject object(aBytes, aLength);
            object.SerializeToArchive(aOut);
            return;
        }
        case DS_PICTURE_WMF: {
            CDsWmfObject object(aBytes, aLength);
            object.SerializeToArchive(aOut);
            return;
        }
        // An unknown type writes nothing, so aOut keeps the size it had.
        default: return;
    }
}

}  // namespace

// Dispatches on GetCmdType. The casts are unchecked, so a command's type value must match its
// class, or a handler reads fields that aren't there. Only DSCMD_NEWDOC passes its handler's
// result on, the new document id or -1; the other types return 0 even when their handler found no
// document or page, and a null command returns RT_ERROR_FAILURE.
int CDSDocManager::SendCommand(CDSCmdBase* aCommand) {
    if (!aCommand) {
        RT_ERROR_TRACE("CDSDocManager::SendCommand the cmd object is NULL!!");
        return RT_ERROR_FAILURE;
    }
    switch (aCommand->GetCmdType()) {
        case DSCMD_NEWDOC: return NewDoc(static_cast<CDSCmdNewDoc&>(*aCommand));
        case DSCMD_NEWPAGE: NewPage(static_cast<CDSCmdNewPage&>(*aCommand)); return 0;
        case DSCMD_SWITCHDOC: SwitchDoc(static_cast<CDSCmdSwitchDoc&>(*aCommand)); return 0;
        case DSCMD_SWITCHPAGE: SwitchPage(static_cast<CDSCmdSwitchPage&>(*aCommand), false); return 0;
        case DSCMD_SWITCHPAGESTEP: SwitchPage(static_cast<CDSCmdSwitchPage&>(*aCommand), true); return 0;
        case DSCMD_CLOSEDOC: CloseDoc(static_cast<CDSCmdCloseDoc&>(*aCommand)); return 0;
        case DSCMD_NEWANT: NewAnnotation(static_cast<CDSCmdNewAnt&>(*aCommand)); return 0;
        case DSCMD_REMOVEANT: RemoveAnt(static_cast<CDSCmdRemoveAnt&>(*aCommand)); return 0;
        case DSCMD_REMOVEMYANT: RemoveMyAnt(static_cast<CDSCmdRemoveMyAnt&>(*aCommand)); return 0;
        case DSCMD_PAGEDATA: PageData(static_cast<CDSCmdPageData&>(*aCommand)); return 0;
        case DSCMD_REMOVEALLANT: RemoveAllAnt(static_cast<CDSCmdRemoveAllAnt&>(*aCommand)); return 0;
        case DSCMD_ROTATEPAGE:
        case DSCMD_ZOOMPAGE:
        case DSCMD_MOVEPAGE:
        case DSCMD_CLOUDRECORD: ChangeView(*aCommand); return 0;
        case DSCMD_SYNC: SetShareSync(static_cast<CDSCmdSync*>(aCommand)); return 0;
        case DSCMD_BASE: return 0;
        case DSCMD_CLOSEPAGE:
            RT_ERROR_TRACE("CDSDocManager::SendCommand receive a DSCMD_CLOSEPAGE commend is crazy!!");
            return 0;
        default: RT_ERROR_TRACE("CDSDocManager::SendCommend the cmd type is not find.!!"); return 0;
    }
}

bool CDSDocManager::OwnRoleHas(unsigned aBits) { return (m_ownRoster.GetRole() & aBits) != 0; }

CDSDocment* CDSDocManager::FindDoc(unsigned aDocID, char const* aWhere) {
    CDSDocment* doc = GetDocument(aDocID);
    if (!doc) RT_WARNING_TRACE(aWhere << " can't find doc:" << aDocID);
    return doc;
}

// Returns true only when both were found. On false aPage is null, but aDoc may be set if just the
// page was missing. Since GetDocument searches the list alone, the virtual document counts as
// missing here.
bool CDSDocManager::FindDocPage(unsigned aDocID, unsigned aPageID, char const* aWhere, CDSDocment*& aDoc,
                                CDSPage*& aPage) {
    aDoc = FindDoc(aDocID, aWhere);
    aPage = aDoc ? aDoc->GetPage(aPageID) : nullptr;
    if (aDoc && !aPage) RT_WARNING_TRACE(aWhere << " can't find page:" << aPageID);
    return aPage != nullptr;
}

unsigned CDSDocManager::ShownBlock(CDSPage const& aPage) {
    return aPage.GetPptFrame() ? aPage.GetBlockIDbyStepID(aPage.GetCurrentStepID()) : aPage.GetImgBlockID();
}

int CDSDocManager::SendPageInfo(unsigned char aAction, CDSPage& aPage, unsigned aBlock, CDSDocment& aDoc) {
    // Declared before pdu, so the buffer passed to it by pointer outlives the message and is still
    // valid while SendPdu runs. Keep that order if this is restructured.
    CEMMemArchive info(CDSPage::INFO_SIZE);
    aPage.SerializeInfoToArchive(info);
    CDsPduPDPageV25 pdu(aAction, aPage.GetID(), aBlock, aDoc.GetID(), aPage.GetPageWidth(), aPage.GetPageHeight(), 0);
    pdu.SetHeaderWord(OwnNodeID());
    pdu.SetDependsDataInfo(info.GetBuffer(), info.GetArchiveSize(), 0);
    return SendPdu(pdu);
}

// Appends a document, gives it an id, announces it and writes the id and the owner back into the
// command. The id is also the return value; -1 means that no document or no id was to be had.
int CDSDocManager::NewDoc(CDSCmdNewDoc& aCommand) {
    CDSDocment* doc = GetNewDoc();
    if (!doc) return -1;
    m_pCurrentDoc = doc;
    unsigned id = ObtainNewDocID();
    if (id == 0) {
        aCommand.SetDocID(static_cast<unsigned>(-1));
        return -1;
    }
    doc->SetID(id);
    doc->SetDocTitle(aCommand.GetTitle() ? aCommand.GetTitle() : "");
    if (aCommand.GetDocType() == DS_DOCTYPE_WHITEBOARD) {
        doc->SetDocType(DS_DOCTYPE_WHITEBOARD);
        doc->SetDocParam(GetWBNameIndex());
    } else {
        doc->SetDocType(DS_DOCTYPE_SHARED);
    }
    doc->SetFitMode(CDSDocment::FIT_MODE_DEFAULT);
    doc->ICreated(1);
    doc->SetOwerUserNodeID(OwnNodeID());
    CDsPduPDDocumentV25 pdu(DocM_New, OwnNodeID(), id, doc->GetDocParam(), static_cast<int>(doc->GetDocType()),
                            doc->GetDocTitle());
    pdu.SetPageCount(doc->GetCompostorCount());
    SendPdu(pdu);
    RT_INFO_TRACE("CDSDocManager::SendNewDoc() DocM_New send pdu!");
    aCommand.SetDocID(id);
    aCommand.SetOwnerNodeID(OwnNodeID());
    return static_cast<int>(id);
}

// Adds a page to a listed document. A whiteboard page has no image, so it gets no image block and
// is announced right away with block 0. Other pages get their block number here but are left for
// PageData to announce, which has the image bytes. Returns the page id, or 0 when the document is
// unknown or the page can't be added.
int CDSDocManager::NewPage(CDSCmdNewPage& aCommand) {
    CDSDocment* doc = GetDocument(aCommand.GetDocID());
    if (!doc) {
        RT_WARNING_TRACE("CDSDocManager::NewPage doc is not exist docid" << aCommand.GetDocID());
        return 0;
    }
    bool whiteboard = aCommand.GetDocType() == DS_DOCTYPE_WHITEBOARD;
    CDSPage* page = doc->AddPage(aCommand.GetPageID(), aCommand.GetWidth(), aCommand.GetHeight(), 0, OwnNodeID());
    if (!page) return 0;
    doc->SetCurrentPageNo(static_cast<int>(aCommand.GetPageID()));
    if (!whiteboard) page->SetImgBlockID(doc->GetNewDataBlockID());
    if (aCommand.GetIsSecondData()) page->SetPptDataBlockID(doc->GetNewDataBlockID());
    if (whiteboard) {
        page->SetPageDeviceSupport(DS_SUPPORT_DEVICE_DEFAULT);
        SendPageInfo(PageM_New, *page, 0, *doc);
    }
    return static_cast<int>(aCommand.GetPageID());
}

// Stores the image of a page that NewPage added, then announces the page. Storing comes first so
// that the block has been sent when others learn its number. Returns 0 when the document, the page
// or the data is missing, else 1, also when the device bits ask for no storing.
int CDSDocManager::PageData(CDSCmdPageData& aCommand) {
    CDSDocment* doc = nullptr;
    CDSPage* page = nullptr;
    if (!FindDocPage(aCommand.GetDocID(), aCommand.GetPageID(), "CDSDocManager::PageData", doc, page)) return 0;
    doc->SetCurrentPageNo(1);
    if (!aCommand.GetData()) {
        RT_WARNING_TRACE("CDSDocManager::PageData data content is null!");
        return 0;
    }
    CEMMemArchive image(kGrowStep);
    WriteImage(aCommand.GetPictureType(), aCommand.GetData(), aCommand.GetDataLength(), image);
    unsigned device = static_cast<unsigned>(aCommand.GetSupportDevice());
    page->SetPageDeviceSupport(device);
    if (!(device & DS_SUPPORT_DEVICE_STORE)) return 1;
    unsigned block = page->GetImgBlockID();
    int stored = SendShareData(doc->GetID(), block, image.GetArchiveSize(), image.GetBuffer(), 1);
    if (stored != 0) RT_WARNING_TRACE("CDSDocManager::PageData, storing the image failed: " << stored);
    if (doc == m_pCurrentDoc && doc->GetCurrentPage() == page) SetFirstShareData(doc->GetID(), block);
    SendPageInfo(PageM_New, *page, block, *doc);
    RT_INFO_TRACE("CDSDocManager::PageData() pageid: " << page->GetID() << "docid:" << doc->GetID());
    // The role test below needs the own roster record, so it is fetched here if it has no valid
    // node id yet.
    if (!m_ownRoster.GetNodeId().IsValid()) GetRosterInfo(m_dwUserID, m_ownRoster);
    if (OwnRoleHas(kRolePresenter) && page->GetID() == 1) {
        CDsPduSyncV25 sync(SYNC_FirstPage, doc->GetID(), 1, 1);
        sync.SetRotation(page->PageCircum());
        sync.SetPosition(0, 0);
        unsigned fit = doc->GetFitMode();
        // Zoom as sent: 0 for FIT_MODE_DEFAULT, 1 for FIT_MODE_PPT, otherwise the page's factor
        // times 100, so a factor of 2 goes out as 200.
        sync.SetZoom(fit == CDSDocment::FIT_MODE_DEFAULT ? 0 : fit == CDSDocment::FIT_MODE_PPT ? 1 : page->PageZoomFactor() * 100);
        SendPdu(sync);
    }
    return 1;
}

int CDSDocManager::SwitchDoc(CDSCmdSwitchDoc& aCommand) {
    CDSDocment* doc = GetDocument(aCommand.GetDocID());
    if (!doc) {
        RT_WARNING_TRACE("CDSDocManager::SwitchDoc not find Doc:" << aCommand.GetDocID());
        return 0;
    }
    if (doc == m_pCurrentDoc) return 0;
    // Set before the call because SwitchDocument compares its argument with m_pCurrentDoc.
    m_pCurrentDoc = doc;
    SwitchDocument(*doc);
    return 1;
}

// Sets the first share data when the document is both the own and the current one, has the shown
// page's block requested, then announces the switch if the own role is presenter. Without that
// role the switch stays local. A document with no current page is still announced, with page id 0.
void CDSDocManager::SwitchDocument(CDSDocment& aDoc) {
    RT_INFO_TRACE("CDSDocManager::SwitchDocument() " << aDoc.GetID());
    CDSPage* page = aDoc.GetCurrentPage();
    if (aDoc.GetOwerUserNodeID() == OwnNodeID() && &aDoc == m_pCurrentDoc && page)
        SetFirstShareData(aDoc.GetID(), page->GetImgBlockID());
    if (page) HandleRequstBlockData(page);
    if (!OwnRoleHas(kRolePresenter)) return;
    RT_INFO_TRACE("CDSDocManager::SwitchDocument() send swicthDoc pdu!");
    CDsPduPDDocumentV25 pdu(DocM_SwitchTo, OwnNodeID(), aDoc.GetID(), page ? page->GetID() : 0);
    SendPdu(pdu);
    RT_INFO_TRACE("CDSDocManager::SwitchDocument() DocM_SwitchTo send pdu");
}

// Requests the block the page shows, then reports the document, its position and its zoom through
// OnCommand. The result of the request is just logged; the reports don't depend on it. The switch
// command goes first, as the move and zoom commands refer to that document.
void CDSDocManager::HandleRequstBlockData(CDSPage* aPage) {
    RT_INFO_TRACE("CDSDocManager::HandleRequstBlockData  start ");
    if (!aPage) return;
    CDSDocment* doc = aPage->GetOwnerDoc();
    if (!doc) {
        RT_WARNING_TRACE("CDSDocManager::HandleRequstBlockData can't get owner doc pageID:" << aPage->GetID());
        return;
    }
    unsigned block = ShownBlock(*aPage);
    int result = RetrieveShareData(doc->GetID(), block, 1, 0, 1);
    RT_INFO_TRACE("CDSDocManager::HandleRequstBlockData RetrieveShareData docid:" << doc->GetID() << ", pageid:"
                                                                                 << aPage->GetID() << ", result:"
                                                                                 << result);
    int width = static_cast<int>(aPage->GetPageWidth());
    int height = static_cast<int>(aPage->GetPageHeight());
    int docID = static_cast<int>(doc->GetID());
    int pageID = static_cast<int>(aPage->GetID());
    CDSCmdSwitchDoc switchDoc;
    switchDoc.Init(doc->GetID());
    OnCommand(&switchDoc);
    CDSCmdMovePage move;
    move.Init(docID, pageID, width, height, aPage->PageX(), aPage->PageY());
    OnCommand(&move);
    CDSCmdZoomPage zoom;
    zoom.Init(docID, pageID, width, height, aPage->PageZoomFactor());
    OnCommand(&zoom);
}

// Handles both a plain page switch and a step switch. aStep may be true only for a
// CDSCmdSwitchPageStep, since the step is read through an unchecked cast; a plain switch counts as
// step 0.
int CDSDocManager::SwitchPage(CDSCmdSwitchPage& aCommand, bool aStep) {
    char const* where = aStep ? "CDSDocManager::SwitchPageStep" : "CDSDocManager::SwitchPage";
    RT_INFO_TRACE(where << " docid:" << aCommand.GetDocID() << ", pageid:" << aCommand.GetPageID());
    CDSDocment* doc = nullptr;
    CDSPage* page = nullptr;
    if (!FindDocPage(aCommand.GetDocID(), aCommand.GetPageID(), where, doc, page)) return 0;
    int step = aStep ? static_cast<CDSCmdSwitchPageStep&>(aCommand).GetStepID() : 0;
    // There is nothing to do only if document, page and step all match. With page 3 at step 2, a
    // plain switch to page 3 asks for step 0 and so goes on, back to the start of the page.
    if (m_pCurrentDoc && doc == m_pCurrentDoc && static_cast<int>(page->GetID()) == doc->GetCurrentPageNo() &&
        page->GetCurrentStepID() == step)
        return 0;
    doc->SetCurrentPage(page);
    // Must come before HandleDocPageChange, which picks the block by the current step. A page
    // without a step record keeps its step on a plain switch.
    if (aStep || page->GetPptFrame()) page->SetCurrentStepID(step);
    HandleDocPageChange(*page);
    return 1;
}

// The block is requested whatever the own role, but only a presenter sends PageM_Change. That
// message has 0 for block and size and names the page by its ids; if the page has a step record,
// that goes along so the others can follow to the same step.
void CDSDocManager::HandleDocPageChange(CDSPage& aPage) {
    RT_INFO_TRACE("CDSDocManager::HandleDocPageChange()");
    CDSDocment* doc = aPage.GetOwnerDoc();
    if (!doc) return;
    if (doc->GetOwerUserNodeID() == OwnNodeID()) {
        if (CDSPage* current = doc->GetCurrentPage()) SetFirstShareData(doc->GetID(), current->GetImgBlockID());
    }
    HandleRequstBlockData(&aPage);
    if (!OwnRoleHas(kRolePresenter)) return;
    CDsPduPDPageV25 pdu(PageM_Change, aPage.GetID(), 0, doc->GetID(), 0, 0, 0);
    CEMMemArchive step(tagCmdPageChange::WIRE_SIZE);
    if (tagCmdPageChange const* record = aPage.GetPptFrame()) {
        record->SerializeToArchive(step);
        pdu.SetDependsDataInfo(step.GetBuffer(), step.GetArchiveSize(), 0);
    }
    SendPdu(pdu);
    RT_INFO_TRACE("CDSDocManager::SwitchDocument() send swicthpage pdu!");
}

// The order matters. The next document becomes current first, so m_pCurrentDoc doesn't point at
// the deleted one and SwitchDocument sees its argument as current. The close message then reads
// the old id, and only after that does Remove delete the document. An unknown next document, or
// the closed one itself, leaves no current document and sends next id 0.
int CDSDocManager::CloseDoc(CDSCmdCloseDoc& aCommand) {
    CDSDocment* doc = GetDocument(aCommand.GetDocID());
    if (!doc) {
        RT_WARNING_TRACE("CDSDocManager::CloseDoc can't find Doc:" << aCommand.GetDocID());
        return 0;
    }
    CDSDocment* next = GetDocument(aCommand.GetNextDocID());
    if (next == doc) next = nullptr;
    m_pCurrentDoc = next;
    if (next) SwitchDocument(*next);
    CDsPduPDDocumentV25 pdu(DocM_Close, OwnNodeID(), doc->GetID(), next ? next->GetID() : 0);
    SendPdu(pdu);
    RT_INFO_TRACE("CDSDocManager::CloseDocument() DocM_Close send pdu");
    Remove(doc);
    return 1;
}

// A clone of the given annotation goes to the page, which owns it from then on; the given one only
// receives the new object id and is neither kept nor deleted here. Returns that id, or 0 when
// nothing was added. The result speaks of the model, not of the sending.
int CDSDocManager::NewAnnotation(CDSCmdNewAnt& aCommand) {
    RT_INFO_TRACE("CDSDocManager::NewAnnotation");
    auto* given = static_cast<qxnconf::CQXAntBase*>(aCommand.GetAnnotation());
    if (!given) {
        RT_WARNING_TRACE("CDSDocManager::NewAnnotation the anntation object is null!");
        return 0;
    }
    CDSDocment* doc = GetDocument(aCommand.GetDocID());
    unsigned pageID = aCommand.GetPageID();
    if (!doc) {
        // Only an annotation of type ATN_OBJECT_COUSTOM may come without a listed document: it
        // goes to the virtual one, created on first use, and to that document's current page
        // instead of the page in the command.
        if (given->GetAtnType() != qxnconf::ATN_OBJECT_COUSTOM) {
            RT_WARNING_TRACE("CDSDocManager::NewAnnotation can't find doc:" << aCommand.GetDocID());
            return 0;
        }
        RT_INFO_TRACE("CDSDocManager::NewAnnotation  CDSDocment QX_ATN_OBJECT_COUSTOM");
        doc = m_pVirtualDoc && m_pVirtualDoc->GetID() ? m_pVirtualDoc.get() : CreateVirtualDoc();
        if (!doc) return 0;
        pageID = static_cast<unsigned>(doc->GetCurrentPageNo());
    }
    CDSPage* page = doc->GetPage(pageID);
    if (!page) return 0;
    qxnconf::CQXAntBase* copy = CAnnotationMgr::CreateAnnotation(static_cast<unsigned>(given->GetAtnType()));
    if (!copy) {
        RT_WARNING_TRACE("CDSDocManager::NewAnnotation the anntation object is null! Type:" << given->GetAtnType());
        return 0;
    }
    given->CloneObject(copy);
    copy->SetUserID(OwnNodeID());
    // Both objects get the id. With it the caller can name the annotation in later commands, and
    // SetID lets the one-argument FindByID find the copy, as SendNDFAnnotation and a host's
    // RemoveAnt need.
    unsigned id = copy->NewAtnObjectID(OwnNodeID());
    given->SetAtnObjectID(id);
    copy->SetID(id);
    page->Insert(copy);
    SendAnnotation(*doc, *page, *copy);
    return static_cast<int>(id);
}

bool CDSDocManager::SecurityOn() {
    int security = 0;
    GetOption(SESSION_OPTION_CONF_SECURITY, &security);
    return security != 0;
}

// Sends an annotation that is already on its page. PPT documents take the NDF form, for which the
// message here just carries the ids that SendNDFAnnotation looks up again. For the rest the body
// is the packed annotation, encrypted when the session option is on, written behind the message
// header.
int CDSDocManager::SendAnnotation(CDSDocment& aDoc, CDSPage& aPage, qxnconf::CQXAntBase& aAnnotation) {
    unsigned type = static_cast<unsigned>(aAnnotation.GetAtnType());
    unsigned id = aAnnotation.GetAtnObjectID();
    if (aDoc.GetDocType() == DS_DOCTYPE_PPT) {
        CDsPduAnnotation message(type, ANTN_ACT_NEW, aPage.GetID(), aDoc.GetID(), id, OwnNodeID(), 0);
        return SendNDFAnnotation(message);
    }
    CRtString bytes;
    CAtnPackager::AntBaseSerializeToData(bytes, &aAnnotation);
    unsigned length = static_cast<unsigned>(bytes.size());
    unsigned char* body = reinterpret_cast<unsigned char*>(&bytes[0]);
    if (SecurityOn()) {
        if (bytes.size() > m_scratch.size()) {
            RT_WARNING_TRACE("CDSDocManager::SendAnnotation, too long to encrypt: " << bytes.size());
            return RT_ERROR_FAILURE;
        }
        // Only the part the encryption writes is cleared: nothing reads the rest.
        memset(m_scratch.data(), 0, length);
        unsigned encrypted = 0;
        if (EncryptData(body, length, m_scratch.data(), encrypted) != 0 || encrypted > m_scratch.size()) {
            RT_WARNING_TRACE(" CDSDocManager::SendAnnotation. EncryptData Error");
            return RT_ERROR_FAILURE;
        }
        body = m_scratch.data();
        length = encrypted;
    }
    // The last field is the length of an encrypted body, or 0 for a plain one. With 100 plain
    // bytes it is 0; if encryption makes them 112, it is 112.
    CDsPduAnnotation message(type, ANTN_ACT_NEW, aPage.GetID(), aDoc.GetID(), id, OwnNodeID(),
                             body == m_scratch.data() ? length : 0);
    CEMMemArchive archive(kGrowStep);
    message.SerializeToArchive(archive);
    if (length) archive.Write(body, length);
    RT_INFO_TRACE("CDSDocManager::SendAnnotation()");
    return SendData(archive.GetArchiveSize(), archive.GetBuffer());
}

// Wraps the annotation in layers: its packed bytes in an embed object, the embed in an NDF add
// message, and that in the carrier SendNdf builds. The annotation must already be on its page with
// its id set, since it is looked up by the message's ids.
int CDSDocManager::SendNDFAnnotation(CDsPduAnnotation const& aMessage) {
    CDSDocment* doc = nullptr;
    CDSPage* page = nullptr;
    if (!FindDocPage(aMessage.GetDocumentID(), aMessage.GetPageID(), "CDSDocManager::NewAnnotation", doc, page))
        return RT_ERROR_FAILURE;
    auto* annotation = dynamic_cast<qxnconf::CQXAntBase*>(page->FindByID(aMessage.GetAnnotationID()));
    if (!annotation) {
        RT_WARNING_TRACE("CDSDocManager::SendNDFAnnotation , annotation not founded");
        return RT_ERROR_FAILURE;
    }
    CRtString bytes;
    CAtnPackager::AntBaseSerializeToData(bytes, annotation);
    // wDataLength has 16 bits: 65535 bytes still fit, while 65536 would wrap to 0.
    if (bytes.size() > kMaxEmbedData) {
        RT_WARNING_TRACE("CDSDocManager::SendNDFAnnotation, too long for an embed: " << bytes.size());
        return RT_ERROR_FAILURE;
    }
    CNDFAnnotEmbed embed;
    tagNDFAnnotEmbed fields;
    fields.dwUserID = annotation->GetUserID();
    fields.byAtnType = static_cast<unsigned char>(annotation->GetAtnType());
    fields.wDataLength = static_cast<unsigned short>(bytes.size());
    embed.SetObjectType(NDF_OBJECT_TYPE_ANNOT_EMBED);
    embed.SetObjectID(annotation->GetAtnObjectID());
    embed.SetNDFAnnotEmbed(fields);
    embed.SetNDFAnnotEmbedData(reinterpret_cast<unsigned char const*>(bytes.data()));
    // The annotation stays the page's.
    embed.SetAtnObjectBase(annotation);
    // Like bytes above, this local stays alive until SendNdf has returned, as the embed and the
    // message are given pointers into these buffers.
    CNDFMemArchive data;
    embed.SerializeToArchive(data);
    CNDFPduAnnotation ndf(doc->GetID(), static_cast<unsigned short>(page->GetID()));
    ndf.SetAction(NDF_PDU_ANNO_TYPE_ADD);
    ndf.SetAnnoDataLength(data.GetArchiveSize());
    ndf.SetAnnoData(data.GetBuffer());
    return SendNdf(ndf);
}

// The carrier header states the size of the NDF bytes, so the message is serialised first and its
// bytes are appended right after the header.
int CDSDocManager::SendNdf(CNDFPduAnnotation& aMessage) {
    CNDFMemArchive ndf;
    aMessage.SerializeToArchive(ndf);
    CDsNdfPduAnnotation carrier(DS_PDU_TYPE_NDF_ANNOTATION, ndf.GetArchiveSize());
    CEMMemArchive archive(kGrowStep);
    carrier.SerializeToArchive(archive);
    archive.Write(ndf.GetBuffer(), ndf.GetArchiveSize());
    return SendData(archive.GetArchiveSize(), archive.GetBuffer());
}

int CDSDocManager::RemoveAnt(CDSCmdRemoveAnt& aCommand) {
    RT_INFO_TRACE("CDSDocManager::RemoveAnt annotation:" << aCommand.GetAntID() << ", docid:" << aCommand.GetDocID()
                                                         << ", pageid:" << aCommand.GetPageID());
    CDSDocment* doc = nullptr;
    CDSPage* page = nullptr;
    if (!FindDocPage(aCommand.GetDocID(), aCommand.GetPageID(), "CDSDocManager::NewAnnotation", doc, page)) return 0;
    unsigned id = aCommand.GetAntID();
    // A host finds the annotation by id alone, whoever drew it; for others the user id must match
    // too, so another user's annotation counts as not found. The first form compares GetID and the
    // second GetAtnObjectID, which NewAnnotation sets to the same value.
    CDSObjBase* found = OwnRoleHas(kRoleHost) ? page->FindByID(id) : page->FindByID(id, m_dwUserID);
    auto* annotation = dynamic_cast<qxnconf::CQXAntBase*>(found);
    if (!annotation) {
        RT_WARNING_TRACE("CDSDocManager::RemoveAnt can't fid annotation:" << id);
        return 0;
    }
    // Read before Remove, which deletes the annotation; the NDF message below still needs both.
    int type = annotation->GetAtnType();
    unsigned user = annotation->GetUserID();
    page->Remove(found);
    CDSCmdRemoveAnt removed;
    removed.Init(doc->GetID(), page->GetID(), id);
    OnCommand(&removed);
    if (doc->GetDocType() == DS_DOCTYPE_PPT) {
        CNDFPduAnnotation ndf(doc->GetID(), static_cast<unsigned short>(page->GetID()));
        ndf.SetAction(NDF_PDU_ANNO_TYPE_DELETE);
        ndf.SetUserID(user);
        ndf.SetObjectID(id);
        ndf.SetPointerFlag(type == qxnconf::ATN_OBJECT_POINTER ? 1 : 0);
        return SendNdf(ndf);
    }
    CDsPduAnnotation message(0, ANTN_ACT_DELETE, page->GetID(), doc->GetID(), id, OwnNodeID(), 0);
    RT_INFO_TRACE("CDSDocManager::RemoveAnt send ANTN_ACT_DELETE dpu: docid: " << doc->GetID());
    return SendPdu(message);
}

int CDSDocManager::RemoveMyAnt(CDSCmdRemoveMyAnt& aCommand) {
    CDSDocment* doc = nullptr;
    CDSPage* page = nullptr;
    if (!FindDocPage(aCommand.GetDocID(), aCommand.GetPageID(), "CDSDocManager::RemoveMyAnt", doc, page)) return 0;
    // Only a host removes another user's annotations.
    if (aCommand.GetUserID() != m_dwUserID && !OwnRoleHas(kRoleHost)) {
        RT_WARNING_TRACE("CDSDocManager::RemoveMyAnt, not the own annotations: " << aCommand.GetUserID());
        return 0;
    }
    RT_INFO_TRACE("CDSDocManager::RemoveMyAnt pageid::" << page->GetID());
    page->RemoveAntByUserID(aCommand.GetUserID(), true);
    return 1;
}

int CDSDocManager::RemoveAllAnt(CDSCmdRemoveAllAnt& aCommand) {
    CDSDocment* doc = nullptr;
    CDSPage* page = nullptr;
    if (!FindDocPage(aCommand.GetDocID(), aCommand.GetPageID(), "CDSDocManager::RemoveAnt", doc, page)) return 0;
    page->Clear();
    page->SendRemoveAllAnnotation();
    return 1;
}

// Takes the new rotation, zoom or position over into the page, then has the page's whole viewing
// state sent. A cloud record command has a class of its own and changes nothing in the page; it
// just makes the state go out. For an unknown page HandleSyncAudience finds nothing either and
// sends nothing.
int CDSDocManager::ChangeView(CDSCmdBase& aCommand) {
    unsigned docID = 0;
    unsigned pageID = 0;
    if (aCommand.GetCmdType() == DSCMD_CLOUDRECORD) {
        auto& cloud = static_cast<CDSCmdCloudRecord&>(aCommand);
        docID = cloud.GetDocID();
        pageID = cloud.GetPageID();
        RT_INFO_TRACE("CDSDocManager::CloudRecord docid:" << docID << ", pageid:" << pageID);
    } else {
        auto& view = static_cast<CDSCmdPageView&>(aCommand);
        docID = static_cast<unsigned>(view.GetDocID());
        pageID = static_cast<unsigned>(view.GetPageID());
        CDSDocment* doc = GetDocument(docID);
        if (CDSPage* page = doc ? doc->GetPage(pageID) : nullptr) {
            // The casts pick the property the command brings; the others keep their values and are
            // sent along with it.
            if (auto* rotate = dynamic_cast<CDSCmdRotatePage*>(&aCommand)) page->PageCircum(rotate->GetAngle());
            if (auto* zoom = dynamic_cast<CDSCmdZoomPage*>(&aCommand)) page->PageZoomFactor(zoom->GetZoom());
            if (auto* move = dynamic_cast<CDSCmdMovePage*>(&aCommand)) {
                page->PageX(move->GetX());
                page->PageY(move->GetY());
            }
        }
    }
    HandleSyncAudience(docID, pageID);
    return 0;
}

void CDSDocManager::HandleSyncAudience(unsigned aDocID, unsigned aPageID) {
    CDSDocment* doc = GetDocument(aDocID);
    CDSPage* page = doc ? doc->GetPage(aPageID) : nullptr;
    if (!page) return;
    CDsPduSyncV25 sync(SYNC_Respond, aDocID, aPageID, 2);
    sync.SetRotation(page->PageCircum());
    sync.SetPosition(static_cast<unsigned>(page->PageX()), static_cast<unsigned>(page->PageY()));
    int zoom = page->PageZoomFactor();
    // Zoom 0 and 1 stand for fit modes: they set the fit mode of the current document and go out
    // as zoom 0. With 1 the mode becomes FIT_MODE_PPT and 0 is sent; 150 is sent as it is and
    // leaves the mode alone.
    if (zoom == 0 || zoom == 1) {
        if (m_pCurrentDoc) m_pCurrentDoc->SetFitMode(zoom == 0 ? CDSDocment::FIT_MODE_DEFAULT : CDSDocment::FIT_MODE_PPT);
        zoom = 0;
    }
    sync.SetZoom(zoom);
    CEMMemArchive step(tagCmdPageChange::WIRE_SIZE);
    if (tagCmdPageChange const* record = page->GetPptFrame()) {
        record->SerializeToArchive(step);
        sync.SetDependsDataInfo(step.GetBuffer(), step.GetArchiveSize(), 0);
    }
    // With share sync on, the message goes out through SendPdu like the others; otherwise it is
    // sent to m_recordNode alone, with urgent priority.
    if (m_bShareSync) {
        SendPdu(sync);
        return;
    }
    CEMMemArchive archive(kGrowStep);
    sync.SerializeToArchive(archive);
    SendData(m_recordNode, DATA_PRIORITY_URGENT, kSendFlag, archive.GetArchiveSize(), archive.GetBuffer());
}
