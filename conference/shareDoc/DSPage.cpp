/*
 * Keeps the state of one page, reads and writes its wire records, and reports and removes the
 * annotations among its children. Reports are command objects built on the stack and passed to
 * OnCommand, which the page inherits from its up handler side; messages to the peers go through
 * SendAnnotationAction and SendPdu along the same chain. Removing annotations here and telling the
 * peers are separate steps, and RemoveAntByUserID joins them on request.
 */
#include "DSPage.h"

#include <algorithm>
#include <vector>

#include "DSCmd.h"
#include "DSDocment.h"
#include "DsPdu.h"
#include "QXAntBase.h"
#include "RtLog.h"

namespace {

qxnconf::CQXAntBase* AsAnnotation(CDSObjBase* aChild) { return dynamic_cast<qxnconf::CQXAntBase*>(aChild); }

// Reads a u32 only when it is all there, so that a short record leaves the field as it was.
void ReadWord(CEMArchive& aArchive, unsigned& aField) {
    if (aArchive.GetRemainSize() >= sizeof(unsigned)) aArchive >> aField;
}

}  // namespace

void tagCmdPageChange::SerializeToArchive(CEMArchive& aArchive) const {
    aArchive << nStepID << byData << static_cast<unsigned char>(0) << static_cast<unsigned char>(0)
             << static_cast<unsigned char>(0);
}

// The three padding bytes are consumed as well, 4 + 1 + 3 = 8, so that the next read starts right
// behind the record.
bool tagCmdPageChange::SerializeFromArchive(CEMArchive& aArchive) {
    if (aArchive.GetRemainSize() < WIRE_SIZE) return false;
    unsigned char padding[3];
    aArchive >> nStepID >> byData;
    aArchive.Read(padding, sizeof(padding));
    return true;
}

// The document is found by a cast of the up handler, once, so a later SetUpHandler does not change
// it. With a handler that is not a document, GetDocID gives 0 and annotation messages fail.
CDSPage::CDSPage(CDSUpHandler* aUpHandler)
    : CDSUpHandler(aUpHandler),
      m_pDoc(dynamic_cast<CDSDocment*>(aUpHandler)),
      m_dwImgBlockID(0),
      m_dwWidth(0),
      m_dwHeight(0),
      m_dwPptBlockID(NO_BLOCK),
      m_nRotation(0),
      m_nZoom(0),
      m_nX(0),
      m_nY(0),
      m_dwDeviceSupport(0),
      m_dwPageDataFlag(0),
      m_dwUserData(0) {}

CDSPage::~CDSPage() = default;

unsigned CDSPage::GetDocID() const { return m_pDoc ? m_pDoc->GetID() : 0; }

void CDSPage::InsetStepInfo(int aStep, unsigned aBlock) { m_steps.emplace(aStep, aBlock); }

void CDSPage::SetCurrentStepID(int aStep) {
    // A record made here has byData 0; an existing one keeps its byData and only the step id
    // changes.
    if (!m_pStep) m_pStep.reset(new tagCmdPageChange);
    m_pStep->nStepID = aStep;
}

void CDSPage::SetPptFrame(tagCmdPageChange const* aRecord) {
    if (!aRecord) {
        m_pStep.reset();
        return;
    }
    // An existing record is overwritten in place, so a pointer obtained from GetPptFrame stays
    // valid here, unlike in the null case above.
    if (!m_pStep) m_pStep.reset(new tagCmdPageChange);
    *m_pStep = *aRecord;
}

// With image block 7 and steps 1 to 40 and 2 to 41, step 0 gives 7, step 2 gives 41 and step 3
// gives 0. Step 0 never reaches the table, even if an entry for it was made.
unsigned CDSPage::GetBlockIDbyStepID(int aStep) const {
    if (aStep == 0 || m_steps.empty()) return m_dwImgBlockID;
    auto found = m_steps.find(aStep);
    return found == m_steps.end() ? 0 : found->second;
}

bool CDSPage::IsCurrentStep(unsigned aBlock) const {
    // Without a step record no block is current, although GetCurrentStepID answers 0 in that
    // state.
    if (!m_pStep) return false;
    auto found = m_steps.find(m_pStep->nStepID);
    return found != m_steps.end() && found->second == aBlock;
}

bool CDSPage::IsBlockIDExited(unsigned aBlock) const {
    if (aBlock == m_dwImgBlockID) return true;
    for (auto const& step : m_steps) {
        if (step.second == aBlock) return true;
    }
    return false;
}

void CDSPage::SerializeInfoToArchive(CEMArchive& aArchive) const {
    // Seven words of 4 bytes make the 28 of INFO_SIZE; SerializeInfoFromArchive must read them in
    // this same order, including the zero in fifth place.
    aArchive << GetID() << m_dwImgBlockID << m_dwWidth << m_dwHeight << 0u << m_dwDeviceSupport << m_dwPptBlockID;
}

