// CRtTransportUdp: one UDP peer as an IRtTransport; it sends through, and receives from, the socket
// of the CRtUdpEndpoint that many peers share.
#pragma once

#include "RtInetAddr.h"
#include "RtTransportBase.h"

class CRtUdpEndpoint;

class CRtTransportUdp : public CRtTransportBase {
public:
    // aAccepted: made for an unknown sender on a listening endpoint rather than by Connect.
    CRtTransportUdp(IRtReactor* aReactor, CRtUdpEndpoint* aEndpoint, CRtInetAddr const& aPeer, int aAccepted);
    ~CRtTransportUdp() override;

    // IRtTransport. One datagram per call; 10013 when the socket is full, and no OnSend follows.
    using IRtTransport::SendData;
    int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0, DataPriority aPriority = DP_MEDIUM,
                 int aNeedAck = 0) override;
    // The buffer and type-of-service options act on the shared socket, so on every peer of the endpoint.
    int SetOption(unsigned aCommand, void* aArg) override;
    int GetOption(unsigned aCommand, void* aArg) override;

protected:
    // The endpoint's socket is registered already.
    int Open_t() override;
    // Leaves the endpoint.
    int Close_t(int aReason) override;

private:
    friend class CRtUdpEndpoint;

    // A datagram from the peer, lent for the call.
    void OnReceiveDatagram(char* aData, unsigned aLength);
    // The endpoint has closed its socket.
    void DetachEndpoint() { m_pEndpoint = nullptr; }
    bool IsAccepted() const { return m_bAccepted; }
    CRtInetAddr const& GetPeerAddr() const { return m_PeerAddr; }

    int SetBufferSize_i(int aName, int aValue, char const* aText);
    int GetBufferSize_i(int aName, int& aValue, char const* aText);

    // Not referenced: the endpoint's map holds us, and it detaches us before it goes.
    CRtUdpEndpoint* m_pEndpoint;
    CRtInetAddr m_PeerAddr;
    bool m_bAccepted;
};
