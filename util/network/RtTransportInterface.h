// IRtTransport and IRtTransportSink: the byte transport every connection offers upward, its
// sink, and the option numbers the transports answer.
#pragma once

#include "RtDefines.h"
#include "RtReferenceControl.h"

class CRtMessageBlock;
class IRtTransportSink;

// Reserved for per-send details; no transport passes one (always null).
class CRtTransportParameter {};

// Reliability of a send on reliable UDP; other transports ignore it.
enum RtRudpReliability {
    RTRUDP_UNRELIABLE = 0,
    RTRUDP_UNRELIABLE_SEQUENCED = 1,
    RTRUDP_RELIABLE = 2,
    RTRUDP_RELIABLE_SEQUENCED = 3,
    RTRUDP_RELIABLE_ORDERED = 4,
};

// Option numbers of GetOption/SetOption (the argument types are those of the transports).
enum {
    RT_OPT_TRANSPORT_FIO_NREAD = 101,      // Get u32: bytes readable now
    RT_OPT_TRANSPORT_FD = 103,             // Get int: handle; Set int: only -1, forget without closing
    RT_OPT_TRANSPORT_LOCAL_ADDR = 104,     // Get CRtInetAddr
    RT_OPT_TRANSPORT_PEER_ADDR = 105,      // Get CRtInetAddr; Set (TCP): peer address to report
    RT_OPT_TRANSPORT_SOCK_ALIVE = 106,     // Get int: 1 alive, 0 closed or failed
    RT_OPT_TRANSPORT_TRAN_TYPE = 107,      // Get u32: RT_TRANSPORT_TYPE_*
    RT_OPT_TRANSPORT_TCP_KEEPALIVE = 108,  // Set u32 seconds, 0 switches keep-alive off
    RT_OPT_TRANSPORT_RCV_BUF_LEN = 109,    // Get/Set int: SO_RCVBUF
    RT_OPT_TRANSPORT_SND_BUF_LEN = 110,    // Get/Set int: SO_SNDBUF
    RT_OPT_LOWER_TRANSPORT = 112,          // thread proxy: Get the inner IRtTransport*, Set detaches
    RT_OPT_TRANSPORT_TOS = 113,            // Set int: IP_TOS
    RT_OPT_TRANSPORT_RECV_RATE = 140,      // Get u32: received bytes per second
    RT_OPT_TRANSPORT_SEND_RATE = 141,      // Get u32: sent bytes per second
};

// Answers of RT_OPT_TRANSPORT_TRAN_TYPE; a length-packet connection adds the flag.
enum {
    RT_TRANSPORT_TYPE_TCP = 1,
    RT_TRANSPORT_TYPE_UDP = 2,
    RT_TRANSPORT_TYPE_PACKET_FLAG = 0x10000,
};

class IRtTransport : public IRtReferenceControl {
public:
    // Only the reliable TCP connection keeps one send queue per value.
    enum DataPriority {
        DP_HIGHEST = 0,
        DP_HIGH = 1,
        DP_MEDIUM = 2,
        DP_LOW = 3,
    };

    virtual ~IRtTransport() = default;

    virtual int OpenWithSink(IRtTransportSink* aSink) = 0;
    virtual IRtTransportSink* GetSink() = 0;

    // Sends data from its read position. 0: all sent or taken over (with aTake the callee then
    // owns the chain); RT_ERROR_PARTIAL_DATA (10013): the chain stays the caller's, its read
    // position past what went out, and the sink's OnSend tells when to offer the rest.
    virtual int SendData(CRtMessageBlock& aData, int aFlush = 0, int aTake = 0,
                         DataPriority aPriority = DP_MEDIUM, int aNeedAck = 0) = 0;

    // The reliable-UDP form; transports without reliability send it as an acknowledged send.
    virtual int SendData(CRtMessageBlock& aData, RtRudpReliability aReliability, int aResendBudget,
                         int aFlush, int aTake, DataPriority aPriority, unsigned char aChannel) {
        (void)aReliability;
        (void)aResendBudget;
        (void)aChannel;
        return SendData(aData, aFlush, aTake, aPriority, 1);
    }

    virtual int SetOption(unsigned aCommand, void* aArg) = 0;
    virtual int GetOption(unsigned aCommand, void* aArg) = 0;

    // Ends the connection; the sink hears nothing of it.
    virtual int Disconnect(int aReason) = 0;
};

class IRtTransportSink {
public:
    // aData is lent for the call; a sink that keeps bytes duplicates them.
    virtual void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport,
                           CRtTransportParameter* aParam = nullptr) = 0;
    // The transport, which answered 10013 earlier, can take data again.
    virtual void OnSend(IRtTransport* aTransport, CRtTransportParameter* aParam = nullptr) = 0;
    // The connection ended from below (peer, network, protocol).
    virtual void OnDisconnect(int aReason, IRtTransport* aTransport) = 0;

    virtual ~IRtTransportSink() = default;
};
