// The document-sharing PDUs written into a document archive: the common header CDsPduBase, the
// depends-data blob, the enrolment data, annotation actions and the small control messages.
#pragma once

#include <vector>

#include "EMArchive.h"
#include "RtString.h"

enum {
    DS_PDU_VERSION = 2,
    DS_PDU_TYPE_ENROLL_SERVER_INFO = 21,
    DS_PDU_TYPE_PD_DOCUMENT = 22,
    DS_PDU_TYPE_PD_PAGE = 23,
    DS_PDU_TYPE_ANNOTATION = 24,
    DS_PDU_TYPE_PD_VIEWING = 25,
    DS_PDU_TYPE_SYNC = 26,
    DS_PDU_TYPE_PRIVILEGE = 27,
    DS_PDU_TYPE_SYNC_EX = 39,
    DS_PDU_TYPE_PD_DOCUMENT_V25 = 40,
    DS_PDU_TYPE_PD_PAGE_V25 = 41,
    DS_PDU_TYPE_SUBCONF_TRANSFER_V25 = 42,
    DS_PDU_TYPE_SYNC_V25 = 43,
    // Carriers of NDF messages.
    DS_PDU_TYPE_NDF_ANNOTATION = 44,
    DS_PDU_TYPE_NDF_ANNOTATION_EX = 45,
    DS_PDU_TYPE_NDF_DATA = 47
};

// Document actions (types 22 and 40); 1 and 2 carry the document type and name.
enum { DocM_New = 1, DocM_Update = 2, DocM_Close = 3, DocM_SwitchTo = 4, DocM_CloseAnswer = 5 };
// Page actions (type 41): a new page carries its info record, a change 8 bytes or none.
enum { PageM_New = 1, PageM_Change = 4 };
// Other builds send a 24-byte info record, without the slide block id.
enum { DS_PAGE_INFO_LENGTH = 28, DS_PAGE_STEP_LENGTH = 8 };
// Annotation actions (type 24); 8 announces an animation step of a page (its id and block).
enum { ANTN_ACT_NEW = 1, ANTN_ACT_DELETE = 2, ANTN_ACT_DELETEMYALL = 3, ANTN_ACT_DELETEALL = 7, ANTN_ACT_NEWSTEP = 8 };
// View synchronisation actions (type 43); 2 goes out when page 1 of a document is shared.
enum { SYNC_Set = 1, SYNC_FirstPage = 2, SYNC_Request = 3, SYNC_Update = 4, SYNC_Respond = 5 };
// The document type of a whiteboard.
enum { DS_DOCUMENT_TYPE_VIRTUAL = 10 };

// A byte blob after its u32 length, borrowed from the sender or owned. A copy always owns its bytes.
class CDsPduData {
public:
    CDsPduData() = default;
    // Empty when memory cannot be had.
    CDsPduData(CDsPduData const& aOther);
    CDsPduData& operator=(CDsPduData const&) = delete;
    ~CDsPduData() { Clear(); }

    // Without data or with length 0 the blob is empty; otherwise it copies (aOwned non-zero) or
    // borrows the bytes. An earlier owned blob is freed.
    void Set(unsigned char* aData, unsigned aLength, int aOwned);
    unsigned char* Get() const { return m_pData; }
    unsigned GetLength() const { return m_nLength; }

    // The length, then the bytes; returns the blob bytes the archive took.
    unsigned Write(CEMArchive& aArchive) const;
    // The length and at most the bytes that remain, into an owned blob of the length actually read.
    // Returns the length as announced.
    unsigned Read(CEMArchive& aArchive);

private:
    void Clear();

    unsigned char* m_pData = nullptr;
    unsigned m_nLength = 0;
    bool m_bOwned = false;
};

// The 7-byte header: version, type and a word, which types 22 and 40 fill with the node word of
// the document's owner.
class CDsPduBase {
public:
    // For reading the header of a message of unknown type: type 0, word 0.
    CDsPduBase() : CDsPduBase(0, 0) {}
    CDsPduBase(unsigned short aType, unsigned char aVersion)
        : m_byVersion(aVersion), m_wType(aType), m_dwHeaderWord(0) {}
    virtual ~CDsPduBase() = default;

    // Both directions always answer true; a cut message leaves the missing fields as they were.
    virtual bool SerializeToArchive(CEMArchive& aArchive);
    virtual bool SerializeFromArchive(CEMArchive& aArchive);

    // Any version is read alike.
    unsigned char GetVersion() const { return m_byVersion; }
    unsigned short GetPduType() const { return m_wType; }
    unsigned GetHeaderWord() const { return m_dwHeaderWord; }
    void SetHeaderWord(unsigned aWord) { m_dwHeaderWord = aWord; }

private:
    unsigned char m_byVersion;
    unsigned short m_wType;
    unsigned m_dwHeaderWord;
};

// 21: the document-sharing server's enrolment data, itself a run of PDUs 40 and 41 or of
// annotation PDUs.
class CDsPduEnrollServerInfo : public CDsPduBase {
public:
    enum { DATA_KIND_DOCUMENTS = 1, DATA_KIND_ANNOTATIONS = 2 };
    // The receiver ignores a message with this flag.
    enum { FLAG_IGNORE = 1 };

