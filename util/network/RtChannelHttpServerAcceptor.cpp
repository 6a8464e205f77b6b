/*
 * Listens through an acceptor from the connection manager and wraps incoming transports in HTTP
 * server channels for the sink. StartListen creates and starts the acceptor, OnConnectIndication
 * receives its results, and StopListen ends the listening and forgets the sink. The acceptor is
 * held with one reference, but the sink is a bare pointer, so it must stay alive while listening
 * goes on.
 */
#include "RtChannelHttpServerAcceptor.h"

#include <new>

#include "RtChannelHttpServer.h"
#include "RtConnectionManager.h"
#include "RtDebug.h"
#include "RtLog.h"

namespace {

unsigned const kTypePacketFlag = 0x10000000;

}  // namespace

CRtChannelHttpServerAcceptor::CRtChannelHttpServerAcceptor(unsigned aFlags) : m_dwFlags(aFlags) {}

CRtChannelHttpServerAcceptor::~CRtChannelHttpServerAcceptor() {
    // The listener must not call into a deleted sink.
    DropAcceptor_i(RT_OK);
}

int CRtChannelHttpServerAcceptor::StartListen(IRtChannelServerSink* aSink, CRtInetAddr const& aAddr) {
    RT_ASSERTE_RETURN(aSink, RT_ERROR_INVALID_ARG);
    m_pSink = aSink;
    // Starting again replaces an earlier listener instead of adding a second one.
    DropAcceptor_i(RT_OK);
    unsigned type = CRtConnectionManager::CTYPE_TCP;
    if (m_dwFlags & FLAG_PACKET) type += kTypePacketFlag;
    int rv = CRtConnectionManager::Instance()->CreateConnectionServer(type, m_pAcceptor);
    if (RT_SUCCEEDED(rv)) rv = m_pAcceptor->StartListen(this, aAddr);
    if (RT_FAILED(rv)) {
        RT_ERROR_TRACE("CRtChannelHttpServerAcceptor::StartListen, failed! rv=" << rv << " this=" << this);
        // Forgets the sink too, and copes with a creation that left m_pAcceptor null.
        StopListen(rv);
    }
    return rv;
}

int CRtChannelHttpServerAcceptor::StopListen(int aReason) {
    DropAcceptor_i(aReason);
    m_pSink = nullptr;
    return RT_OK;
}

void CRtChannelHttpServerAcceptor::DropAcceptor_i(int aReason) {
    if (!m_pAcceptor) return;
    // Stops before the release, which may delete the acceptor.
    m_pAcceptor->StopListen(aReason);
    m_pAcceptor->ReleaseReference();
    m_pAcceptor = nullptr;
}

void CRtChannelHttpServerAcceptor::OnConnectIndication(int aReason, IRtTransport* aTrpt,
                                                       IRtAcceptorConnectorId*) {
    // A failed accept is only logged: the sink is not told and listening goes on.
    if (RT_FAILED(aReason) || !aTrpt) {
        RT_WARNING_TRACE("CRtChannelHttpServerAcceptor::OnConnectIndication, rv=" << aReason
                                                                                  << " this=" << this);
        return;
    }
    CRtChannelHttpServer* pServer = new (std::nothrow) CRtChannelHttpServer(aTrpt);
    if (!pServer) return;
    // Keeps the channel alive during the sink's call: when the sink takes one reference, the count
    // goes 1, 2, 1.
    pServer->AddReference();
    if (m_pSink) m_pSink->OnServerCreation(pServer);
    // Without a reference from the sink the channel goes, closing the connection.
    pServer->ReleaseReference();
}
