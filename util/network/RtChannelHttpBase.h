// CRtChannelHttpBase: the half shared by the HTTP client and server channels. It holds both heads,
// is the sink of the TCP transport, queues what the transport does not take, runs the channel's
// parse step on every arrival and reports to the channel user's sink.
#pragma once

#include "RtHttpHeaderArray.h"
#include "RtTransportInterface.h"

class CRtMessageBlock;

class CRtChannelHttpBase : public IRtTransportSink {
public:
    // Bytes queued before sends are refused with 10013.
    static unsigned const kDefaultSendQueueLimit = 0x100000;

    // aOwner: the channel, passed as the transport of every sink callback.
    explicit CRtChannelHttpBase(IRtTransport* aOwner);
    ~CRtChannelHttpBase() override;

    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport,
                   CRtTransportParameter* aParam = nullptr) override;
    void OnSend(IRtTransport* aTransport, CRtTransportParameter* aParam = nullptr) override;
    void OnDisconnect(int aReason, IRtTransport* aTransport) override;

    // The message has been read whole; the next arrival starts a new one.
    virtual void OnResponseFinished();

protected:
    // 0 message complete, 10013 more needed, anything else closes the channel.
    virtual int ParserHttpProtocol_t(CRtMessageBlock& aData) = 0;
    // Disconnects and releases the transport, forgets the sink; the sink is not called.
    virtual void Close_t(int aReason);

    // Sends, or queues what the transport does not take: 0, 10013 (queue full), 10002 (no transport)
    // or the transport's failure.
    int SendData_i(CRtMessageBlock& aData);
    // Content-Length as the chained length of aBody; removed for a null or empty body.
    int SetContentLength_i(CRtHttpHeaderArray& aHead, CRtMessageBlock* aBody);
    int SetOption_i(unsigned aCommand, void* aArg);
    int GetOption_i(unsigned aCommand, void* aArg);
    // Sends the flattened head and the blank line with aBody chained behind.
    int SendHeadAndBody_i(CRtString const& aHead, CRtMessageBlock& aBody);

    CRtHttpRequestHead m_RequestHead;
    CRtHttpResponseHead m_ResponseHead;
    IRtTransport* m_pOwner;
    IRtTransportSink* m_pSink = nullptr;
    IRtTransport* m_pTransport = nullptr;
    bool m_bHeadPending = true;
    CRtMessageBlock* m_pPendingData = nullptr;
    unsigned m_dwSendQueueLimit = kDefaultSendQueueLimit;
    bool m_bLengthByCaller = false;
    bool m_bSingleHead = false;
    bool m_bMessageFinished = false;
    bool m_bSendOwed = false;

    // Closes, then tells the sink (remembered before the close forgets it) of the end.
    void CloseAndReport(int aReason);
};