    CDsPduEnrollServerInfo() : CDsPduEnrollServerInfo(0, 0, 0, 0) {}
    CDsPduEnrollServerInfo(unsigned char aFlag, unsigned char aDataKind, unsigned aWord1, unsigned aWord2)
        : CDsPduBase(DS_PDU_TYPE_ENROLL_SERVER_INFO, DS_PDU_VERSION),
          m_byDataKind(aDataKind),
          m_byFlag(aFlag),
          m_dwWord1(aWord1),
          m_dwWord2(aWord2) {}

    bool SerializeToArchive(CEMArchive& aArchive) override;
    bool SerializeFromArchive(CEMArchive& aArchive) override;

    void SetInfoData(unsigned char* aData, unsigned aLength, int aOwned) {
        m_Data.Set(aData, aLength, aOwned);
    }
    unsigned char* GetInfoData() const { return m_Data.Get(); }
    unsigned GetDataLength() const { return m_Data.GetLength(); }
    unsigned char GetDataKind() const { return m_byDataKind; }
    unsigned char GetFlag() const { return m_byFlag; }
    unsigned GetWord1() const { return m_dwWord1; }
    unsigned GetWord2() const { return m_dwWord2; }

private:
    unsigned char m_byDataKind;
    unsigned char m_byFlag;
    unsigned m_dwWord1;
    unsigned m_dwWord2;
    CDsPduData m_Data;
};

// 24: an annotation action; a new annotation's own bytes follow the PDU in the same archive.
class CDsPduAnnotation : public CDsPduBase {
public:
    CDsPduAnnotation() : CDsPduAnnotation(0, 0, 0, 0, 0, 0, 0) {}
    CDsPduAnnotation(unsigned aAnnotationType, unsigned char aAction, unsigned aPageID, unsigned aDocumentID,
                     unsigned aAnnotationID, unsigned aUserID, unsigned aFlag)
        : CDsPduBase(DS_PDU_TYPE_ANNOTATION, DS_PDU_VERSION),
          m_byAction(aAction),
          m_dwPageID(aPageID),
          m_dwDocumentID(aDocumentID),
          m_dwAnnotationID(aAnnotationID),
          m_dwUserID(aUserID),
          m_dwAnnotationType(aAnnotationType),
          m_dwFlag(aFlag) {}

    bool SerializeToArchive(CEMArchive& aArchive) override;
    bool SerializeFromArchive(CEMArchive& aArchive) override;

    unsigned char GetAction() const { return m_byAction; }
    unsigned GetPageID() const { return m_dwPageID; }
    unsigned GetDocumentID() const { return m_dwDocumentID; }
    unsigned GetAnnotationID() const { return m_dwAnnotationID; }
    unsigned GetUserID() const { return m_dwUserID; }
    unsigned GetAnnotationType() const { return m_dwAnnotationType; }
    // 1 for the two remove-all actions, else 0.
    unsigned GetFlag() const { return m_dwFlag; }

private:
    unsigned char m_byAction;
    unsigned m_dwPageID;
    unsigned m_dwDocumentID;
    unsigned m_dwAnnotationID;
    unsigned m_dwUserID;
    unsigned m_dwAnnotationType;
    unsigned m_dwFlag;
};

// An action and three words: types 25 and 27.
class CDsPduActionWords : public CDsPduBase {
public:
    bool SerializeToArchive(CEMArchive& aArchive) override;
    bool SerializeFromArchive(CEMArchive& aArchive) override;

    unsigned char GetAction() const { return m_byAction; }
    unsigned GetWord1() const { return m_dwWord1; }
    unsigned GetWord2() const { return m_dwWord2; }
    unsigned GetWord3() const { return m_dwWord3; }

protected:
    // Type 0 until the header is read.
    CDsPduActionWords() : m_byAction(0), m_dwWord1(0), m_dwWord2(0), m_dwWord3(0) {}
    CDsPduActionWords(unsigned short aType, unsigned char aAction, unsigned aWord1, unsigned aWord2,
                      unsigned aWord3)
        : CDsPduBase(aType, DS_PDU_VERSION),
          m_byAction(aAction),
          m_dwWord1(aWord1),
          m_dwWord2(aWord2),
          m_dwWord3(aWord3) {}

private:
    unsigned char m_byAction;
    unsigned m_dwWord1;
    unsigned m_dwWord2;
    unsigned m_dwWord3;
};

// 25: viewing.
class CDsPduPDViewing : public CDsPduActionWords {
public:
    CDsPduPDViewing() = default;
    CDsPduPDViewing(unsigned char aAction, unsigned aWord1, unsigned aWord2, unsigned aWord3)
        : CDsPduActionWords(DS_PDU_TYPE_PD_VIEWING, aAction, aWord1, aWord2, aWord3) {}
};

