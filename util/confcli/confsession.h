// CConfSession: one application's session inside a joined conference (chat and every type without a
// class of its own). It enrols the component, forwards the conference's session events to it, sends
// its requests and application data through the conference, encrypting when asked to. It belongs to
// the conference's thread; sends from other threads are copied and posted there in order.
#pragma once

#include <pthread.h>

#include <atomic>

#include "ISessionClient.h"
#include "RtReferenceControl.h"
#include "SessionKey.h"

class CConference;
class CDataPackage;
class CDropBuffer;
class IRtEventQueue;
namespace Function {
class Functor;
}

enum {
    SESSION_STATUS_NONE = 0,
    SESSION_STATUS_DATA_CONNECTING = 1,
    SESSION_STATUS_SDGP_CONNECTING = 2,
    SESSION_STATUS_ENROLLING = 3,
    SESSION_STATUS_ENROLLED = 4,
    SESSION_STATUS_DETACHED = 5,
};

// Scratch space for encrypting and decrypting, grown on demand.
class CSecurityBuffer {
public:
    CSecurityBuffer() : m_pData(nullptr), m_size(0) {}
    ~CSecurityBuffer() { Free(); }
    CSecurityBuffer(CSecurityBuffer const&) = delete;
    CSecurityBuffer& operator=(CSecurityBuffer const&) = delete;

    // At least aLength bytes; 10007 after the failed check when they cannot be had.
    int Reserve(unsigned aLength);
    void Free();
    unsigned char* Data() const { return m_pData; }
    unsigned Size() const { return m_size; }

private:
    unsigned char* m_pData;
    unsigned m_size;
};

class CConfSession : public ISessionClient,
                     public ISessionClientSink,
                     public IShareDataSink,
                     public CRtReferenceControlT<CRtMutexThread> {
public:
    // Enrol-flag bits that ask for the session roster.
    enum : unsigned { ENROLL_ROSTER_BITS = 0x70 };
    // A detach with this reason sends no detach request.
    enum { DETACH_REASON_SILENT = 40398 };
    // Larger application data is only warned about.
    enum : unsigned { LARGE_DATA = 8192 };

    // The session class of the key's type; aSession holds one reference. 10007 when it cannot be made.
    static int CreateSession(CConference& aConference, CSessionKey const& aKey, CConfSession*& aSession);

    CConfSession(CConference& aConference, CSessionKey const& aKey);
    ~CConfSession() override;

    unsigned AddReference() override { return CRtReferenceControlT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlT::ReleaseReference(); }

    // ISessionClient
    int OpenWith(ISessionClientSink* aSink) override;
    int Enroll(unsigned aNumberResource, COrvoResource const* aResources, CSessRosterInfo const& aRoster,
               unsigned aEnrollFlag) override;
    int Detach(int aReason) override;
    int UpdateResource(unsigned aNumberResource, CUpdateResource* aResources) override;
    int UpdateChannel(unsigned aNumberChannel, CUpdateChannel const* aChannels) override;
    int UpdateRoster(CSessRosterInfo const& aRoster) override;
    int SetUseStatus(unsigned aOldStatus, unsigned aNewStatus, COrvoSID const& aNodeID,
                     COrvoSID const& aDest) override;
    int SendData(COrvoSID const& aDestID, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                 unsigned char* aData) override;
    int SendRtpData(COrvoSID const& aDestID, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                    unsigned char* aData) override;
    int SetOption(unsigned aOptType, void* aValue) override;
    int GetOption(unsigned aOptType, void* aValue) override;
    int EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) override;
    int DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) override;
    int QueryUserID(COrvoSID const& aNodeID) override;
    int UpdateVideo(COrvoSID const& aId, unsigned aParam) override;

    // IShareData: only share-data sessions carry blocks; here each answers 10004.
    int OpenWithShareSink(IShareDataSink* aSink) override;
    int AllocFileHandle(unsigned& aFileHandle, CRtString const& aFileName, unsigned aBegBlockId,
                        unsigned aBlockNum) override;
    int SendShareData(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength, unsigned char* aData,
                      int aForce2Server) override;
    int ResendShareData(unsigned aFileHandle, unsigned aBlockHandle) override;
    int SetFirstShareData(unsigned aFileHandle, unsigned aBlockHandle) override;
    int CancelShareData(unsigned aFileHandle, unsigned aStartBlockHandle, unsigned aNumberBlock) override;
    int CancelAllShareData(unsigned aFileHandle) override;
    int RetrieveShareData(unsigned aFileHandle, unsigned aStartBlockHandle, unsigned aNumberBlock,
                          RetrivePriviledge aPriviledge, int aFlag) override;
    int CancelRetriveData(unsigned aFileHandle, unsigned aStartBlockHandle, unsigned aNumberBlock,
                          int aFlag) override;
    int CancelAllRetriveData(unsigned aFileHandle, int aRemoveCache) override;

    // ISessionClientSink: the conference's events for this session, passed to the component.
    void OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID,
                         COrvoSID const& aTopID) override;
    void OnDetach(int aReason) override;
    void OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) override;
    void OnUpdateResource(unsigned aCount, CUpdateResource const* aResources) override;
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) override;
    void OnUserStatus(COrvoSID const& aSrcID, COrvoSID const& aUpdatedID, unsigned aOldStatus,
                      unsigned aNewStatus) override;
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                       unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned aLost) override;
    void OnQueryUserID(COrvoSID const& aNodeID, COrvoSID const& aUserID) override;
    void OnUpdateVideo(unsigned aParam) override;

    // IShareDataSink: forwarded only by share-data sessions.
    void OnSendShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, int aResult) override;
    void OnRetrieveShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                    unsigned char* aData) override;

    // What a session type needs before it enrols, and its own data.
    virtual int NeedDatatrasp() { return 0; }
    virtual int NeedSharedata() { return 0; }
    virtual void SessEnrolData() {}
    virtual void SessClearData();
    virtual int SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                              unsigned char* aData);

    // The conference's calls.
    void SetServerID(COrvoSID const& aServerID, COrvoSID const& aTopID);
    void OnDataConnection(int aResult);
    void OnSharedataGroup(int aResult);
    bool IsRosterUpdate() const;
    // The conference took this session out of its list: from now on it is never called back.
    void ClearConference() { m_conference = nullptr; }

    CSessionKey const& GetKey() const { return m_key; }
    int GetStatus() const { return m_status; }
    COrvoSID const& GetUserID() const { return m_selfRoster.GetNodeId(); }
    COrvoSID const& GetServerID() const { return m_serverID; }
    COrvoSID const& GetTopID() const { return m_topID; }

