// The IM session's provider connections: CIMPort holds the command connection and an optional
// assistant connection, encodes each message and puts the 16-bit wrap type in front of it;
// CIMConnection sends on one provider connection, takes the wrap type off what it receives and
// reports a loss; CIMAssistantConnection is re-bound to the network thread.
#pragma once

#include "OrvoSvrPduBase.h"
#include "RtAutoPtr.h"
#include "RtReferenceControl.h"
#include "cmimconn.h"

class CIM;
class IRtTransport;

// Data flags of a send: which connection and which path.
enum : unsigned {
    IM_DATA_FLAG_CONTROL = 1,
    IM_DATA_FLAG_ASSISTANT = 3,
    IM_DATA_FLAG_APP_FIRST = 6,  // 6 to 16: application data, refused while the transport is full
    IM_DATA_FLAG_APP_LAST = 16,
};

// Wrap types in front of an IM message; any other value sends the message bare.
enum : int { IM_WRAP_CONTROL = 0, IM_WRAP_CHAT = 1, IM_WRAP_NONE = -1 };

class CIMConnection : public IConnectionSink, public CRtReferenceControlT<CRtMutexThread> {
public:
    CIMConnection(CIM* aSession, IConnection* aConnection, int aReliable);
    ~CIMConnection() override;

    // Application-data flags are refused (10015) while sending is blocked; any other flag goes out
    // at once: the connection's result, or 0 once the connection has gone.
    int SendData(CRtMessageBlock& aData, unsigned aFlag);
    int GetOption(unsigned aOption, void* aValue);
    int SetOption(unsigned aOption, void* aValue);
    virtual void Destory();

    // IConnectionSink
    void OnReceiveData(CRtMessageBlock& aData, IConnection* aConnection) override;
    void OnDisconnect(int aReason, IConnection* aConnection) override;
    void OnSend(IConnection* aConnection) override;

    int CanSend() const { return m_bCanSend; }
    int IsUnreliable() const { return m_bUnreliable; }

protected:
    // Drops the session and the connection.
    void Destory_i();

    CRtAutoPtr<CIM> m_im;
    CRtAutoPtr<IConnection> m_connection;
    int m_bCanSend;
    int m_bUnreliable;
    int m_isReliable;
};

// Its traffic and teardown run on the network thread; only its loss returns to the session's thread.
class CIMAssistantConnection : public CIMConnection {
public:
    CIMAssistantConnection(CIM* aSession, IConnection* aConnection);

    // Has the network thread re-bind the connection onto the transport beneath the provider's
    // thread proxy and waits for it; called once the port holds its reference.
    void Start();
    void Initialize_net(IRtTransport* alowConn);
    void Destory() override;
    void OnDisconnect(int aReason, IConnection* aConnection) override;
};

class CIMPort : public CRtReferenceControlT<CRtMutexThread> {
public:
    // Send buffer of the command connection.
    enum : unsigned { COMMAND_SEND_BUFFER = 8192 };
    // Bigger messages are logged with their type, and sent.
    enum : unsigned { LARGE_SEND = 10240 };

    explicit CIMPort(CIM* aSession);
    ~CIMPort() override;

    // aReliable 1: the command connection, 0: the assistant connection (10015 when the slot is
    // taken); a null connection destroys both for 1, the assistant connection for 0.
    int SetConnection(IConnection* aConnection, int aReliable);
    // Encodes the message (10008 for none) and sends it behind aWrapType (IM_WRAP_NONE: bare).
    template <class PduT>
    int SendData(PduT* pdu, unsigned aFlag, int aWrapType);
    // Flag 3 on the assistant connection (10015 without it), any other on the command connection
    // (10008 without it).
    int SendData(CRtMessageBlock& aData, unsigned aFlag, int aWrapType);
    // Options of the command connection; 10015 without it.
    int GetOption(unsigned aOption, void* aValue);
    void DestroyDataTransport();
    void Destory();

    CIMConnection* GetCommandConnection() const { return m_reliable_connection.Get(); }
    CIMAssistantConnection* GetAssistantConnection() const { return m_assistant_connection.Get(); }

private:
    CIM* m_pSession;
    CRtAutoPtr<CIMConnection> m_reliable_connection;
    CRtAutoPtr<CIMAssistantConnection> m_assistant_connection;
};

template <class PduT>
int CIMPort::SendData(PduT* pdu, unsigned aFlag, int aWrapType) {
    RT_ASSERTE_RETURN(pdu, RT_ERROR_INVALID_ARG);
    CRtMessageBlock block(static_cast<unsigned>(pdu->GetLength()));
    int rv = pdu->Encode(block);
    if (RT_SUCCEEDED(rv)) rv = SendData(block, aFlag, aWrapType);
    // A chat message links its payload behind the block as further segments.
    block.DestroyChained();
    return rv;
}
