// NDF messages: the header CNDFPduBase and the message classes with which participants keep
// slide documents and their annotations in step.
#pragma once

#include <memory>

#include "NDFArchive.h"

enum {
    NDF_PDU_VERSION = 1,
    NDF_PDU_TYPE_NEW_DOC = 100,
    NDF_PDU_TYPE_NEW_PAGE = 101,
    NDF_PDU_TYPE_END_DOC = 102,
    NDF_PDU_TYPE_TYPE_DOCUMENT = 110,
    NDF_PDU_TYPE_CURRENT_DOC_VIEW_INFO = 112,
    NDF_PDU_TYPE_PAGE_CHANGE = 120,
    NDF_PDU_TYPE_GET_CURRENT_PAGE_INFO = 121,
    NDF_PDU_TYPE_CURRENT_PAGE_INFO = 122,
    NDF_PDU_TYPE_PAGE_REQUEST = 123,
    NDF_PDU_TYPE_SEND_PAGE_FIRST = 124,
    NDF_PDU_TYPE_ANNOTATION = 150,
    NDF_PDU_TYPE_PAGE_ANNOTATIONS = 151,
    NDF_PDU_TYPE_CMD = 180,
    NDF_PDU_TYPE_CMD_ANNOTATION_FLAG = 181
};

// Actions of CNDFPduAnnotation; a third action, 3, is read and handled as an add.
enum { NDF_PDU_ANNO_TYPE_ADD = 1, NDF_PDU_ANNO_TYPE_DELETE = 2, NDF_PDU_ANNO_TYPE_ADD_AGAIN = 3 };

// A data field: u32 length, then that many owned bytes. The length is set first, then the bytes.
class CNDFPduData {
public:
    CNDFPduData() : m_nLength(0) {}

    void SetLength(unsigned int aLength) { m_nLength = aLength; }
    unsigned int GetLength() const { return m_nLength; }
    // Replaces the bytes with a copy of length bytes; 0 when the length is 0 (the bytes are dropped),
    // when there is nothing to copy or memory cannot be had.
    int Set(unsigned char const* aBytes);
    unsigned char* Get() const { return m_pBytes.get(); }

    // Without bytes the field goes out as length 0, so that the length never promises what is not there.
    void Write(CNDFArchive& aArchive) const;
    // 0 for a cut field: a length beyond the remaining bytes, or no memory for it.
    int Read(CNDFArchive& aArchive);

private:
    std::unique_ptr<unsigned char[]> m_pBytes;
    unsigned int m_nLength;
};

class CNDFPduBase {
public:
    CNDFPduBase() : CNDFPduBase(0, NDF_PDU_VERSION) {}
    CNDFPduBase(short aType, char aVersion)
        : m_byVersion(static_cast<unsigned char>(aVersion)), m_wType(static_cast<unsigned short>(aType)) {}
    virtual ~CNDFPduBase() = default;
    CNDFPduBase(CNDFPduBase const&) = delete;
    CNDFPduBase& operator=(CNDFPduBase const&) = delete;

    // Writers return 1. Readers return 1, or 0 when the message is cut or cannot be held.
    virtual int SerializeToArchive(CNDFArchive& aArchive);
    // Any version is accepted.
    virtual int SerializeFromArchive(CNDFArchive& aArchive);

    unsigned char GetVersion() const { return m_byVersion; }
    unsigned short GetPduType() const { return m_wType; }

protected:
    static int ReadComplete(CNDFArchive& aArchive) { return aArchive.IsReadFailed() ? 0 : 1; }

private:
    unsigned char m_byVersion;
    unsigned short m_wType;
};

// Messages about one document.
class CNDFPduDocBase : public CNDFPduBase {
public:
    CNDFPduDocBase(short aType, unsigned int aDocumentID)
        : CNDFPduBase(aType, NDF_PDU_VERSION), m_dwDocID(aDocumentID) {}

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

    unsigned int GetDocumentID() const { return m_dwDocID; }
    void SetDocumentID(unsigned int aDocumentID) { m_dwDocID = aDocumentID; }

private:
    unsigned int m_dwDocID;
};

// Messages about one page of a document.
class CNDFPduPageBase : public CNDFPduDocBase {
public:
    CNDFPduPageBase(short aType, unsigned int aDocumentID, unsigned short aPageID)
        : CNDFPduDocBase(aType, aDocumentID), m_wPageID(aPageID) {}

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

    unsigned short GetPageID() const { return m_wPageID; }
    void SetPageID(unsigned short aPageID) { m_wPageID = aPageID; }

private:
    unsigned short m_wPageID;
};

// Messages about one page that end in a data field.
class CNDFPduPageDataBase : public CNDFPduPageBase {
public:
    CNDFPduPageDataBase(short aType, unsigned int aDocumentID, unsigned short aPageID)
        : CNDFPduPageBase(aType, aDocumentID, aPageID) {}

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

protected:
    CNDFPduData m_Data;
};

