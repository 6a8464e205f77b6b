// CRtChannelHttpServer: one accepted HTTP connection. It parses request after request (head and
// body, also chunked), lets its user read the method, target, headers and an uploaded file, and
// writes responses with the status and headers its user set.
#pragma once

#include "RtChannelHttpBase.h"
#include "RtChannelHttpServerInterface.h"
#include "RtHttpParser.h"
#include "RtTimerDelete.h"

class CRtChannelHttpServer : public IRtChannelHttpServer,
                             public CRtChannelHttpBase,
                             public CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread> {
public:
    // Takes a reference on aTransport, an accepted TCP transport without a sink.
    explicit CRtChannelHttpServer(IRtTransport* aTransport);
    ~CRtChannelHttpServer() override;

    unsigned AddReference() override { return CRtReferenceControlTimerDeleteT::AddReference(); }
    unsigned ReleaseReference() override { return CRtReferenceControlTimerDeleteT::ReleaseReference(); }

    // IRtChannelHttpServer
    int SetOrAddResponseHeader(CRtString const& aName, CRtString const& aValue) override;
    int SetResponseStatus(unsigned aStatus, CRtString const& aReason) override;
    int GetRequestMethod(CRtString& aMethod) override;
    int GetRequestHeader(CRtString const& aName, CRtString& aValue) override;
    int GetRequestPath(CRtString& aPath) override;
    int GetUploadFileInfo(CRtMessageBlock& aBody, CRtString const& aField, CRtString& aFileName,
                          CRtString& aFileData) override;
    IRtTransport* GetTcpTransport() override { return m_pTransport; }
    int PrepareResponse(CRtMessageBlock& aBody) override;
    int Response() override;
    // IRtTransport
    int OpenWithSink(IRtTransportSink* aSink) override;
    IRtTransportSink* GetSink() override { return m_pSink; }
    using IRtChannelHttpServer::SendData;
    int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0, DataPriority aPriority = DP_MEDIUM,
                 int aNeedAck = 0) override;
    int SetOption(unsigned aCommand, void* aArg) override;
    int GetOption(unsigned aCommand, void* aArg) override;
    int Disconnect(int aReason) override;

protected:
    int ParserHttpProtocol_t(CRtMessageBlock& aData) override;

private:
    // Content-Length of a response complete in this send.
    void SetResponseLength_i(CRtMessageBlock& aBody);
    void DropPreparedBody_i();

    CRtHttpParserT<CRtHttpRequestHead, CRtChannelHttpServer> m_Parser;
    CRtMessageBlock* m_pPreparedBody = nullptr;
    bool m_bOpened = false;
};
