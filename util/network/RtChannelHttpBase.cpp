/*
 * Moves HTTP bytes between one transport and the channel user's sink. Outgoing data goes straight
 * to the transport until that would block; from then on copies wait in m_pPendingData, and OnSend
 * drains them in order. Arrivals go through the derived class's parser, and a real failure there
 * closes the channel. Closing drops the transport, the queue and the sink together, so a channel
 * must be given a transport and a sink again before it can be used once more.
 */
#include "RtChannelHttpBase.h"

#include <string>

#include "RtChannelHttpInterface.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "RtMessageBlock.h"

CRtChannelHttpBase::CRtChannelHttpBase(IRtTransport* aOwner) : m_pOwner(aOwner) {}

CRtChannelHttpBase::~CRtChannelHttpBase() {
    if (m_pPendingData) m_pPendingData->DestroyChained();
    if (m_pTransport) m_pTransport->ReleaseReference();
}

// The limit is checked before the append, so one message may overshoot it. With the limit at
// 1048576 and 1048575 bytes queued, a block of 5000 is still taken and makes 1053575; the next one
// is refused. After a refusal m_bSendOwed keeps refusing until OnSend has made room, even for
// small blocks.
int CRtChannelHttpBase::SendData_i(CRtMessageBlock& aData) {
    RT_ASSERTE_RETURN(m_pTransport, RT_ERROR_NOT_INITIALIZED);
    if (m_bSendOwed) return RT_ERROR_PARTIAL_DATA;
    if (m_pPendingData && m_pPendingData->GetChainedLength() >= m_dwSendQueueLimit) {
        m_bSendOwed = true;
        return RT_ERROR_PARTIAL_DATA;
    }
    // Bytes are already waiting, so new data must line up behind them; sent directly, it would
    // overtake them.
    if (m_pPendingData) {
        CRtMessageBlock* pCopy = aData.DuplicateChained();
        if (!pCopy) return RT_ERROR_OUT_OF_MEMORY;
        m_pPendingData->Append(pCopy);
        return RT_OK;
    }
    int const rv = m_pTransport->SendData(aData, 1, 0, IRtTransport::DP_MEDIUM, 1);
    // Only a would-block is queued; a failed transport is the caller's to hear about.
    if (rv != RT_ERROR_PARTIAL_DATA) return rv;
    // The caller keeps aData, so the queue needs a chain of its own.
    CRtMessageBlock* pCopy = aData.DuplicateChained();
    if (!pCopy) return RT_ERROR_OUT_OF_MEMORY;
    m_pPendingData = pCopy->ReclaimGarbage();
    return RT_OK;
}

// Head and body travel as one chain, so they are sent, queued or refused together.
int CRtChannelHttpBase::SendHeadAndBody_i(CRtString const& aHead, CRtMessageBlock& aBody) {
    CRtString const text = aHead + CRtHttpHeaderArray::s_szHttpHeaderNewLine;
    unsigned const size = static_cast<unsigned>(text.size());
    CRtMessageBlock head(size, text.data(), 0, size);
    head.Append(&aBody);
    return SendData_i(head);
}

// A failed send returns before the head flag is cleared and before aData is freed, so the caller
// still owns the data and can repeat the whole message. Without m_bSingleHead the head stays
// pending, and each call sends a complete message with its own head.
int CRtChannelHttpBase::SendMessage_i(CRtString const& aHead, CRtMessageBlock& aData, int aTake,
                                      char const* aChannel) {
    if (m_bHeadPending) {
        int const rv = SendHeadAndBody_i(aHead, aData);
        if (RT_FAILED(rv)) {
            RT_ERROR_TRACE(aChannel << "::SendPrivateData, it's impossible that sending first packet failed!"
                                    << " this=" << m_pOwner);
            return rv;
        }
        if (m_bSingleHead) m_bHeadPending = false;
    } else {
        // Refused just here: behind a pending head an empty body still makes a valid message.
        if (aData.GetChainedLength() == 0) return RT_ERROR_INVALID_ARG;
        int const rv = SendData_i(aData);
        if (RT_FAILED(rv)) return rv;
    }
    if (aTake) aData.DestroyChained();
    return RT_OK;
}