// 27: privilege; read and ignored.
class CDsPduPrivilege : public CDsPduActionWords {
public:
    CDsPduPrivilege() = default;
    CDsPduPrivilege(unsigned char aAction, unsigned aWord1, unsigned aWord2, unsigned aWord3)
        : CDsPduActionWords(DS_PDU_TYPE_PRIVILEGE, aAction, aWord1, aWord2, aWord3) {}
};

// An action, two words, a signed word and three words: types 26 and 39.
class CDsPduSyncWords : public CDsPduBase {
public:
    bool SerializeToArchive(CEMArchive& aArchive) override;
    bool SerializeFromArchive(CEMArchive& aArchive) override;

    unsigned char GetAction() const { return m_byAction; }
    unsigned GetWord1() const { return m_dwWord1; }
    unsigned GetWord2() const { return m_dwWord2; }
    int GetWord3() const { return m_nWord3; }
    unsigned GetWord4() const { return m_dwWord4; }
    unsigned GetWord5() const { return m_dwWord5; }
    unsigned GetWord6() const { return m_dwWord6; }

protected:
    CDsPduSyncWords(unsigned short aType, unsigned char aAction, unsigned aWord1, unsigned aWord2)
        : CDsPduBase(aType, DS_PDU_VERSION),
          m_byAction(aAction),
          m_dwWord1(aWord1),
          m_dwWord2(aWord2),
          m_nWord3(0),
          m_dwWord4(0),
          m_dwWord5(0),
          m_dwWord6(0) {}

    unsigned char m_byAction;
    unsigned m_dwWord1;
    unsigned m_dwWord2;
    int m_nWord3;
    unsigned m_dwWord4;
    unsigned m_dwWord5;
    unsigned m_dwWord6;
};

// 26: synchronisation; the constructor sets the last word.
class CDsPduSync : public CDsPduSyncWords {
public:
    CDsPduSync() : CDsPduSync(0, 0, 0, 0) {}
    CDsPduSync(unsigned char aAction, unsigned aWord1, unsigned aWord2, unsigned aWord6)
        : CDsPduSyncWords(DS_PDU_TYPE_SYNC, aAction, aWord1, aWord2) {
        m_dwWord6 = aWord6;
    }
};

// 39: synchronisation; the constructor sets the fourth word (the one after the signed word).
class CDsPduSyncEx : public CDsPduSyncWords {
public:
    CDsPduSyncEx() : CDsPduSyncEx(0, 0, 0, 0) {}
    CDsPduSyncEx(unsigned char aAction, unsigned aWord1, unsigned aWord2, unsigned aWord4)
        : CDsPduSyncWords(DS_PDU_TYPE_SYNC_EX, aAction, aWord1, aWord2) {
        m_dwWord4 = aWord4;
    }
};

// 42: a sub-conference transfer.
class CDsPduSubConfTransferV25 : public CDsPduBase {
public:
    CDsPduSubConfTransferV25()
        : CDsPduBase(DS_PDU_TYPE_SUBCONF_TRANSFER_V25, DS_PDU_VERSION),
          m_byFlag(1),
          m_dwWord1(0),
          m_dwWord2(0),
          m_wValue1(0),
          m_wValue2(0),
          m_wValue3(0),
          m_wValue4(0) {}

    bool SerializeToArchive(CEMArchive& aArchive) override;
    // A count beyond the remaining bytes (4 per entry) is cut to them.
    bool SerializeFromArchive(CEMArchive& aArchive) override;

    unsigned char GetFlag() const { return m_byFlag; }
    unsigned GetWord1() const { return m_dwWord1; }
    unsigned GetWord2() const { return m_dwWord2; }
    std::vector<unsigned> const& GetList() const { return m_List; }
    CRtString const& GetText1() const { return m_strText1; }
    unsigned short GetValue1() const { return m_wValue1; }
    unsigned short GetValue2() const { return m_wValue2; }
    CRtString const& GetText2() const { return m_strText2; }
    unsigned short GetValue3() const { return m_wValue3; }
    unsigned short GetValue4() const { return m_wValue4; }

private:
    unsigned char m_byFlag;
    unsigned m_dwWord1;
    unsigned m_dwWord2;
    std::vector<unsigned> m_List;
    CRtString m_strText1;
    unsigned short m_wValue1;
    unsigned short m_wValue2;
    CRtString m_strText2;
    unsigned short m_wValue3;
    unsigned short m_wValue4;
};

// 44, 45 and 47: the carrier of an NDF message, whose bytes (the NDF length of them) follow it.
class CDsNdfPduAnnotation : public CDsPduBase {
public:
    CDsNdfPduAnnotation() : CDsNdfPduAnnotation(DS_PDU_TYPE_NDF_ANNOTATION, 0) {}
    CDsNdfPduAnnotation(unsigned short aType, unsigned aNdfLength)
        : CDsPduBase(aType, DS_PDU_VERSION), m_dwNdfLength(aNdfLength) {}

    bool SerializeToArchive(CEMArchive& aArchive) override;
    // False when the message ends before the NDF length.
    bool SerializeFromArchive(CEMArchive& aArchive) override;

    unsigned GetNdfLength() const { return m_dwNdfLength; }

private:
    unsigned m_dwNdfLength;
};
