// CDSUpHandler: a link of the upward chain of document sharing (page, document, document manager,
// component): every call goes to the next link, so any model object can send, use the share-data
// store or report a command; the component at the top answers.
#pragma once

#include "OrvoRosterInfo.h"
#include "OrvoSvrPduBase.h"
#include "RtString.h"

class CDSCmdBase;
class CDsPduBase;

class CDSUpHandler {
public:
    explicit CDSUpHandler(CDSUpHandler* aUpHandler = nullptr) : m_pUpHandler(aUpHandler) {}
    virtual ~CDSUpHandler() = default;

    void SetUpHandler(CDSUpHandler* aUpHandler) { m_pUpHandler = aUpHandler; }
    CDSUpHandler* GetUpHandler() const { return m_pUpHandler; }
    // The message written into a fresh archive and sent to every participant.
    int SendPdu(CDsPduBase& aPdu);
    // The identifier word of the own roster record; 0 without one.
    unsigned OwnNodeID();

    // Without a next link: none, and 10001 for the others.
    virtual COrvoRosterInfo* GetDsRosterInfo();
    // To every participant.
    virtual int SendData(unsigned aLength, unsigned char* aData);
    virtual int SendData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag, unsigned aLength,
                         unsigned char* aData);
    // Reports a command to the application, valid during the call only.
    virtual int OnCommand(CDSCmdBase* aCommand);
    virtual int GetOption(unsigned aType, void* aValue);
    virtual int EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength);
    virtual int DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength);
    virtual int SetFirstShareData(unsigned aFile, unsigned aBlock);
    virtual int AllocFileHandle(unsigned& aFile, CRtString const& aName, unsigned aBegBlock, unsigned aBlockNum);
    virtual int SendShareData(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData, int aForce);
    virtual int RetrieveShareData(unsigned aFile, unsigned aBlock, unsigned aCount, int aPriority, int aFlag);
    virtual int CancelAllShareData(unsigned aFile);
    virtual int CancelAllRetriveData(unsigned aFile, int aRemoveCache);

private:
    CDSUpHandler* m_pUpHandler;
};