// Fields: document id; u16 (0); u32 name length; the name bytes.
class CNDFPduNewDoc : public CNDFPduDocBase {
public:
    CNDFPduNewDoc() : CNDFPduDocBase(NDF_PDU_TYPE_NEW_DOC, 0) {}
    CNDFPduNewDoc(unsigned int aDocumentID, char const* aName, unsigned int aLength);

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

    void SetFileNameLength(unsigned int aLength) { m_Name.SetLength(aLength); }
    int SetFileName(char const* aName) { return m_Name.Set(reinterpret_cast<unsigned char const*>(aName)); }
    unsigned int GetFileNameLength() const { return m_Name.GetLength(); }
    char const* GetFileName() const { return reinterpret_cast<char const*>(m_Name.Get()); }

private:
    CNDFPduData m_Name;
};

// Fields: document id; page id; page data.
class CNDFPduNewPage : public CNDFPduPageDataBase {
public:
    CNDFPduNewPage(unsigned int aDocumentID = 0, unsigned short aPageID = 0)
        : CNDFPduPageDataBase(NDF_PDU_TYPE_NEW_PAGE, aDocumentID, aPageID) {}

    void SetPageDataLength(unsigned int aLength) { m_Data.SetLength(aLength); }
    int SetPageData(unsigned char const* aBytes) { return m_Data.Set(aBytes); }
    unsigned int GetPageDataLength() const { return m_Data.GetLength(); }
    unsigned char* GetPageData() const { return m_Data.Get(); }
};

// Fields: document id.
class CNDFPduEndDoc : public CNDFPduDocBase {
public:
    explicit CNDFPduEndDoc(unsigned int aDocumentID = 0)
        : CNDFPduDocBase(NDF_PDU_TYPE_END_DOC, aDocumentID) {}
};

// Fields: document id; u8 document type.
class CNDFPduTypeDocument : public CNDFPduDocBase {
public:
    CNDFPduTypeDocument(unsigned int aDocumentID = 0, unsigned char aDocType = 0)
        : CNDFPduDocBase(NDF_PDU_TYPE_TYPE_DOCUMENT, aDocumentID), m_byDocType(aDocType) {}

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

    unsigned char GetDocType() const { return m_byDocType; }

private:
    unsigned char m_byDocType;
};

// Fields: document id; i32 zoom; i32 x; i32 y; u32 value.
class CNDFPduCurrentDocViewInfo : public CNDFPduDocBase {
public:
    CNDFPduCurrentDocViewInfo(unsigned int aDocumentID = 0, int aZoom = 0, int aX = 0, int aY = 0,
                              unsigned int aValue = 0)
        : CNDFPduDocBase(NDF_PDU_TYPE_CURRENT_DOC_VIEW_INFO, aDocumentID),
          m_nZoom(aZoom),
          m_nX(aX),
          m_nY(aY),
          m_dwValue(aValue) {}

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

    int GetZoom() const { return m_nZoom; }
    int GetX() const { return m_nX; }
    int GetY() const { return m_nY; }
    unsigned int GetValue() const { return m_dwValue; }

private:
    int m_nZoom;
    int m_nX;
    int m_nY;
    unsigned int m_dwValue;
};

// Fields: document id; page id; command data.
class CNDFPduPageChange : public CNDFPduPageDataBase {
public:
    CNDFPduPageChange(unsigned int aDocumentID = 0, unsigned short aPageID = 0)
        : CNDFPduPageDataBase(NDF_PDU_TYPE_PAGE_CHANGE, aDocumentID, aPageID) {}

    void SetCmdDataLength(unsigned int aLength) { m_Data.SetLength(aLength); }
    int SetCmdData(unsigned char const* aBytes) { return m_Data.Set(aBytes); }
    unsigned int GetCmdDataLength() const { return m_Data.GetLength(); }
    unsigned char* GetCmdData() const { return m_Data.Get(); }
};

// Fields: document id.
class CNDFPduGetCurrentPageInfo : public CNDFPduDocBase {
public:
    explicit CNDFPduGetCurrentPageInfo(unsigned int aDocumentID = 0)
        : CNDFPduDocBase(NDF_PDU_TYPE_GET_CURRENT_PAGE_INFO, aDocumentID) {}
};

// Fields: document id; page id; u32 value; command data.
class CNDFPduCurrentPageInfo : public CNDFPduPageBase {
public:
    CNDFPduCurrentPageInfo(unsigned int aDocumentID = 0, unsigned short aPageID = 0, unsigned int aValue = 0)
        : CNDFPduPageBase(NDF_PDU_TYPE_CURRENT_PAGE_INFO, aDocumentID, aPageID), m_dwValue(aValue) {}

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

    unsigned int GetValue() const { return m_dwValue; }
    void SetCmdDataLength(unsigned int aLength) { m_Data.SetLength(aLength); }
    int SetCmdData(unsigned char const* aBytes) { return m_Data.Set(aBytes); }
    unsigned int GetCmdDataLength() const { return m_Data.GetLength(); }
    unsigned char* GetCmdData() const { return m_Data.Get(); }

private:
    unsigned int m_dwValue;
    CNDFPduData m_Data;
};

