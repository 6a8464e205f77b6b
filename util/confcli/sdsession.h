// CConfSDSession: the session of file transfer, document sharing and polling, whose files move as
// blocks through the conference's share-data group. It enrols once the group has joined, shares and
// fetches blocks on the group's file service under its user id, encrypting them with the conference
// key when asked to, and hands the service's confirmations to the component's share-data sink. Calls
// from other threads run on the conference's thread.
#pragma once

#include "RtAutoPtr.h"
#include "RtFunctor.h"
#include "confsession.h"

class CRtMessageBlock;
class ISDFileService;

class CConfSDSession : public CConfSession {
public:
    // The session option of block encryption.
    enum : unsigned { SESSION_OPTION_SHARE_ENCRYPT = 4356 };
    // Larger block ranges cancel the whole file, or are refused for a retrieve.
    enum : unsigned { MAX_BLOCK_RANGE = 65536 };

    CConfSDSession(CConference& aConference, CSessionKey const& aKey);
    ~CConfSDSession() override;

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

    void OnSendShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, int aResult) override;
    void OnRetrieveShareDataConfirm(unsigned aFileHandle, unsigned aBlockHandle, unsigned aLength,
                                    unsigned char* aData) override;

    int NeedSharedata() override { return 1; }
    void SessClearData() override;
    int SetOption(unsigned aOptType, void* aValue) override;
    int GetOption(unsigned aOptType, void* aValue) override;

private:
    int CheckEnrolled() const;
    // Enrolled and the conference's file service in aService; on the conference's thread only.
    int ReadyService(CRtAutoPtr<ISDFileService>& aService);
    // The start of an operation that acts on the conference's thread: after the enrolment check,
    // a call from another thread posts aOp with its arguments there and gives the result of posting;
    // on the conference's thread the ready check. The operation acts only when aService is set.
    template <class... Params, class... Args>
    int Enter(CRtAutoPtr<ISDFileService>& aService, int (CConfSDSession::*aOp)(Params...), Args... aArgs) {
        int rv = CheckEnrolled();
        if (RT_FAILED(rv)) return rv;
        if (!OnConferenceThread())
            return ToConferenceThread(Bind::bind(CRtBindAutoPtrWrapper<CConfSDSession>(this), aOp, aArgs...),
                                      1);
        return ReadyService(aService);
    }
    void AllocFileHandle_i(unsigned& aFileHandle, CRtString const& aFileName, unsigned aBegBlockId,
                           unsigned aBlockNum, int& aResult);
    int SendShareData_i(ISDFileService& aService, unsigned aFileHandle, unsigned aBlockHandle,
                        unsigned aLength, unsigned char* aData, int aForce2Server);
    void SendShareData_Async(unsigned aFileHandle, unsigned aBlockHandle, int aForce2Server,
                             CRtMessageBlock* aData);

    IShareDataSink* m_dataSink;
    int m_encryptShare;
};
