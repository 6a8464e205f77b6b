// CDSDocment: one shared document (a share-data file whose handle is its id): its pages (children),
// title, type, owner and current page.
#pragma once

#include "DSCompostion.h"
#include "DSUpHandler.h"
#include "RtString.h"

class CDSPage;

class CDSDocment : public CDSCompostion, public CDSUpHandler {
public:
    // Fit modes: slide documents fit one way, every other document the other.
    enum { FIT_MODE_PPT = 1, FIT_MODE_DEFAULT = 2 };
    // In-server status bit of a document learnt from the server's enrol data.
    enum { IN_SERVER_ENROLL = 0x1 };

    // aUpHandler is the document manager.
    explicit CDSDocment(CDSUpHandler* aUpHandler);
    ~CDSDocment() override;

    void CloneObject(CDSObjBase* aTarget) override { CDSObjBase::CloneObject(aTarget); }
    virtual void SetDocTitle(CRtString const& aTitle) { m_strTitle = aTitle; }
    virtual CRtString GetDocTitle() const { return m_strTitle; }
    virtual void SetFitMode(unsigned aMode) { m_dwFitMode = aMode; }
    virtual unsigned GetFitMode() const { return m_dwFitMode; }
    virtual void SetDocParam(unsigned aParam) { m_dwDocParam = aParam; }
    virtual unsigned GetDocParam() const { return m_dwDocParam; }
    // The page count is not kept.
    virtual void SetPageCount(unsigned) {}
    virtual void SetOwerUserNodeID(unsigned aNodeID) { m_dwOwnerNodeID = aNodeID; }
    virtual unsigned GetOwerUserNodeID() const { return m_dwOwnerNodeID; }
    virtual int IsICreated() const { return m_nICreated; }
    virtual void ICreated(int aCreated) { m_nICreated = aCreated; }
    virtual unsigned SyncServerFlag() const { return m_dwServerFlag; }
    virtual void SetDocType(unsigned aType) { m_dwDocType = aType; }
    virtual unsigned GetDocType() const { return m_dwDocType; }
    virtual void SetCurrentPageNo(int aPageID) { m_nCurrentPage = aPageID; }
    virtual int GetCurrentPageNo() const { return m_nCurrentPage; }
    virtual bool IsPPT() const;
    virtual CDSPage* GetCurrentPage() const;
    // Only a page whose id is in this document becomes current.
    virtual void SetCurrentPage(CDSPage* aPage);
    virtual CDSPage* GetPageByImgBlockID(unsigned aBlock) const { return GetPageByBlockID(aBlock); }
    // 1, 2, ...
    virtual unsigned GetNewDataBlockID() { return ++m_dwBlockCounter; }

    CDSPage* GetPage(unsigned aPageID) const;
    // A new page of this document, appended.
    CDSPage* AddPage(unsigned aPageID, unsigned aWidth, unsigned aHeight, unsigned aImgBlock, unsigned aUserData);
    // The first page owning the block as image or step block; none for 0xFFFFFFFF.
    CDSPage* GetPageByBlockID(unsigned aBlock) const;
    CDSPage* GetPageByPptBlockID(unsigned aBlock) const;

    void ClearDocInServerStatus() { m_dwInServerStatus = 0; }
    void ModifyDocInServerStatus(unsigned aAdd, unsigned /*aRemove*/) { m_dwInServerStatus |= aAdd; }
    unsigned GetDocInServerStatus() const { return m_dwInServerStatus; }
    int CloseStatus() const { return m_nCloseStatus; }
    void CloseStatus(int aStatus) { m_nCloseStatus = aStatus; }

private:
    CRtString m_strTitle;
    unsigned m_dwFitMode;
    unsigned m_dwOwnerNodeID;
    unsigned m_dwDocParam;
    int m_nICreated;
    unsigned m_dwServerFlag;
    unsigned m_dwDocType;
    int m_nCurrentPage;
    unsigned m_dwBlockCounter;
    unsigned m_dwInServerStatus;
    int m_nCloseStatus;
};
