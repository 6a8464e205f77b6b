// The conference's two provider connections: CConfConnection wraps the command connection (and is the
// base of the data wrapper), queues messages by priority while its transport is blocked and hands
// every received message to the conference; CConfAssistantConnection wraps the data connection, which
// it re-binds to the network thread; CConfPort holds both for the conference and routes its sends.
#pragma once

#include <list>

#include "OrvoSvrPduBase.h"
#include "RtAutoPtr.h"
#include "RtReferenceControl.h"
#include "cmimconn.h"

class CConference;
class IRtTransport;

// Data flags of a send: which connection and which queueing rule.
enum {
    CONF_DATA_FLAG_CONTROL = 1,
    CONF_DATA_FLAG_VOICE = 3,      // the data connection
    CONF_DATA_FLAG_DIRECT_FIRST = 6,  // 6 to 16: media frames, never queued
    CONF_DATA_FLAG_DIRECT_LAST = 16,
};

class CConfConnection : public IConnectionSink, public CRtReferenceControlT<CRtMutexThread> {
public:
    enum { PRIORITY_COUNT = 4 };
    // A transport kind with this bit set runs over TCP.
    enum : unsigned { TRANSPORT_KIND_TCP_BIT = 0x1 };

    CConfConnection(CConference* aConference, IConnection* aConnection, int aIsReliable);
    ~CConfConnection() override;

    // Media flags go out at once or are refused (10015); any other is queued by its priority (clamped
    // to 0..3) and flushed; 10007 when the copy for the queue cannot be made.
    int SendData(CRtMessageBlock& aData, DATA_Priority aPriority, unsigned aFlag);
    int GetOption(unsigned aOption, void* aValue);
    int SetOption(unsigned aOption, void* aValue);
    virtual void Destory();

    // IConnectionSink
    void OnReceiveData(CRtMessageBlock& aData, IConnection* aConnection) override;
    void OnDisconnect(int aReason, IConnection* aConnection) override;
    void OnSend(IConnection* aConnection) override;

    int IsSendReady() const { return m_bSendReady; }
    int IsUdp() const { return m_bUdp; }

protected:
    // Sends the queues in priority order while the transport takes them.
    void SendData_i();
    int SendAppData(CRtMessageBlock& aData);
    int SendBufData(CRtMessageBlock& aData);
    // Drops the conference, the connection and every queued message.
    void Destory_i();

    CRtAutoPtr<CConference> m_conference;
    CRtAutoPtr<IConnection> m_connection;
    std::list<CRtMessageBlock*> m_queues[PRIORITY_COUNT];
    int m_bSendReady;
    int m_bUdp;
    int m_isReliable;
};

// Its callbacks, sends and teardown run on the network thread once Initialize_net has re-bound it.
class CConfAssistantConnection : public CConfConnection {
public:
    CConfAssistantConnection(CConference* aConference, IConnection* aConnection);

    // Reads the transport beneath the provider's thread proxy and has the network thread re-bind the
    // connection onto it before returning. Called once its holder has its reference: the hop holds
    // one of its own for the call.
    void Start();

    void Initialize_net(IRtTransport* aTransport);
    // Runs the teardown on the network thread and waits for it.
    void Destory() override;
    void OnDisconnect(int aReason, IConnection* aConnection) override;
};

class CConfPort : public CRtReferenceControlT<CRtMutexThread> {
public:
    // Send buffer of the command connection.
    enum : unsigned { COMMAND_SEND_BUFFER = 8192 };
    // Send buffer of the data connection: over reliable UDP one buffer leaves per acknowledgement round
    // (60-90 ms on loopback), so the 8 KB default carries about 100 KB/s, below video at its top rate
    // with voice; this carries several times that at 1% loss.
    enum : unsigned { DATA_SEND_BUFFER = 64 * 1024 };
    // Bigger sends are logged with their type.
    enum : unsigned { LARGE_SEND = 10240 };

    explicit CConfPort(CConference& aConference);
    ~CConfPort() override;

    // A connection with aReliable 1 becomes the command connection, with 0 the data connection (10015
    // when that one exists); no connection drops them: both for 1, the data connection for 0.
    int SetConnection(IConnection* aConnection, int aReliable);
    // Flag 3 on the data connection (10015 without it), any other on the command connection (10008
    // without it).
    int SendData(CRtMessageBlock& aData, DATA_Priority aPriority, unsigned aFlag);
    int SendData(COrvoSvrPduBase* aPdu, DATA_Priority aPriority, unsigned aFlag);
    // Options of the command connection; 10015 without it.
    int GetOption(unsigned aOption, void* aValue);
    int SetSendBW(unsigned aBandwidth, int aCommand);
    int GetBW(unsigned& aTotal, unsigned& aData, int aIsRecv);
    void DestroyDataTransport();
    void Destory();

    CConfConnection* GetCommandConnection() const { return m_reliable_connection.Get(); }
    CConfAssistantConnection* GetDataConnection() const { return m_assistant_connection.Get(); }

private:
    CConference& m_conference;
    CRtAutoPtr<CConfConnection> m_reliable_connection;
    CRtAutoPtr<CConfAssistantConnection> m_assistant_connection;
};
