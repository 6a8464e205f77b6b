/*
 * Unwraps NDF messages and applies them to the document model. Handle_NDF_Pdu reads the outer
 * carrier, checks the length it claims and passes the inner bytes to NDFPDUProcess, which picks a
 * handler by the inner type. The handlers look up the page through the document manager of m_Ds,
 * give up quietly when it does not exist, and tell the manager about changes with command objects.
 * Several readers peek at a header and then go back, because the full read starts with that same
 * header.
 */
#include "DsNdfProvider.h"

#include <stdio.h>

#include <memory>

#include "DSCmd.h"
#include "DSDocManager.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "Ds.h"
#include "DsPdu.h"
#include "EMArchive.h"
#include "NDFObject.h"
#include "NDFPdu.h"
#include "QXAntBase.h"
#include "RtLog.h"

namespace {

// The type of an NDF message, read from a copy of the archive's view so that a cut header fails
// nothing in the archive itself.
unsigned short PeekNdfType(unsigned char* aBytes, unsigned aLength) {
    CNDFMemArchive peek(aBytes, aLength, 0);
    CNDFPduBase header;
    header.SerializeFromArchive(peek);
    return header.GetPduType();
}

}  // namespace

int CDsNdfProvider::Handle_NDF_Pdu(CEMMemArchive& aArchive) {
    int start = aArchive.Tell();
    CDsPduBase header;
    header.SerializeFromArchive(aArchive);
    // The carrier reads the header again as part of itself, so the position must be back at the
    // start before its SerializeFromArchive.
    aArchive.Seek(CEMArchive::ILSeekBegin, start);
    unsigned short type = header.GetPduType();
    RT_INFO_TRACE("CDsNdfProvider::Handle_NDF_Pdu(CDsMemArchive& dataArchive),GetPduType" << type);
    CDsNdfPduAnnotation carrier;
    if (type == DS_PDU_TYPE_NDF_ANNOTATION || type == DS_PDU_TYPE_NDF_ANNOTATION_EX) {
        printf("pdu type DS_PDU_TYPE_NDF_ANNOTATION\n");
        carrier.SerializeFromArchive(aArchive);
    } else if (type == DS_PDU_TYPE_NDF_DATA) {
        if (!carrier.SerializeFromArchive(aArchive)) return 0;
    } else {
        return 0;
    }
    unsigned length = carrier.GetNdfLength();
    // The length comes from the message, so it is held against the bytes really left: a claim of
    // 100 with 60 remaining is refused. Without this the inner archive would reach past the end of
    // the buffer.
    if (length > aArchive.GetRemainSize()) {
        RT_WARNING_TRACE("CDsNdfProvider::Handle_NDF_Pdu, NDF length beyond the message: " << length);
        return 0;
    }
    // Starts at the current position, just behind the carrier's own fields. The outer archive is
    // not moved past the NDF bytes afterwards.
    CNDFMemArchive ndf(aArchive.GetBuffer() + aArchive.Tell(), length, 0);
    return NDFPDUProcess(ndf);
}

int CDsNdfProvider::NDFPDUProcess(CNDFMemArchive& aArchive) {
    unsigned short type = PeekNdfType(aArchive.GetBuffer(), aArchive.GetArchiveSize());
    RT_INFO_TRACE("CDsNdfProvider::NDFPDUProcess(CNDFMemArchive& dataArchive),GetPduType:" << type);
    switch (type) {
        case NDF_PDU_TYPE_ANNOTATION: {
            CNDFPduAnnotation pdu;
            // A message that cannot be read is dropped, yet the result is still 1: it says that
            // the type is known, not that anything was applied. The two cases below work the same
            // way.
            if (pdu.SerializeFromArchive(aArchive)) HandleAnnotationPdu(pdu);
            return 1;
        }
        case NDF_PDU_TYPE_PAGE_ANNOTATIONS: {
            CNDFPduPageAnnotations pdu;
            if (pdu.SerializeFromArchive(aArchive)) Handle_NDF_PAGE_PDU(pdu);
            return 1;
        }
        case NDF_PDU_TYPE_CURRENT_DOC_VIEW_INFO: {
            CNDFPduCurrentDocViewInfo pdu;
            if (pdu.SerializeFromArchive(aArchive)) HandleCurrentDocViewInfoPdu(pdu);
            return 1;
        }
        default: return 0;
    }
}

