// CDSDocManager: the document model of a meeting: the documents (its children), the current one,
// the virtual document of annotations drawn while none is shown, and the own identity and roster
// access that the command and message handling use.
#pragma once

#include <memory>
#include <vector>

#include "DSCompostion.h"
#include "DSPage.h"
#include "DSUpHandler.h"
#include "OrvoRosterInfo.h"

class CDSCmdBase;
class CDSCmdCloseDoc;
class CDSCmdNewAnt;
class CDSCmdNewDoc;
class CDSCmdNewPage;
class CDSCmdPageData;
class CDSCmdRemoveAllAnt;
class CDSCmdRemoveAnt;
class CDSCmdRemoveMyAnt;
class CDSCmdSwitchDoc;
class CDSCmdSwitchPage;
class CDSCmdSwitchPageStep;
class CDSCmdSync;
class CDsPduAnnotation;
class CDsPduPDDocumentV25;
class CDsPduPDPageV25;
class CDsPduPDPage;
class CDsPduSyncV25;
class CDsPduEnrollServerInfo;
class CNDFPduAnnotation;
class CEMArchive;
namespace qxnconf {
class CQXAntBase;
}
class CDSDocment;
class CDSPage;
class CEMMemArchive;
class IConfData;

class CDSDocManager : public CDSUpHandler, public CDSCompostion {
public:
    // Output of annotation encryption and decryption, held so that neither allocates.
    enum { SCRATCH_SIZE = 0x200000 };

    // aUpHandler is the component.
    explicit CDSDocManager(CDSUpHandler* aUpHandler = nullptr);
    ~CDSDocManager() override;

    // The application's commands and the participants' messages.
    int SendCommand(CDSCmdBase* aCommand);
    void OnReceiveData(unsigned short aType, COrvoSID const& aSource, unsigned aLength, unsigned char* aData);
    void OnRetrieveShareDataConfirm(unsigned aFile, unsigned aBlock, unsigned char* aData, unsigned aLength);

    // The own roster record: the model's pages and documents find it here.
    COrvoRosterInfo* GetDsRosterInfo() override { return &m_ownRoster; }
    void SetRosterInfo(COrvoRosterInfo const& aRecord) { m_ownRoster = aRecord; }
    void SetConfData(IConfData* aConfData) { m_pConfData = aConfData; }
    // By node; -1 without roster data.
    int GetRosterInfo(unsigned long aID, COrvoRosterInfo& aRecord);
    // The own user id is the own node id: the annotations made here carry it.
    void SetUserID(unsigned aUserID) { m_dwUserID = aUserID; }
    unsigned GetUserID() const { return m_dwUserID; }
    void SetNodeID(unsigned aNodeID) { m_dwNodeID = aNodeID; }
    unsigned GetNodeID() const { return m_dwNodeID; }
    COrvoSID const& GetReocrdUserNodeID() const { return m_recordNode; }
    void SetReocrdUserNodeID(COrvoSID const& aNode) { m_recordNode = aNode; }
    bool GetShareSync() const { return m_bShareSync; }
    void SetShareSync(CDSCmdSync* aCommand);

    CDSDocment* GetCurrentDoc() const { return m_pCurrentDoc; }
    void SetCurrentDoc(CDSDocment* aDoc) { m_pCurrentDoc = aDoc; }
    CDSDocment* GetVirtualDoc() const { return m_pVirtualDoc.get(); }
    // A document of the list (never the virtual one).
    CDSDocment* GetDocument(unsigned aDocID) const;
    // Every document, page and annotation goes; the virtual document stays.
    void DeleteAllDocuments();

    // A new empty document appended to the list.
    CDSDocment* GetNewDoc();
    // A share-data file handle for a new document; 0 when none can be had.
    unsigned ObtainNewDocID();
    // The number of the next whiteboard.
    unsigned GetWBNameIndex() const;
    void ClearAllDocsInServerStatus();
    // Made here: announced to every participant. None when no id can be had.
    CDSDocment* CreateVirtualDoc();
    // Announced by another participant; ignored while one with another id exists.
    CDSDocment* OnCreateVirtualDoc(int aDocID);
    void UploadMyDataToServer() {}
    void SendSecondPageData(CDSDocment*, CDSPage*, CEMMemArchive&) {}

