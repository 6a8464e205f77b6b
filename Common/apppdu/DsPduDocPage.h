// The document-sharing PDUs about documents, pages and the view of a page: types 22, 23, 40, 41 and 43.
#pragma once

#include "DsPdu.h"
#include "EMArchive.h"
#include "RtString.h"

// The fields types 22 and 40 share; the document type and name travel with actions 1 and 2 only.
class CDsPduDocumentBase : public CDsPduBase {
public:
    unsigned char GetAction() const { return m_byAction; }
    unsigned GetDocumentID() const { return m_dwDocumentID; }
    // The page switched to, or the document parameter of a new document.
    unsigned GetPageWord() const { return m_dwPageWord; }
    int GetDocumentType() const { return m_nDocumentType; }
    // Up to its first zero byte.
    CRtString const& GetName() const { return m_strName; }
    int GetNameLength() const { return static_cast<int>(m_strName.size()); }

protected:
    CDsPduDocumentBase() : m_byAction(0), m_dwDocumentID(0), m_dwPageWord(0), m_nDocumentType(0) {}
    CDsPduDocumentBase(unsigned short aType, unsigned char aAction, unsigned aHeaderWord,
                       unsigned aDocumentID, unsigned aPageWord, int aDocumentType, CRtString const& aName);

    bool CarriesName() const { return m_byAction == DocM_New || m_byAction == DocM_Update; }
    // Document type, i32 name length and the name bytes, for actions 1 and 2.
    void WriteNamed(CEMArchive& aArchive) const;
    void ReadNamed(CEMArchive& aArchive);

    unsigned char m_byAction;
    unsigned m_dwDocumentID;
    unsigned m_dwPageWord;

private:
    int m_nDocumentType;
    CRtString m_strName;
};

// 22: a document action.
class CDsPduPDDocument : public CDsPduDocumentBase {
public:
    // The header is read before the type is known: type 0 until then.
    CDsPduPDDocument() = default;
    CDsPduPDDocument(unsigned char aAction, unsigned aHeaderWord, unsigned aDocumentID, unsigned aPageWord)
        : CDsPduPDDocument(aAction, aHeaderWord, aDocumentID, aPageWord, 0, CRtString()) {}
    CDsPduPDDocument(unsigned char aAction, unsigned aHeaderWord, unsigned aDocumentID, unsigned aPageWord,
                     int aDocumentType, CRtString const& aName)
        : CDsPduDocumentBase(DS_PDU_TYPE_PD_DOCUMENT, aAction, aHeaderWord, aDocumentID, aPageWord,
                             aDocumentType, aName) {}

    bool SerializeToArchive(CEMArchive& aArchive) override;
    bool SerializeFromArchive(CEMArchive& aArchive) override;
};

// 40: a document action, with the page count and depends data.
class CDsPduPDDocumentV25 : public CDsPduDocumentBase {
public:
    // The header is read before the type is known: type 0 until then.
    CDsPduPDDocumentV25() : m_dwPageCount(0), m_dwReserved(0) {}
    CDsPduPDDocumentV25(unsigned char aAction, unsigned aHeaderWord, unsigned aDocumentID, unsigned aPageWord)
        : CDsPduPDDocumentV25(aAction, aHeaderWord, aDocumentID, aPageWord, 0, CRtString()) {}
    CDsPduPDDocumentV25(unsigned char aAction, unsigned aHeaderWord, unsigned aDocumentID, unsigned aPageWord,
                        int aDocumentType, CRtString const& aName)
        : CDsPduDocumentBase(DS_PDU_TYPE_PD_DOCUMENT_V25, aAction, aHeaderWord, aDocumentID, aPageWord,
                             aDocumentType, aName),
          m_dwPageCount(0),
          m_dwReserved(0) {}

    bool SerializeToArchive(CEMArchive& aArchive) override;
    bool SerializeFromArchive(CEMArchive& aArchive) override;
    // A copy owning its depends data; null when memory cannot be had. The caller deletes it.
    virtual CDsPduPDDocumentV25* Clone() const;

