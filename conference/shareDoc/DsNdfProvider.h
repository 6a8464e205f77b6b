// CDsNdfProvider: turns the NDF messages that arrive inside document-sharing messages into changes
// of the document model and commands for the application.
#pragma once

class CDs;
class CDSCmdBase;
class CDSPage;
class CEMMemArchive;
class CNDFAnnotEmbed;
class CNDFArchive;
class CNDFMemArchive;
class CNDFPduAnnotation;
class CNDFPduCurrentDocViewInfo;
class CNDFPduPageAnnotations;
struct tagNDFObjectHeader;

class CDsNdfProvider {
public:
    explicit CDsNdfProvider(CDs& aDs) : m_Ds(aDs) {}
    virtual ~CDsNdfProvider() = default;

    // aArchive stands at the start of the document-sharing message; a carrier whose NDF length
    // exceeds what follows it is dropped.
    int Handle_NDF_Pdu(CEMMemArchive& aArchive);
    int NDFPDUProcess(CNDFMemArchive& aArchive);
    void HandleAnnotationPdu(CNDFPduAnnotation& aPdu);
    void Handle_NDF_PAGE_PDU(CNDFPduPageAnnotations& aPdu);
    void HandleCurrentDocViewInfoPdu(CNDFPduCurrentDocViewInfo& aPdu);
    static int ReadObjectHeader(CNDFArchive* aArchive, tagNDFObjectHeader& aHeader);

private:
    CDSPage* FindPage(unsigned aDocID, unsigned aPageID) const;
    // The embed's annotation becomes the page's and is reported.
    bool PlaceAnnotation(CDSPage& aPage, CNDFAnnotEmbed& aEmbed);
    void Report(CDSCmdBase& aCommand);

    CDs& m_Ds;
};