// Fields: document id; page id.
class CNDFPduPageRequest : public CNDFPduPageBase {
public:
    CNDFPduPageRequest(unsigned int aDocumentID = 0, unsigned short aPageID = 0)
        : CNDFPduPageBase(NDF_PDU_TYPE_PAGE_REQUEST, aDocumentID, aPageID) {}
};

// Fields: document id; page id.
class CNDFPduSendPageFirst : public CNDFPduPageBase {
public:
    CNDFPduSendPageFirst(unsigned int aDocumentID = 0, unsigned short aPageID = 0)
        : CNDFPduPageBase(NDF_PDU_TYPE_SEND_PAGE_FIRST, aDocumentID, aPageID) {}
};

// Fields: document id; page id; u8 action; then for an add (1 or 3) the data, one serialised
// CNDFAnnotEmbed; for a delete (2) u32 user id, u32 object id, u8 pointer flag; else nothing.
class CNDFPduAnnotation : public CNDFPduPageBase {
public:
    CNDFPduAnnotation(unsigned int aDocumentID = 0, unsigned short aPageID = 0)
        : CNDFPduPageBase(NDF_PDU_TYPE_ANNOTATION, aDocumentID, aPageID),
          m_byAction(0),
          m_dwUserID(0),
          m_byPointerFlag(0),
          m_dwObjectID(0) {}

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

    unsigned char GetAction() const { return m_byAction; }
    void SetAction(unsigned char aAction) { m_byAction = aAction; }
    unsigned int GetUserID() const { return m_dwUserID; }
    void SetUserID(unsigned int aUserID) { m_dwUserID = aUserID; }
    // 1 when the deleted annotation is a pointer.
    unsigned char GetPointerFlag() const { return m_byPointerFlag; }
    void SetPointerFlag(unsigned char aFlag) { m_byPointerFlag = aFlag; }
    unsigned int GetObjectID() const { return m_dwObjectID; }
    void SetObjectID(unsigned int aObjectID) { m_dwObjectID = aObjectID; }
    void SetAnnoDataLength(unsigned int aLength) { m_Data.SetLength(aLength); }
    int SetAnnoData(unsigned char const* aBytes) { return m_Data.Set(aBytes); }
    unsigned int GetAnnoDataLength() const { return m_Data.GetLength(); }
    unsigned char* GetAnnoData() const { return m_Data.Get(); }

private:
    bool IsAdd() const {
        return m_byAction == NDF_PDU_ANNO_TYPE_ADD || m_byAction == NDF_PDU_ANNO_TYPE_ADD_AGAIN;
    }

    unsigned char m_byAction;
    unsigned int m_dwUserID;
    unsigned char m_byPointerFlag;
    unsigned int m_dwObjectID;
    CNDFPduData m_Data;
};

// Fields: document id; page id; data: i32 object count, then that many serialised NDF objects.
class CNDFPduPageAnnotations : public CNDFPduPageDataBase {
public:
    CNDFPduPageAnnotations(unsigned int aDocumentID = 0, unsigned short aPageID = 0)
        : CNDFPduPageDataBase(NDF_PDU_TYPE_PAGE_ANNOTATIONS, aDocumentID, aPageID) {}

    void SetPageAnnotationsDataLength(unsigned int aLength) { m_Data.SetLength(aLength); }
    int SetPageAnnotationsData(unsigned char const* aBytes) { return m_Data.Set(aBytes); }
    unsigned int GetPageAnnotationsDataLength() const { return m_Data.GetLength(); }
    unsigned char* GetPageAnnotationsData() const { return m_Data.Get(); }
};

// Messages of a single u32 word.
class CNDFPduWordBase : public CNDFPduBase {
public:
    CNDFPduWordBase(short aType, unsigned int aWord) : CNDFPduBase(aType, NDF_PDU_VERSION), m_dwWord(aWord) {}

    int SerializeToArchive(CNDFArchive& aArchive) override;
    int SerializeFromArchive(CNDFArchive& aArchive) override;

protected:
    unsigned int m_dwWord;
};

// Fields: u32 command.
class CNDFPduCmd : public CNDFPduWordBase {
public:
    explicit CNDFPduCmd(unsigned int aCommand = 0) : CNDFPduWordBase(NDF_PDU_TYPE_CMD, aCommand) {}

    unsigned int GetCmd() const { return m_dwWord; }
};

// Fields: u32 flag.
class CNDFPduCmdAnnotationFlag : public CNDFPduWordBase {
public:
    explicit CNDFPduCmdAnnotationFlag(unsigned int aFlag = 0)
        : CNDFPduWordBase(NDF_PDU_TYPE_CMD_ANNOTATION_FLAG, aFlag) {}

    unsigned int GetFlag() const { return m_dwWord; }
};
