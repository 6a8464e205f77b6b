// CRtTransportTcp: a connected TCP socket as an IRtTransport under the network thread's reactor.
#pragma once

#include <sys/types.h>

#include "RtInetAddr.h"
#include "RtSocket.h"
#include "RtTransportBase.h"

class CRtTimerWrapper;

class CRtTransportTcp : public CRtTransportBase {
public:
    explicit CRtTransportTcp(IRtReactor* aReactor);
    ~CRtTransportTcp() override;

    // Connectors and acceptors install the connected, non-blocking socket here.
    CRtSocketStream& GetPeer() { return m_Socket; }

    // IRtEventHandler
    int GetHandle() const override;
    int OnInput(int aFd) override;
    int OnOutput(int aFd) override;

    // IRtTransport
    using IRtTransport::SendData;
    int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0, DataPriority aPriority = DP_MEDIUM,
                 int aNeedAck = 0) override;
    int SetOption(unsigned aCommand, void* aArg) override;
    int GetOption(unsigned aCommand, void* aArg) override;

    // Acts as if the socket had become writable.
    virtual void OnTimer(CRtTimerWrapper* aId);

protected:
    int Open_t() override;
    int Close_t(int aReason) override;

private:
    // What recv gave: the count, 0 at the end of the stream, or -1 with errno; logs the end and
    // failures other than would-block.
    int Recv_i(char* aBuf, unsigned aLen);
    // Gather writes from the read position, 1024 segments each; sets the write-blocked flag
    // when the socket took less. 0, or 20001 for a failed write.
    int Send_i(CRtMessageBlock const& aData, unsigned& aSent);
    // One gather write of the first aCount entries of the shared array.
    ssize_t WriteIov_i(unsigned aCount);
    void WaitWritable_i();

    int ForgetHandle_i(int hdNew);
    int SetKeepAlive_i(unsigned aSeconds);
    int SetSocketOption_i(int aLevel, int aName, int aValue, char const* aText);
    // aResult of a socket call: -1 logs the failure of option aText and gives 20001.
    int CheckGet_i(int aResult, char const* aText);
    int GetPeerAddr_i(CRtInetAddr& aAddr);
    int GetSocketOption_i(int aName, int& aValue, char const* aText);
    int IsAlive_i(int& aAlive);

    CRtSocketStream m_Socket;
    bool m_bWriteBlocked;
    CRtInetAddr m_PeerAddrOverride;
};
