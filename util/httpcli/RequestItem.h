// CRequestItem: one request of a site (key, verb, header, object name, body, answer and result);
// CRTTPItem: the same carried out over one HTTP client channel on the worker thread.
#pragma once

#include <atomic>
#include <vector>

#include "RtChannelHttpInterface.h"
#include "RtConditionVariable.h"
#include "RtMutex.h"
#include "RtReferenceControl.h"
#include "RtString.h"

class CSiteClient;

// Milliseconds from the time of day, kept in 32 bits (it wraps; ages are taken unsigned).
unsigned GetTickCount();

class CRequestItem : public CRtReferenceControlT<CRtMutexThread> {
public:
    enum { STATUS_NONE = 0, STATUS_DONE = 5 };

    // The verb is trimmed and upper-cased; a bodiless POST moves its query into the body.
    CRequestItem(CRtString const& aObjectName, CSiteClient& aSite, CRtString const& aVerb, CRtString const& aHeader,
                 void const* aData, unsigned aLength);
    ~CRequestItem() override;

    virtual void Clear(int aFull);
    virtual CRtString GetDetail();
    void ResetTimeOut() { m_dwStartTime = GetTickCount(); }

    unsigned long GetKey() const { return m_dwKey; }
    CSiteClient& GetSite() const { return m_Site; }
    CRtString const& GetVerb() const { return m_strVerb; }
    CRtString const& GetHeader() const { return m_strHeader; }
    CRtString const& GetObjectName() const { return m_strObjectName; }
    std::vector<char> const& GetBody() const { return m_Body; }
    unsigned GetStartTime() const { return m_dwStartTime; }
    bool IsDone() const { return m_Status.load() == STATUS_DONE; }
    void SetDone() { m_Status.store(STATUS_DONE); }

    bool m_bAsync = false;
    bool m_bAnswered = false;
    bool m_bUseProxy = false;
    CRtString m_strAnswer;
    int m_nResult = 0;
    // A synchronous request's own completion, so a late one can never end another request's wait.
    CRtEventThread m_Completed;

    // Keys run 1, 2, 3 ... through the process life.
    static std::atomic<unsigned long> s_key;

protected:
    // The last reference may drop on any thread: deletion moves to the worker, which owns the channel.
    void OnReferenceDestory() override;

private:
    unsigned long m_dwKey;
    std::atomic<unsigned> m_Status{STATUS_NONE};
    CRtString m_strVerb;
    CRtString m_strHeader;
    CRtString m_strObjectName;
    std::vector<char> m_Body;
    CSiteClient& m_Site;
    unsigned m_dwStartTime;
};

class CRTTPItem : public CRequestItem, public IRtChannelSink {
public:
    using CRequestItem::CRequestItem;
    ~CRTTPItem() override;

    void Clear(int aFull) override;
    // Opens the channel; false when it could not be opened (the result is then set).
    bool Open(IRtChannelHttpClient* aChannel);

    void OnConnect(int aReason, IRtChannel* aChannel) override;
    void OnReceive(CRtMessageBlock& aData, IRtTransport* aTransport, CRtTransportParameter* aParam) override;
    void OnSend(IRtTransport*, CRtTransportParameter*) override {}
    void OnDisconnect(int aReason, IRtTransport* aTransport) override;

    void AddReceived(unsigned aLength) { m_dwReceived += aLength; }

private:
    int SendRequest();
    void CloseChannel(int aReason);

    IRtChannelHttpClient* m_pChannel = nullptr;
    unsigned m_dwReceived = 0;
};
