/*
 * Creates the pages of one shared document and finds them by page id, by image or step block, or
 * by PPT data block. The current page is kept as an id and looked up among the children on each
 * request, so it reads as null once no child has that id. AddPage makes the document the page's up
 * handler, the route for whatever the page sends or reports.
 */
#include "DSDocment.h"

#include <new>

#include "DSCmd.h"
#include "DSPage.h"

CDSDocment::CDSDocment(CDSUpHandler* aUpHandler)
    : CDSUpHandler(aUpHandler),
      m_dwFitMode(0),
      m_dwOwnerNodeID(0),
      m_dwDocParam(0),
      m_nICreated(0),
      m_dwServerFlag(0),
      m_dwDocType(0),
      m_nCurrentPage(0),
      m_dwBlockCounter(0),
      m_dwInServerStatus(0),
      m_nCloseStatus(1) {}

CDSDocment::~CDSDocment() = default;

bool CDSDocment::IsPPT() const { return m_dwDocType == DS_DOCTYPE_PPT; }

CDSPage* CDSDocment::GetPage(unsigned aPageID) const { return dynamic_cast<CDSPage*>(FindByID(aPageID)); }

CDSPage* CDSDocment::GetCurrentPage() const {
    return GetPage(static_cast<unsigned>(m_nCurrentPage));
}

void CDSDocment::SetCurrentPage(CDSPage* aPage) {
    // Null or an unknown id leaves the current page as it was, whereas SetCurrentPageNo stores its
    // id unchecked.
    if (aPage && GetPage(aPage->GetID())) m_nCurrentPage = static_cast<int>(aPage->GetID());
}

CDSPage* CDSDocment::AddPage(unsigned aPageID, unsigned aWidth, unsigned aHeight, unsigned aImgBlock,
                             unsigned aUserData) {
    CDSPage* page = new (std::nothrow) CDSPage(this);
    if (!page) return nullptr;
    page->SetID(aPageID);
    page->SetPageSize(aWidth, aHeight);
    page->SetImgBlockID(aImgBlock);
    page->SetUserData(aUserData);
    Insert(page);
    return page;
}

CDSPage* CDSDocment::GetPageByBlockID(unsigned aBlock) const {
    if (aBlock == CDSPage::NO_BLOCK) return nullptr;
    for (CDSObjBase* child : Children()) {
        auto* page = dynamic_cast<CDSPage*>(child);
        if (page && page->IsBlockIDExited(aBlock)) return page;
    }
    return nullptr;
}

CDSPage* CDSDocment::GetPageByPptBlockID(unsigned aBlock) const {
    // A page starts with NO_BLOCK as its PPT block, so without this test the search would return
    // the first page that has no PPT data.
    if (aBlock == CDSPage::NO_BLOCK) return nullptr;
    for (CDSObjBase* child : Children()) {
        auto* page = dynamic_cast<CDSPage*>(child);
        if (page && page->GetPptDataBlockID() == aBlock) return page;
    }
    return nullptr;
}
