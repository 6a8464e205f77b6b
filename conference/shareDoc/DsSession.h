// CDsSession: the adapter through which document sharing uses its session of the conference (a
// share-data session); IDSSessionSink: what the adapter reports to the component.
#pragma once

#include "ISessionClient.h"
#include "OrvoRosterInfo.h"

// Implemented by the component and handed over through CDsSession::OpenWith. The adapter does not
// own it, and calls it from within the session's callbacks and from Attach.
class IDSSessionSink {
public:
    // Asked for during Attach, which reads only the node identifier and does not free the record.
    // Null makes Attach answer -1.
    virtual COrvoRosterInfo* GetRosterInfo() = 0;
    // The session went away.
    virtual void OnDetachNotify(int aReason) = 0;
    // Receives 1 after a successful enrolment, before OnEnrollConfirm.
    virtual void DsEnrolled(int aFlag) = 0;
    // The reading counterpart of the setter above; CDsSession itself does not call it.
    virtual int DsEnrolled() = 0;
    // The first call after a successful enrolment; the value comes from the server identifier in
    // the confirmation.
    virtual void SetDsChanTopServer(unsigned aChannel) = 0;
    // CDsSession calls this with 0 only, since other results are filtered out before it.
    virtual void OnEnrollConfirm(int aResult) = 0;
    // Fed by the session's channel updates, with the count and array passed on unchanged.
    virtual void SetDefChannel(unsigned aCount, CUpdateChannel const* aUpdates) = 0;
    virtual void OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aUpdates) = 0;
    virtual void OnReceiveData(COrvoSID const& aSource, COrvoSID const& aDest, DATA_Priority aPriority,
                               unsigned aFlag, unsigned aLength, unsigned char* aData, unsigned aLost) = 0;
    virtual void OnRetrieveShareDataConfirm(unsigned aFile, unsigned aBlock, unsigned aLength,
                                            unsigned char* aData) = 0;
    virtual ~IDSSessionSink() = default;
};

// One object serves as both of the session's callback interfaces and as the way to make requests
// of it.
class CDsSession : public ISessionClientSink, public IShareDataSink {
public:
    // The session's enrol flag and the roster record's meaning for document sharing.
    enum { DS_ENROLL_FLAG = 17 };

    // Without a session or a sink the object is already usable: requests answer -1 and callbacks
    // do nothing.
    CDsSession() : m_pSession(nullptr), m_pSink(nullptr) {}
    // The session keeps this object's address for its callbacks; a copy would hold the same
    // session without being registered there.
    CDsSession(CDsSession const&) = delete;
    CDsSession& operator=(CDsSession const&) = delete;

    void OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID,
                         COrvoSID const& aTopID) override;
    void OnDetach(int aReason) override;
    void OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) override;
    void OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) override;
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) override;
    void OnUserStatus(COrvoSID const& aSrcID, COrvoSID const& aUpdatedID, unsigned aOldStatus,
                      unsigned aNewStatus) override;
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority, unsigned aDataFlag,
                       unsigned aLength, unsigned char* aData, unsigned aLost) override;
    // This and the video update are ignored; the sink is not told of them.
    void OnQueryUserID(COrvoSID const&, COrvoSID const&) override {}
    void OnUpdateVideo(unsigned) override {}
    // Neither detaches nor deletes, as both pointers are borrowed.
    ~CDsSession() override = default;

    // Pass-throughs to the session: its result, or -1 while none is attached.
    virtual int RetrieveShareData(unsigned aFile, unsigned aBlock, unsigned aCount, int aPriority, int aFlag);
    virtual int AllocFileHandle(unsigned& aFile, CRtString const& aName, unsigned aBegBlock, unsigned aBlockNum);
    virtual int SetOption(unsigned aType, void* aValue);
    virtual int GetOption(unsigned aType, void* aValue);
    virtual int EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength);
    virtual int DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength);
    virtual int SetFirstShareData(unsigned aFile, unsigned aBlock);
    virtual int CancelAllShareData(unsigned aFile);
    virtual int CancelAllRetriveData(unsigned aFile, int aRemoveCache);
    virtual int SendShareData(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData, int aForce);

    void OnSendShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, int aResult) override;
    void OnRetrieveShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                    unsigned char* aData) override;

    // Null is accepted and stops the reports. Set the sink before Attach, which needs its roster
    // record.
    void OpenWith(IDSSessionSink* aSink) { m_pSink = aSink; }
    // Holds the session and enrols with the own roster identifier; a second session is not taken (0).
    int Attach(ISessionClient* aSession);
    // Lets go of the session and returns its result, or -1 if none was held. The sink's
    // OnDetachNotify comes from OnDetach, not from here.
    int Detach(int aReason);
    int SendData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag, unsigned aLength,
                 unsigned char* aData);
    // Null before Attach and again after Detach or OnDetach; still the caller's object.
    ISessionClient* GetSession() const { return m_pSession; }

private:
    // Set by Attach, cleared by Detach and OnDetach.
    ISessionClient* m_pSession;
    IDSSessionSink* m_pSink;
};
