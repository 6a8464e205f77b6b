// Packet connections over a byte stream: CPkgSender, the bookkeeping the connection manager's
// connector and listener templates drive, and CLenPkgConn, which frames every message with a 32-bit
// length so that a TCP stream keeps message boundaries. Network thread only, except the option calls.
#pragma once

#include <stdint.h>

#include "RtConnBase.h"
#include "RtMutex.h"
#include "RtTimeValue.h"

class CRtMessageBlock;

// Length-packet wire format, both directions: payload length n (u32, little-endian, the header not
// counted), then the n bytes of one SendData call.
enum : uint32_t {
    RT_PACKET_HEADER_LENGTH = 4,
    // Longest payload taken from a peer: a longer announced length ends the connection, so that no
    // peer makes us buffer gigabytes.
    RT_PACKET_MAX_LENGTH = 16 * 1024 * 1024,
};
static_assert(RT_PACKET_MAX_LENGTH <= UINT32_MAX - RT_PACKET_HEADER_LENGTH,
              "header plus payload fits in u32");

// What the connector and listener templates call on the connections they make. Connector and
// Acceptor there are the templates themselves; each offers `IRtAcceptorConnectorSink* GetSink()`,
// its upper sink, which hears the connection's result.
class CPkgSender : public CRtConnBase {
public:
    CPkgSender();
    ~CPkgSender() override;

    // Made by a connector (not referenced): the result goes to the connector's upper sink.
    template <class Connector>
    void SetConnConnector(Connector* aConnector) {
        m_pConnector = aConnector;
        m_pfnConnectorSink = &UpperSinkOf<Connector>;
    }
    // Made for an accepted peer: the acceptor is referenced, the old one released.
    template <class Acceptor>
    void SetConnAcceptor(Acceptor* aAcceptor) {
        m_pAcceptor = aAcceptor;
        m_pfnAcceptorSink = &UpperSinkOf<Acceptor>;
    }
    // Only the reliable TCP server keeps its servers in the list.
    template <class List>
    void SetServerList(List*) {}

    // Length packets have no keep-alive, handshake or delayed disconnect indication.
    void NeedKeepAlive(int) {}
    void CancelHandShake() {}
    void TryOnDisconnIndicate() {}

    // The creation time; after a disconnect from below, the disconnect time less 90 s.
    CRtTimeValue GetDisconnTimestamp() const { return m_disconnTimestamp; }

protected:
    typedef IRtAcceptorConnectorSink* (*UpperSinkFn)(IRtAcceptorConnectorId*);

    // The result of making this connection, for the connector's or the acceptor's upper sink:
    // this connection when aResult is 0, else none. Nothing when neither made it.
    void IndicateUpper(int aResult);
    // Whether a connector or an acceptor made this connection.
    bool HasMaker() const { return m_pConnector || m_pAcceptor; }
    void StampDisconnect();

private:
    template <class Holder>
    static IRtAcceptorConnectorSink* UpperSinkOf(IRtAcceptorConnectorId* aId) {
        return static_cast<Holder*>(aId)->GetSink();
    }

    IRtConnector* m_pConnector;
    UpperSinkFn m_pfnConnectorSink;
    CRtAutoPtr<IRtAcceptor> m_pAcceptor;
    UpperSinkFn m_pfnAcceptorSink;
    CRtTimeValue m_disconnTimestamp;
};

class CLenPkgConn : public CPkgSender {
public:
    enum { STATUS_MADE = 0, STATUS_DISCONNECTED = 1, STATUS_CONNECTED = 3 };

    // aType, the connection type word, carries no feature bits for length packets.
    explicit CLenPkgConn(unsigned aType);
    ~CLenPkgConn() override;

    // IRtTransport. SendData: 10009 unless connected, 10013 while a packet is still pending, else 0:
    // the packet is the connection's, sent now or later; flush, priority and needAck are not used.
    using IRtTransport::SendData;
    int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0, DataPriority aPriority = DP_MEDIUM,
                 int aNeedAck = 0) override;
    // Under the lock, passed to the lower transport; 10009 without one. The transport type (107)
    // comes back with RT_TRANSPORT_TYPE_PACKET_FLAG set.
    int SetOption(unsigned aCommand, void* aArg) override;
    int GetOption(unsigned aCommand, void* aArg) override;
    // Forgets the upper sink, ends and drops the lower transport; no event follows; always 0.
    int Disconnect(int aReason) override;

    // IRtAcceptorConnectorSink: the lower connector's or acceptor's result.
    void OnConnectIndication(int aReason, IRtTransport* aTrpt, IRtAcceptorConnectorId* aRequestId) override;

    // IRtTransportSink, from the lower transport.
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTrpt,
                   CRtTransportParameter* aParam = nullptr) override;
    void OnSend(IRtTransport* aTrpt, CRtTransportParameter* aParam = nullptr) override;
    void OnDisconnect(int aReason, IRtTransport* aTrpt) override;

    // CRtTimerWrapperSink: no timer is used.
    void OnTimer(CRtTimerWrapper* aId) override;

    // For the templates: drops every buffered chain and runs Release().
    void Reset();

private:
    int Attach_i(IRtTransport* aTrpt);
    // Appends a copy of aData to the receive chain; false when memory ran out.
    bool Buffer_i(CRtMessageBlock const& aData);
    bool Append_i(char const* aData, uint32_t aLength);
    // Cuts whole packets off the receive chain and hands them up; false once the connection ended.
    bool Parse_i(CRtTransportParameter* aParam);
    bool ReadHeader_i();
    bool Deliver_i(CRtTransportParameter* aParam);
    // The end of the connection: the lower transport ended with 20005, the upper sink told aReason.
    void Close_i(int aReason);
    void DropLower_i(int aReason);
    void DestroyChains_i();

    // The unsent rest of one framed packet.
    CRtMessageBlock* m_pPendingSend;
    // Received bytes not yet handed up, in segments of our own; new bytes fill the last one first,
    // so that a peer dribbling single bytes cannot make us keep a segment per byte.
    CRtMessageBlock* m_pRecvChain;
    CRtMessageBlock* m_pRecvTail;
    uint32_t m_dwRecvLength;
    // Bytes that must be buffered before the next step: the header, then header and payload.
    uint32_t m_dwNeededLength;
    // Payload length of the current header; 0 while the header is unread.
    uint32_t m_dwPacketLength;
    // Guards the lower transport against option calls from other threads.
    CRtMutexThreadRecursive m_Mutex;
};
