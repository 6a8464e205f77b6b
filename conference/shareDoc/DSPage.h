// CDSPage: one page of a document: its image block, size, animation steps, view state and the
// annotations drawn on it (its children); tagCmdPageChange: the step record of page changes.
#pragma once

#include <map>
#include <memory>

#include "DSCompostion.h"
#include "DSUpHandler.h"
#include "EMArchive.h"

class CDSDocment;

// The step record carried by page-switch and sync messages: step id, a byte, 3 zero bytes.
struct tagCmdPageChange {
    enum { WIRE_SIZE = 8 };

    int nStepID = 0;
    unsigned char byData = 0;

    // A negative step id means that there is no step.
    bool HasStep() const { return nStepID >= 0; }
    void SerializeToArchive(CEMArchive& aArchive) const;
    // False, and nothing read, when fewer than 8 bytes remain.
    bool SerializeFromArchive(CEMArchive& aArchive);
};

class CDSPage : public CDSCompostion, public CDSUpHandler {
public:
    // The page information record of page messages.
    enum { INFO_SIZE = 28 };
    enum : unsigned { NO_BLOCK = 0xFFFFFFFF };

    // aUpHandler is the page's document.
    explicit CDSPage(CDSUpHandler* aUpHandler);
    ~CDSPage() override;

    void CloneObject(CDSObjBase* aTarget) override { CDSObjBase::CloneObject(aTarget); }
    virtual void SetUserData(unsigned aNodeID) { m_dwUserData = aNodeID; }
    unsigned GetUserData() const { return m_dwUserData; }

    CDSDocment* GetOwnerDoc() const { return m_pDoc; }
    unsigned GetDocID() const;

    unsigned GetImgBlockID() const { return m_dwImgBlockID; }
    void SetImgBlockID(unsigned aBlock) { m_dwImgBlockID = aBlock; }
    unsigned GetPageWidth() const { return m_dwWidth; }
    unsigned GetPageHeight() const { return m_dwHeight; }
    void SetPageSize(unsigned aWidth, unsigned aHeight) {
        m_dwWidth = aWidth;
        m_dwHeight = aHeight;
    }
    unsigned GetPptDataBlockID() const { return m_dwPptBlockID; }
    void SetPptDataBlockID(unsigned aBlock) { m_dwPptBlockID = aBlock; }
    unsigned GetPageDeviceSupport() const { return m_dwDeviceSupport; }
    void SetPageDeviceSupport(unsigned aDevice) { m_dwDeviceSupport = aDevice; }
    void ClearPageDataFlag() { m_dwPageDataFlag = 0; }
    void ModifyPageDataFlag(unsigned aAdd, unsigned /*aRemove*/) { m_dwPageDataFlag |= aAdd; }
    unsigned GetPageDataFlag() const { return m_dwPageDataFlag; }

    // View state.
    void PageCircum(int aDegrees) { m_nRotation = aDegrees; }
    int PageCircum() const { return m_nRotation; }
    void PageZoomFactor(int aZoom) { m_nZoom = aZoom; }
    int PageZoomFactor() const { return m_nZoom; }
    void PageX(int aX) { m_nX = aX; }
    int PageX() const { return m_nX; }
    void PageY(int aY) { m_nY = aY; }
    int PageY() const { return m_nY; }

    // Steps: a step id is entered once; later entries for it are ignored.
    void InsetStepInfo(int aStep, unsigned aBlock);
    bool HasSteps() const { return !m_steps.empty(); }
    void SetCurrentStepID(int aStep);
    int GetCurrentStepID() const { return m_pStep ? m_pStep->nStepID : 0; }
    tagCmdPageChange const* GetPptFrame() const { return m_pStep.get(); }
    // Copies the record; none deletes the page's record.
    void SetPptFrame(tagCmdPageChange const* aRecord);
    // The image block for step 0 or a page without steps; else the step's block, 0 for an unknown step.
    unsigned GetBlockIDbyStepID(int aStep) const;
    bool IsCurrentStep(unsigned aBlock) const;
    bool IsBlockIDExited(unsigned aBlock) const;

    // The page information record; reading stops quietly where the data ends.
    void SerializeInfoToArchive(CEMArchive& aArchive) const;
    void SerializeInfoFromArchive(CEMArchive& aArchive);

    // Annotation bookkeeping: reports to the application go up the chain.
    void PushPageObjectsToUI(CDSObjBase* aAnnotation);
    void PushPageAllObjectsToUI();
    void RemoveAntByUserID(unsigned aUserID, bool aSend);
    // Only the user's pointers; nothing is sent.
    void RemovePointByuserId(unsigned aUserID);
    void SendRemoveMyAnnotation(unsigned aUserID);
    void SendRemoveAllAnnotation();
    void ShowAntAll() const;

private:
    // Deletes the user's annotations (only pointers with aPointersOnly), reporting each removal.
    void RemoveUserAnnotations(unsigned aUserID, bool aPointersOnly, char const* aLogPrefix);
    int SendAnnotationAction(unsigned char aAction, unsigned aUserID);

    CDSDocment* m_pDoc;
    unsigned m_dwImgBlockID;
    unsigned m_dwWidth;
    unsigned m_dwHeight;
    unsigned m_dwPptBlockID;
    std::map<int, unsigned> m_steps;
    std::unique_ptr<tagCmdPageChange> m_pStep;
    int m_nRotation;
    int m_nZoom;
    int m_nX;
    int m_nY;
    unsigned m_dwDeviceSupport;
    unsigned m_dwPageDataFlag;
    unsigned m_dwUserData;
};
