// CDs: the document-sharing component behind its facade: it owns the document model and the NDF
// provider, uses its session through the adapter, answers the model's upward chain and hands
// received messages to the model.
#pragma once

#include <memory>

#include "ComponentBase.h"
#include "DSUpHandler.h"
#include "DsSession.h"
#include "IDs.h"

// Both types are incomplete here, yet unique_ptr members below hold them, so the constructor and
// destructor have to be defined in a source that includes both full headers; an inline or
// defaulted body in this header would not compile.
class CDSDocManager;
class CDsNdfProvider;
class IConfData;

class CDs : public IDs, public IComponentBase, public CDSUpHandler, public IDSSessionSink {
public:
    // The default channels: type, and the action that announces one.
    enum { DEF_CHANNEL_TYPE = 30, DEF_CHANNEL_ACTION_ADD = 0 };

    CDs();
    CDs(CDs const&) = delete;
    CDs& operator=(CDs const&) = delete;

    int SendCommend(void* aCommand) override;
    ~CDs() override;
    virtual int SetSink(IDsSink* aSink);
    virtual int Attach(ISessionClient* aSession);
    virtual int Detach(int aReason);
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_DS; }
    virtual int SetUserInfo(COrvoRosterInfo const& aInfo);
    virtual int SetConfData(IConfData* aConfData);

    // Hands out the address of the member itself, as GetRosterInfo does: the result is not null,
    // shows later changes to the roster, and is valid only while this object lives.
    COrvoRosterInfo* GetDsRosterInfo() override { return &m_ownRoster; }
    int SendData(unsigned aLength, unsigned char* aData) override;
    int SendData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag, unsigned aLength,
                 unsigned char* aData) override;
    int OnCommand(CDSCmdBase* aCommand) override;
    int GetOption(unsigned aType, void* aValue) override;
    int EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) override;
    int DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) override;
    int SetFirstShareData(unsigned aFile, unsigned aBlock) override;
    int AllocFileHandle(unsigned& aFile, CRtString const& aName, unsigned aBegBlock, unsigned aBlockNum) override;
    int SendShareData(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData, int aForce) override;
    int RetrieveShareData(unsigned aFile, unsigned aBlock, unsigned aCount, int aPriority, int aFlag) override;
    int CancelAllShareData(unsigned aFile) override;
    int CancelAllRetriveData(unsigned aFile, int aRemoveCache) override;

    COrvoRosterInfo* GetRosterInfo() override { return &m_ownRoster; }
    void OnDetachNotify(int aReason) override;
    // The overload with a flag receives the enrolment news; the one without arguments reads the
    // stored m_bdsEnrolled.
    void DsEnrolled(int aFlag) override;
    int DsEnrolled() override { return m_bdsEnrolled; }
    // Just stores the channel: nothing is sent or announced from here, and GetDsChanTopServer
    // returns the new value at once.
    void SetDsChanTopServer(unsigned aChannel) override { m_dwChanTopServer = aChannel; }
    void OnEnrollConfirm(int) override {}
    void SetDefChannel(unsigned aCount, CUpdateChannel const* aUpdates) override;
    void OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aUpdates) override;
    void OnReceiveData(COrvoSID const& aSource, COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag,
                       unsigned aLength, unsigned char* aData, unsigned aLost) override;
    void OnRetrieveShareDataConfirm(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData) override;

    // A borrowed pointer that stays owned by m_pDocManager. It is null while no manager is held,
    // so callers test it first, as the NDF provider does before each use.
    CDSDocManager* GetDocManager() const { return m_pDocManager.get(); }
    unsigned GetDsChanAll() const { return m_dwChanAll; }
    unsigned GetDsChanUserTop() const { return m_dwChanUserTop; }
    unsigned GetDsChanUserOnly() const { return m_dwChanUserOnly; }
    unsigned GetDsChanTopServer() const { return m_dwChanTopServer; }

private:
    // A raw pointer, so unlike the two unique_ptr members below it is not released when this
    // object goes.
    IDsSink* m_pSink;
    COrvoRosterInfo m_ownRoster;
    // Declaration order matters here: members are destroyed in reverse, so the session goes first,
    // then the NDF provider, then the document manager. The provider reaches the manager through
    // GetDocManager, so moving it above this line would let the manager die first, unless the
    // destructor resets them itself.
    std::unique_ptr<CDSDocManager> m_pDocManager;
    std::unique_ptr<CDsNdfProvider> m_pNdfProvider;
    CDsSession m_session;
    // The four channel numbers are plain values with a getter each; the top-server one is also the
    // only one with an inline setter above.
    unsigned m_dwChanAll;
    unsigned m_dwChanUserTop;
    unsigned m_dwChanUserOnly;
    unsigned m_dwChanTopServer;
    int m_bdsEnrolled;
};