// Each step tolerates a null from the one before, so a missing manager, document or page all come
// back as null and callers need just one test.
CDSPage* CDsNdfProvider::FindPage(unsigned aDocID, unsigned aPageID) const {
    CDSDocManager* manager = m_Ds.GetDocManager();
    CDSDocment* doc = manager ? manager->GetDocument(aDocID) : nullptr;
    return doc ? doc->GetPage(aPageID) : nullptr;
}

// The commands passed in are locals of the calling methods, so the pointer the manager receives is
// good only for the duration of this call. Without a manager the command is dropped.
void CDsNdfProvider::Report(CDSCmdBase& aCommand) {
    if (CDSDocManager* manager = m_Ds.GetDocManager()) manager->OnCommand(&aCommand);
}

bool CDsNdfProvider::PlaceAnnotation(CDSPage& aPage, CNDFAnnotEmbed& aEmbed) {
    qxnconf::CQXAntBase* annotation = aEmbed.GetAtnObjectBase();
    if (!annotation) return false;
    unsigned id = aEmbed.GetObjectID();
    annotation->SetNDFAtnType(true);
    // The same object id goes into both id fields. A later delete looks the object up by the id in
    // its message and reports GetAtnObjectID, so the two have to agree.
    annotation->SetAtnObjectID(id);
    annotation->SetUserID(aEmbed.GetNDFAnnotEmbed().dwUserID);
    annotation->SetID(id);
    // Ids and user are set before this, so the page and the command's receivers see a finished
    // annotation. The command follows the insert, so the annotation is already on the page when
    // the manager hears of it.
    aPage.Insert(annotation);
    CDSCmdNewAnt command;
    command.Init(aPage.GetDocID(), aPage.GetID(), annotation);
    Report(command);
    return true;
}

void CDsNdfProvider::HandleAnnotationPdu(CNDFPduAnnotation& aPdu) {
    RT_INFO_TRACE("CDsNdfProvider::HandleAnnotationPdu( CNDFPduAnnotation &pdu )");
    CDSPage* page = FindPage(aPdu.GetDocumentID(), aPdu.GetPageID());
    if (!page) return;
    unsigned docID = aPdu.GetDocumentID();
    unsigned pageID = page->GetID();
    unsigned char action = aPdu.GetAction();
    if (action == NDF_PDU_ANNO_TYPE_ADD || action == NDF_PDU_ANNO_TYPE_ADD_AGAIN) {
        CNDFMemArchive data(aPdu.GetAnnoData(), aPdu.GetAnnoDataLength(), 0);
        CNDFAnnotEmbed embed;
        // The order of the tests counts: no data means no decoding, and only a decoded object is
        // placed. A failure in any of the three ends in the same warning, with no command sent.
        if (aPdu.GetAnnoData() && embed.SerializeFromArchive(data) && PlaceAnnotation(*page, embed)) {
            RT_INFO_TRACE("m_Ds.GetDocManager()->OnCommand(&cmd)");
        } else {
            RT_WARNING_TRACE(" CDsNdfProvider::HandleAnnotationPdu NDF_PDU_ANNO_TYPE_ADD , pAntObj is NULL");
        }
        return;
    }
    if (action != NDF_PDU_ANNO_TYPE_DELETE) return;
    unsigned user = aPdu.GetUserID();
    unsigned object = aPdu.GetObjectID();
    RT_INFO_TRACE("CDsNdfProvider::HandleAnnotationPdu NDF_PDU_ANNO_TYPE_DELETE userid:" << user
                                                                                       << " dwObjID:" << object);
    // The order of these branches decides what a delete means. The pointer flag wins over
    // everything and sends no command; then user 0 clears the whole page, even if an object id is
    // given; then a non-zero object id removes that one object; otherwise all of the user's
    // annotations go. User 5 with object 7 removes object 7, while user 5 with object 0 removes
    // everything of user 5.
    if (aPdu.GetPointerFlag()) {
        page->RemovePointByuserId(user);
    } else if (user == 0) {
        RT_INFO_TRACE("CDsNdfProvider::HandleAnnotationPdu delete all object");
        CDSCmdRemoveAllAnt command;
        command.Init(docID, pageID);
        // Reported before the page is cleared, so the objects are still there while the manager
        // handles the command. The other deletes with a command keep this order too, the reverse
        // of adding.
        Report(command);
        page->Clear();
    } else if (object != 0) {
        RT_INFO_TRACE("CDsNdfProvider::HandleAnnotationPdu delete object by object id:" << object);
        CDSObjBase* found = page->FindByID(object);
        // The cast gives null both for an id not on the page and for an object that is not an
        // annotation; in either case nothing is reported or removed.
        if (auto* annotation = dynamic_cast<qxnconf::CQXAntBase*>(found)) {
            CDSCmdRemoveAnt command;
            command.Init(docID, pageID, annotation->GetAtnObjectID());
            Report(command);
            page->Remove(found);
        }
    } else {
        RT_INFO_TRACE("CDsNdfProvider::HandleAnnotationPdu delete object by user id:" << user);
        CDSCmdRemoveMyAnt command;
        command.Init(docID, pageID, user);
        Report(command);
        page->RemoveAntByUserID(user, false);
    }
}

