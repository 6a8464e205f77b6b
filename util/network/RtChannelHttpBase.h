// CRtChannelHttpBase: the half shared by the HTTP client and server channels. It holds both heads,
// is the sink of the TCP transport, queues what the transport does not take, runs the channel's
// parse step on every arrival and reports to the channel user's sink.
#pragma once

#include "RtDefines.h"
#include "RtHttpHeaderArray.h"
#include "RtMessageBlock.h"
#include "RtTransportInterface.h"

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
    // The channels' SendData: aHead (flattened) with aData behind it while the head is pending,
    // else aData alone (an empty block is refused); aData is freed after a good send when aTake is
    // set. aChannel names the channel class in the log.
    int SendMessage_i(CRtString const& aHead, CRtMessageBlock& aData, int aTake, char const* aChannel);
    // Sets a header by name in aHead; a CR or LF in name or value is refused with 10008.
    int SetHeader_i(CRtHttpHeaderArray& aHead, CRtString const& aName, CRtString const& aValue);
    // The value of a header by name in aHead.
    static int GetHeader_i(CRtHttpHeaderArray& aHead, CRtString const& aName, CRtString& aValue);
    int GetRequestMethod_i(CRtString& aMethod) const;
    // One parse step of a channel's parser: after a finished message a new one starts; the head is
    // read, OnHeadParsed_t runs once, then the content. 0 once the message is whole, 10013 while
    // more is needed, anything else a failure.
    template <class Parser>
    int ParseMessage_i(Parser& aParser, CRtMessageBlock& aData);
    // Runs once the head of a message is whole, before its content is read.
    virtual void OnHeadParsed_t() {}
    // Hands the parsed body (an empty block when there is none) to the sink.
    template <class Parser>
    int DeliverContent_i(Parser& aParser);
    // A CR or LF would end the head line it is written into and start one of the caller's choosing.
    static bool HasLineBreak(CRtString const& aText);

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

template <class Parser>
int CRtChannelHttpBase::ParseMessage_i(Parser& aParser, CRtMessageBlock& aData) {
    if (m_bMessageFinished) {
        m_bMessageFinished = false;
        aParser.Clear();
    }
    if (aParser.IsFinished()) return RT_OK;
    if (!aParser.HaveAllHeaders()) {
        if (RT_FAILED(aParser.ParseHead(aData))) return RT_ERROR_FAILURE;
        if (!aParser.HaveAllHeaders()) return RT_ERROR_PARTIAL_DATA;
        OnHeadParsed_t();
    }
    return aParser.HandleContent(aData);
}

template <class Parser>
int CRtChannelHttpBase::DeliverContent_i(Parser& aParser) {
    CRtMessageBlock* pBody = nullptr;
    int const rv = aParser.GetContent(pBody);
    if (RT_FAILED(rv)) return rv;
    CRtMessageBlock empty(0U);
    if (m_pSink) m_pSink->OnReceive(pBody ? *pBody : empty, m_pOwner, nullptr);
    if (pBody) pBody->DestroyChained();
    return RT_OK;
}