bool CRtChannelHttpBase::HasLineBreak(CRtString const& aText) {
    return aText.find_first_of("\r\n") != CRtString::npos;
}

int CRtChannelHttpBase::SetHeader_i(CRtHttpHeaderArray& aHead, CRtString const& aName, CRtString const& aValue) {
    if (HasLineBreak(aName) || HasLineBreak(aValue)) {
        RT_ERROR_TRACE("CRtChannelHttpBase::SetHeader_i, line break refused. name=" << aName
                                                                                   << " this=" << m_pOwner);
        return RT_ERROR_INVALID_ARG;
    }
    CRtHttpAtom const atHead = CRtHttpAtomList::Instance()->ResolveAtom(aName, 1);
    RT_ASSERTE_RETURN(atHead.get(), RT_ERROR_NOT_FOUND);
    aHead.SetHeader(atHead, aValue);
    return RT_OK;
}

int CRtChannelHttpBase::GetHeader_i(CRtHttpHeaderArray& aHead, CRtString const& aName, CRtString& aValue) {
    CRtHttpAtom const atHead = CRtHttpAtomList::Instance()->ResolveAtom(aName, 1);
    RT_ASSERTE_RETURN(atHead.get(), RT_ERROR_NOT_FOUND);
    return aHead.GetHeader(atHead, aValue) ? RT_OK : RT_ERROR_FAILURE;
}

int CRtChannelHttpBase::GetRequestMethod_i(CRtString& aMethod) const {
    if (!m_RequestHead.GetMethod().get()) return RT_ERROR_FAILURE;
    aMethod = m_RequestHead.GetMethod().get();
    return RT_OK;
}

int CRtChannelHttpBase::SetContentLength_i(CRtHttpHeaderArray& aHead, CRtMessageBlock* aBody) {
    unsigned const length = aBody ? aBody->GetChainedLength() : 0;
    aHead.SetHeader(CRtHttpAtomList::Content_Length,
                    length ? CRtString(std::to_string(length)) : CRtString());
    return RT_OK;
}

// Drains the queue first and tells the user only if a send was refused earlier. With a limit of
// 1048576, a queue that shrinks from 1050000 to 1030000 bytes is below it, so the sink is called
// although data still waits.
void CRtChannelHttpBase::OnSend(IRtTransport*, CRtTransportParameter*) {
    if (!m_pPendingData) return;
    int const rv = m_pTransport ? m_pTransport->SendData(*m_pPendingData, 1, 0, IRtTransport::DP_MEDIUM, 1)
                                : RT_ERROR_NOT_INITIALIZED;
    if (RT_SUCCEEDED(rv)) {
        m_pPendingData->DestroyChained();
        m_pPendingData = nullptr;
    } else {
        m_pPendingData = m_pPendingData->ReclaimGarbage();
    }
    if (m_bSendOwed && (!m_pPendingData || m_pPendingData->GetChainedLength() < m_dwSendQueueLimit)) {
        // Cleared before the callback, because the sink may send from inside OnSend and SendData_i
        // would refuse it.
        m_bSendOwed = false;
        if (m_pSink) m_pSink->OnSend(m_pOwner, nullptr);
    }
}

void CRtChannelHttpBase::OnReceive(CRtMessageBlock& aData, IRtTransport*, CRtTransportParameter*) {
    int const rv = ParserHttpProtocol_t(aData);
    if (rv == RT_ERROR_PARTIAL_DATA) return;
    if (RT_FAILED(rv)) {
        CloseAndReport(rv);
        return;
    }
    // Bytes behind the end of the message go up as they are.
    if (m_pSink && aData.GetChainedLength() > 0) m_pSink->OnReceive(aData, m_pOwner, nullptr);
}