void CDsNdfProvider::Handle_NDF_PAGE_PDU(CNDFPduPageAnnotations& aPdu) {
    CDSPage* page = FindPage(aPdu.GetDocumentID(), aPdu.GetPageID());
    if (!page || !aPdu.GetPageAnnotationsData()) return;
    CNDFMemArchive data(aPdu.GetPageAnnotationsData(), aPdu.GetPageAnnotationsDataLength(), 0);
    int count = 0;
    data >> count;
    // Three conditions bound the loop, as the count comes from the message: a zero or negative
    // count does nothing, and a count of 5 with data for 2 objects places two and stops when no
    // bytes are left.
    while (count > 0 && !data.IsReadFailed() && data.GetRemainSize() > 0) {
        int start = data.Tell();
        tagNDFObjectHeader header;
        if (!ReadObjectHeader(&data, header)) return;
        // Back to the start of the object, since CNDFAnnotEmbed reads the header itself.
        data.Seek(CNDFArchive::NDFSeekBegin, start);
        --count;
        // An object of another type ends the whole run, as it is not skipped by its size.
        // Annotations placed before it stay on the page.
        if (header.byObjectType != NDF_OBJECT_TYPE_ANNOT_EMBED) return;
        CNDFAnnotEmbed embed;
        if (!embed.SerializeFromArchive(data)) return;
        // The result is not needed: an object that yields no annotation is passed over and the
        // loop goes on with the next.
        PlaceAnnotation(*page, embed);
    }
}

void CDsNdfProvider::HandleCurrentDocViewInfoPdu(CNDFPduCurrentDocViewInfo& aPdu) {
    CDSDocManager* manager = m_Ds.GetDocManager();
    CDSDocment* doc = manager ? manager->GetDocument(aPdu.GetDocumentID()) : nullptr;
    // The view change applies to the document's current page; the message supplies only the
    // document, the zoom and the position.
    CDSPage* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page) return;
    int docID = static_cast<int>(doc->GetID());
    int pageID = static_cast<int>(page->GetID());
    int width = static_cast<int>(page->GetPageWidth());
    int height = static_cast<int>(page->GetPageHeight());
    CDSCmdZoomPage zoom;
    zoom.Init(docID, pageID, width, height, aPdu.GetZoom());
    // The zoom is reported before the move, so the manager has the new scale when the position
    // arrives. Both commands carry the same page size.
    Report(zoom);
    CDSCmdMovePage move;
    move.Init(docID, pageID, width, height, aPdu.GetX(), aPdu.GetY());
    Report(move);
}

int CDsNdfProvider::ReadObjectHeader(CNDFArchive* aArchive, tagNDFObjectHeader& aHeader) {
    if (!aArchive) return 0;
    *aArchive >> aHeader.byObjectType >> aHeader.dwObjectSize >> aHeader.dwObjectID;
    // One test covers all three reads above, because the archive remembers a failure. On 0 the
    // header may be partly filled and must not be used.
    return aArchive->IsReadFailed() ? 0 : 1;
}