    unsigned GetPageCount() const { return m_dwPageCount; }
    void SetPageCount(unsigned aPageCount) { m_dwPageCount = aPageCount; }
    unsigned GetReserved() const { return m_dwReserved; }
    void SetDependsDataInfo(unsigned char* aData, unsigned aLength, int aOwned) {
        m_Depends.Set(aData, aLength, aOwned);
    }
    unsigned char* GetDependsData() const { return m_Depends.Get(); }
    unsigned GetDependsDataLength() const { return m_Depends.GetLength(); }

private:
    unsigned m_dwPageCount;
    unsigned m_dwReserved;
    CDsPduData m_Depends;
};

// The fields types 23 and 41 share.
class CDsPduPageBase : public CDsPduBase {
public:
    unsigned char GetAction() const { return m_byAction; }
    unsigned GetPageID() const { return m_dwPageID; }
    unsigned GetBlockID() const { return m_dwBlockID; }
    unsigned GetDocumentID() const { return m_dwDocumentID; }
    unsigned GetPageWidth() const { return m_dwPageWidth; }
    unsigned GetPageHeight() const { return m_dwPageHeight; }
    unsigned GetPageDataSize() const { return m_dwPageDataSize; }
    void SetPageDataSize(unsigned aSize) { m_dwPageDataSize = aSize; }
    unsigned GetSeventhWord() const { return m_dwSeventhWord; }
    unsigned char* GetDependsData() const { return m_Depends.Get(); }
    unsigned GetDependsDataLength() const { return m_Depends.GetLength(); }

protected:
    // Type 0 until the header is read.
    CDsPduPageBase() = default;
    CDsPduPageBase(unsigned short aType, unsigned char aAction, unsigned aPageID, unsigned aBlockID,
                   unsigned aDocumentID, unsigned aPageWidth, unsigned aPageHeight, unsigned aSeventhWord);

    // Action, page id, block id, document id, width, height, page data size.
    void WriteLeading(CEMArchive& aArchive) const;
    void ReadLeading(CEMArchive& aArchive);

    unsigned char m_byAction = 0;
    unsigned m_dwPageID = 0;
    unsigned m_dwBlockID = 0;
    unsigned m_dwDocumentID = 0;
    unsigned m_dwPageWidth = 0;
    unsigned m_dwPageHeight = 0;
    unsigned m_dwPageDataSize = 0;
    unsigned m_dwSeventhWord = 0;
    CDsPduData m_Depends;
};

// 23: a page.
class CDsPduPDPage : public CDsPduPageBase {
public:
    // The header is read before the type is known: type 0 until then.
    CDsPduPDPage() = default;
    CDsPduPDPage(unsigned char aAction, unsigned aPageID, unsigned aBlockID, unsigned aDocumentID,
                 unsigned aPageWidth, unsigned aPageHeight, unsigned aSeventhWord)
        : CDsPduPageBase(DS_PDU_TYPE_PD_PAGE, aAction, aPageID, aBlockID, aDocumentID, aPageWidth,
                         aPageHeight, aSeventhWord) {}

    bool SerializeToArchive(CEMArchive& aArchive) override;
    bool SerializeFromArchive(CEMArchive& aArchive) override;

    void SetDependsDataInfo(unsigned char* aData, unsigned aLength, int aOwned) {
        m_Depends.Set(aData, aLength, aOwned);
    }
};

// 41: a new page (with its 24-byte info record) or a page change (8 bytes or none).
class CDsPduPDPageV25 : public CDsPduPageBase {
public:
    CDsPduPDPageV25() : CDsPduPDPageV25(0, 0, 0, 0, 0, 0, 0) {}
    CDsPduPDPageV25(unsigned char aAction, unsigned aPageID, unsigned aBlockID, unsigned aDocumentID,
                    unsigned aPageWidth, unsigned aPageHeight, unsigned aSeventhWord)
        : CDsPduPageBase(DS_PDU_TYPE_PD_PAGE_V25, aAction, aPageID, aBlockID, aDocumentID, aPageWidth,
                         aPageHeight, aSeventhWord),
          m_dwPptBlockID(0),
          m_dwReserved(0) {}