void CRtChannelHttpBase::OnDisconnect(int aReason, IRtTransport* aTransport) {
    RT_WARNING_TRACE("CRtChannelHttpBase::OnDisconnect, rv=" << aReason << " trpt=" << aTransport
                                                             << " sink=" << m_pSink << " this=" << this);
    CloseAndReport(aReason);
}

void CRtChannelHttpBase::CloseAndReport(int aReason) {
    IRtTransportSink* pSink = m_pSink;
    Close_t(aReason);
    if (pSink) pSink->OnDisconnect(aReason, m_pOwner);
}

// Just marks the end. The parser is cleared at the next ParseMessage_i, so the finished body can
// still be delivered from it.
void CRtChannelHttpBase::OnResponseFinished() {
    m_bMessageFinished = true;
}

// May run repeatedly, since each pointer is nulled after its release. The heads and m_bHeadPending
// stay as they are.
void CRtChannelHttpBase::Close_t(int aReason) {
    if (m_pTransport) {
        m_pTransport->Disconnect(aReason);
        m_pTransport->ReleaseReference();
        m_pTransport = nullptr;
    }
    // Bytes queued for this connection must not open the next one.
    if (m_pPendingData) m_pPendingData->DestroyChained();
    m_pPendingData = nullptr;
    m_bSendOwed = false;
    m_pSink = nullptr;
}

namespace {

// The options the base answers itself; the others belong to the transport.
bool IsBaseOption(unsigned aCommand, bool aGet) {
    return aCommand == RT_OPT_CHANNEL_SEND_QUEUE_LIMIT || aCommand == RT_OPT_CHANNEL_HTTP_LENGTH_BY_CALLER ||
           aCommand == RT_OPT_CHANNEL_HTTP_SINGLE_HEAD || (aGet && aCommand == RT_OPT_TRANSPORT_TRAN_TYPE);
}

}  // namespace

// Options of the transport fail with RT_ERROR_NULL_POINTER until there is one; the base's own can
// be set before connecting.
int CRtChannelHttpBase::SetOption_i(unsigned aCommand, void* aArg) {
    if (!IsBaseOption(aCommand, false))
        return m_pTransport ? m_pTransport->SetOption(aCommand, aArg) : RT_ERROR_NULL_POINTER;
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    if (aCommand == RT_OPT_CHANNEL_SEND_QUEUE_LIMIT) {
        // With 0, a block is still tried on the transport while the queue is empty, and queued if
        // that would block; the next is refused.
        m_dwSendQueueLimit = *static_cast<unsigned*>(aArg);
    } else if (aCommand == RT_OPT_CHANNEL_HTTP_LENGTH_BY_CALLER) {
        m_bLengthByCaller = *static_cast<int*>(aArg) != 0;
    } else {
        m_bSingleHead = *static_cast<int*>(aArg) != 0;
        // The next send opens with a head again, even if the option's value did not change.
        m_bHeadPending = true;
    }
    return RT_OK;
}

int CRtChannelHttpBase::GetOption_i(unsigned aCommand, void* aArg) {
    if (!IsBaseOption(aCommand, true))
        return m_pTransport ? m_pTransport->GetOption(aCommand, aArg) : RT_ERROR_NULL_POINTER;
    RT_ASSERTE_RETURN(aArg, RT_ERROR_INVALID_ARG);
    if (aCommand == RT_OPT_TRANSPORT_TRAN_TYPE) {
        *static_cast<unsigned*>(aArg) = RT_TRANSPORT_TYPE_HTTP;
    } else if (aCommand == RT_OPT_CHANNEL_SEND_QUEUE_LIMIT) {
        *static_cast<unsigned*>(aArg) = m_dwSendQueueLimit;
    } else if (aCommand == RT_OPT_CHANNEL_HTTP_LENGTH_BY_CALLER) {
        *static_cast<int*>(aArg) = m_bLengthByCaller;
    } else {
        *static_cast<int*>(aArg) = m_bSingleHead;
    }
    return RT_OK;
}