    unsigned char* GetScratch() { return m_scratch.data(); }

    // The block a page shows: that of its current step when it has a step record, else its image.
    static unsigned ShownBlock(CDSPage const& aPage);

private:
    // Title, type, fit mode, creator and page 1 of the virtual document.
    void SetUpVirtualDoc(CDSDocment& aDoc);
    bool OwnRoleHas(unsigned aBits);
    // The document and its page named by a command; logs the one missing.
    bool FindDocPage(unsigned aDocID, unsigned aPageID, char const* aWhere, CDSDocment*& aDoc, CDSPage*& aPage);
    CDSDocment* FindDoc(unsigned aDocID, char const* aWhere);

    // The application's commands.
    int NewDoc(CDSCmdNewDoc& aCommand);
    int NewPage(CDSCmdNewPage& aCommand);
    int PageData(CDSCmdPageData& aCommand);
    int SwitchDoc(CDSCmdSwitchDoc& aCommand);
    void SwitchDocument(CDSDocment& aDoc);
    void HandleRequstBlockData(CDSPage* aPage);
    int SwitchPage(CDSCmdSwitchPage& aCommand, bool aStep);
    void HandleDocPageChange(CDSPage& aPage);
    int CloseDoc(CDSCmdCloseDoc& aCommand);
    int NewAnnotation(CDSCmdNewAnt& aCommand);
    int SendAnnotation(CDSDocment& aDoc, CDSPage& aPage, qxnconf::CQXAntBase& aAnnotation);
    int SendNDFAnnotation(CDsPduAnnotation const& aMessage);
    int SendNdf(CNDFPduAnnotation& aMessage);
    int RemoveAnt(CDSCmdRemoveAnt& aCommand);
    int RemoveMyAnt(CDSCmdRemoveMyAnt& aCommand);
    int RemoveAllAnt(CDSCmdRemoveAllAnt& aCommand);
    int ChangeView(CDSCmdBase& aCommand);
    void HandleSyncAudience(unsigned aDocID, unsigned aPageID);
    // A page message with the page's information record.
    int SendPageInfo(unsigned char aAction, CDSPage& aPage, unsigned aBlock, CDSDocment& aDoc);

    // The participants' messages.
    int Handle_PDU_DocumentV25(CDsPduPDDocumentV25& aMessage, bool aFromHistory);
    CDSDocment* AddReceivedDoc(CDsPduPDDocumentV25& aMessage);
    int CloseReceivedDoc(CDsPduPDDocumentV25& aMessage, bool aFromHistory);
    int Handle_PDU_PageV25(CDsPduPDPageV25& aMessage, bool aFromHistory);
    CDSPage* AddReceivedPage(CDSDocment& aDoc, unsigned char* aInfo, unsigned aInfoLength, unsigned aWidth,
                             unsigned aHeight, bool aCheckDevice);
    int Handle_PDU_Page(CDsPduPDPage& aMessage);
    int Handle_PDU_SyncV25(CDsPduSyncV25& aMessage);
    void CompareView(CDsPduSyncV25& aMessage, CDSPage& aPage);
    int Handle_Pdu_Annotation(CDsPduAnnotation& aMessage, CEMMemArchive& aArchive, bool aFromHistory);
    void Handle_Pdu_EnrollServerInfo(CDsPduEnrollServerInfo& aMessage);
    void ReplayDocuments(CEMMemArchive& aArchive);
    void ReplayAnnotations(CEMMemArchive& aArchive);
    // Reports a switch to the page, taking a step record that has a step; the block to fetch.
    unsigned ReportPageSwitch(CDSDocment& aDoc, CDSPage& aPage, tagCmdPageChange const* aStep);
    int Retrieve(CDSDocment& aDoc, unsigned aBlock, int aPriority, int aFlag);
    bool SecurityOn();

    CDSDocment* m_pCurrentDoc;
    std::unique_ptr<CDSDocment> m_pVirtualDoc;
    IConfData* m_pConfData;
    COrvoRosterInfo m_ownRoster;
    unsigned m_dwUserID;
    unsigned m_dwNodeID;
    COrvoSID m_recordNode;
    bool m_bShareSync;
    std::vector<unsigned char> m_scratch;
};