void CDSPage::SerializeInfoFromArchive(CEMArchive& aArchive) {
    unsigned id = GetID();
    unsigned reserved = 0;
    ReadWord(aArchive, id);
    SetID(id);
    // With 12 bytes in the record the id, image block and width are taken, while the height and
    // everything after it keep their former values.
    for (unsigned* field : {&m_dwImgBlockID, &m_dwWidth, &m_dwHeight, &reserved, &m_dwDeviceSupport, &m_dwPptBlockID})
        ReadWord(aArchive, *field);
}

void CDSPage::PushPageObjectsToUI(CDSObjBase* aAnnotation) {
    qxnconf::CQXAntBase* annotation = AsAnnotation(aAnnotation);
    if (!annotation || GetCompostorCount() == 0) return;
    RT_INFO_TRACE("void CDSPage::PushPageObjectsToUI docid: " << GetDocID() << ",pageid: " << GetID()
                                                               << ",Annoid: " << annotation->GetAtnObjectID());
    CDSCmdNewAnt command;
    command.Init(GetDocID(), GetID(), annotation);
    OnCommand(&command);
}

void CDSPage::PushPageAllObjectsToUI() {
    // The application may change the page while it is told: walk a snapshot, skipping what went.
    std::vector<CDSObjBase*> const snapshot = Children();
    for (CDSObjBase* child : snapshot) {
        // The list is fetched again for each child because the previous report may have changed
        // it. Only pointers are compared, so a deleted child is not touched; children added
        // meanwhile are not reported by this walk.
        std::vector<CDSObjBase*> const& now = Children();
        if (std::find(now.begin(), now.end(), child) != now.end()) PushPageObjectsToUI(child);
    }
}

void CDSPage::RemoveUserAnnotations(unsigned aUserID, bool aPointersOnly, char const* aLogPrefix) {
    auto matches = [aUserID, aPointersOnly](CDSObjBase* aChild) {
        qxnconf::CQXAntBase* annotation = AsAnnotation(aChild);
        return annotation && annotation->GetUserID() == aUserID &&
               (!aPointersOnly || annotation->GetAtnType() == qxnconf::ATN_OBJECT_POINTER);
    };
    // Ids are collected before the first report, since the application may change the child list
    // while it handles a command. Each report goes out before RemoveIf runs, and RemoveIf tests
    // the children afresh instead of relying on these ids.
    std::vector<unsigned> ids;
    for (CDSObjBase* child : Children()) {
        if (matches(child)) ids.push_back(AsAnnotation(child)->GetAtnObjectID());
    }
    for (unsigned id : ids) {
        RT_INFO_TRACE(aLogPrefix << aUserID << ",Annoid:" << id);
        CDSCmdRemoveAnt command;
        command.Init(GetDocID(), GetID(), id);
        OnCommand(&command);
    }
    RemoveIf(matches);
}

void CDSPage::RemoveAntByUserID(unsigned aUserID, bool aSend) {
    RemoveUserAnnotations(aUserID, false, "void CDSPage::RemoveAntByUserID userid:");
    if (!aSend) return;
    RT_INFO_TRACE("void CDSPage::RemoveAntByUserID  send Ann  userid:" << aUserID);
    SendRemoveMyAnnotation(aUserID);
}

void CDSPage::RemovePointByuserId(unsigned aUserID) {
    RemoveUserAnnotations(aUserID, true, "void CDSPage::RemovePointByuserId userid:");
}

int CDSPage::SendAnnotationAction(unsigned char aAction, unsigned aUserID) {
    // The message carries the document's id, so a page without a document cannot send one.
    if (!m_pDoc) return RT_ERROR_FAILURE;
    CDsPduAnnotation pdu(0, aAction, GetID(), m_pDoc->GetID(), 0, aUserID, 1);
    return SendPdu(pdu);
}

// The peers delete the annotations of the user named, as the caller did here.
void CDSPage::SendRemoveMyAnnotation(unsigned aUserID) {
    RT_INFO_TRACE("void CDSPage::SendRemoveMyAnnotation   userid:" << aUserID);
    SendAnnotationAction(ANTN_ACT_DELETEMYALL, aUserID);
}

// Only the message is sent; the page's own children are left in place.
void CDSPage::SendRemoveAllAnnotation() {
    RT_INFO_TRACE("void CDSPage::SendRemoveAllAnnotation()");
    SendAnnotationAction(ANTN_ACT_DELETEALL, OwnNodeID());
}

void CDSPage::ShowAntAll() const {
    for (CDSObjBase* child : Children()) {
        if (qxnconf::CQXAntBase* annotation = AsAnnotation(child))
            RT_INFO_TRACE("void CDSPage::ShowAntAll() Annoid: " << annotation->GetAtnObjectID()
                                                                << ",userid:" << annotation->GetUserID());
    }
}