    // An unexpected info length or a short blob is logged; the PDU goes out or is read all the same.
    bool SerializeToArchive(CEMArchive& aArchive) override;
    bool SerializeFromArchive(CEMArchive& aArchive) override;
    // A copy owning its depends data; null when memory cannot be had. The caller deletes it.
    virtual CDsPduPDPageV25* Clone() const;

    void SetDependsDataInfo(unsigned char* aData, unsigned aLength, int aOwned);
    unsigned GetPptBlockID() const { return m_dwPptBlockID; }
    void SetPptBlockID(unsigned aBlockID) { m_dwPptBlockID = aBlockID; }
    unsigned GetReserved() const { return m_dwReserved; }

private:
    unsigned m_dwPptBlockID;
    unsigned m_dwReserved;
};

// 43: view synchronisation: the page's rotation, zoom and position, and page-step depends data.
class CDsPduSyncV25 : public CDsPduBase {
public:
    CDsPduSyncV25() : CDsPduSyncV25(0, 0, 0, 0) {}
    // aSyncFlag: the word after y (2 to bring an audience in step, 1 when page 1 is shared).
    CDsPduSyncV25(unsigned char aAction, unsigned aDocumentID, unsigned aPageID, unsigned aSyncFlag)
        : CDsPduBase(DS_PDU_TYPE_SYNC_V25, DS_PDU_VERSION),
          m_byAction(aAction),
          m_dwDocumentID(aDocumentID),
          m_dwPageID(aPageID),
          m_nRotation(0),
          m_nZoom(0),
          m_dwX(0),
          m_dwY(0),
          m_dwSyncFlag(aSyncFlag),
          m_dwWord1(0),
          m_dwWord2(0),
          m_dwWord3(0) {}

    bool SerializeToArchive(CEMArchive& aArchive) override;
    bool SerializeFromArchive(CEMArchive& aArchive) override;

    unsigned char GetAction() const { return m_byAction; }
    unsigned GetDocumentID() const { return m_dwDocumentID; }
    unsigned GetPageID() const { return m_dwPageID; }
    int GetRotation() const { return m_nRotation; }
    void SetRotation(int aRotation) { m_nRotation = aRotation; }
    int GetZoom() const { return m_nZoom; }
    void SetZoom(int aZoom) { m_nZoom = aZoom; }
    unsigned GetX() const { return m_dwX; }
    unsigned GetY() const { return m_dwY; }
    void SetPosition(unsigned aX, unsigned aY) {
        m_dwX = aX;
        m_dwY = aY;
    }
    unsigned GetSyncFlag() const { return m_dwSyncFlag; }
    // The three words after the flag.
    unsigned GetWord1() const { return m_dwWord1; }
    unsigned GetWord2() const { return m_dwWord2; }
    unsigned GetWord3() const { return m_dwWord3; }
    void SetDependsDataInfo(unsigned char* aData, unsigned aLength, int aOwned) {
        m_Depends.Set(aData, aLength, aOwned);
    }
    unsigned char* GetDependsData() const { return m_Depends.Get(); }
    unsigned GetDependsDataLength() const { return m_Depends.GetLength(); }

private:
    unsigned char m_byAction;
    unsigned m_dwDocumentID;
    unsigned m_dwPageID;
    int m_nRotation;
    int m_nZoom;
    unsigned m_dwX;
    unsigned m_dwY;
    unsigned m_dwSyncFlag;
    unsigned m_dwWord1;
    unsigned m_dwWord2;
    unsigned m_dwWord3;
    CDsPduData m_Depends;
};