protected:
    // The conference for calls that detach: null once unlinked, or while a conference of this
    // session's kind was deleted after the last conference was made.
    CConference* LiveConference() const;
    // Sends a request from the user id with priority 1 and data flag 1; 10015 without a conference.
    int SendRequest(COrvoSvrPduBase& aPdu);
    bool OnConferenceThread() const { return ::pthread_equal(::pthread_self(), m_confThread) != 0; }
    // Encrypts (aEncrypt) or decrypts into aBuffer; on failure aOut stays null and the code is returned.
    int CryptData_i(int aEncrypt, unsigned char* aIn, unsigned aLength, unsigned char*& aOut, unsigned& aOutLength,
                    CSecurityBuffer& aBuffer);
    // Hands received data to the sink, decrypted into aBuffer when asked to; undecryptable data is
    // dropped with a warning, never handed on in cipher or empty in its place.
    void DeliverData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority, unsigned aDataFlag,
                     unsigned aLength, unsigned char* aData, unsigned aLost, CSecurityBuffer& aBuffer);
    // The 209 message from the user id, encoded into aEncoded's chain (freed with DestroyChained by the
    // caller).
    int EncodeAppData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                      unsigned char* aData, CRtMessageBlock& aEncoded);
    typedef CDataPackage* (*PackageMaker)(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded);
    // A media session's frame as its 209 message: without aMake it goes out at once with the block send
    // and aPackage stays null; with aMake it becomes aPackage (none: the failed check and 10008).
    int MakeMediaFrame(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                       unsigned char* aData, PackageMaker aMake, CDataPackage*& aPackage);
    // Sends the buffer's packages from its head while the command connection takes them; the first
    // refusal leaves it and the rest buffered and gives its code.
    int DrainBuffer(CDropBuffer& aBuffer);
    // A frame of a media session with one send buffer: without aMake it goes out at once with the
    // block send's result; with aMake its package is pushed and the buffer drained, a refusal being
    // logged after aWhere and leaving the rest buffered (0).
    int SendBufferedFrame(CDropBuffer& aBuffer, PackageMaker aMake, char const* aWhere, COrvoSID const& aDest,
                          DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength, unsigned char* aData);
    // Runs aCall on the conference's thread, posted (aPost) or waited for; the queue's result.
    int ToConferenceThread(Function::Functor* aCall, int aPost);
    // A copy of the caller's bytes for a call posted to the conference's thread; null when out of memory.
    static CRtMessageBlock* CopyOf(unsigned aLength, unsigned char* aData);

    CConference* m_conference;
    unsigned m_confKind;
    ISessionClientSink* m_sessSink;
    CSessionKey m_key;
    std::atomic<int> m_status;
    CSessRosterInfo m_selfRoster;
    COrvoSID m_serverID;
    COrvoSID m_topID;
    int m_encryptData;
    unsigned m_enrollFlag;
    CSecurityBuffer m_securityBuffer;

private:
    int SendEnrollPdu(int aResult);
    // Shared checks of SendData and SendRtpData; 0 lets the send go on.
    int CheckSend(char const* aWhere, COrvoSID const& aDestID, unsigned aDataFlag, unsigned aLength,
                  unsigned char* aData) const;
    int SendData_i(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                   unsigned char* aData);
    void SendData_Async(COrvoSID aDest, DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock* aData);
    void SendRtpData_Async(unsigned aDataFlag, CRtMessageBlock* aData);
    void WriteRtpData(unsigned aDataFlag, unsigned aLength, unsigned char* aData);
    void Clear();

    IRtEventQueue* m_pConfQueue;
    pthread_t m_confThread;
};
