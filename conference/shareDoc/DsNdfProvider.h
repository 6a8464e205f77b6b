// CDsNdfProvider: turns the NDF messages that arrive inside document-sharing messages into changes
// of the document model and commands for the application.
#pragma once

class CDs;
class CEMMemArchive;

class CDsNdfProvider {
public:
    explicit CDsNdfProvider(CDs& aDs) : m_Ds(aDs) {}
    virtual ~CDsNdfProvider() = default;

    // aArchive stands at the start of the document-sharing message.
    int Handle_NDF_Pdu(CEMMemArchive& aArchive);

private:
    CDs& m_Ds;
};
