// IRtHttpAuthInfoGetter: where HTTP authentication gets a user name and password;
// CRtHttpAuthInfoGetterByUpperLayer: the source fed by the application layer, which a request
// off the main worker thread waits on.
#pragma once

#include "RtConditionVariable.h"
#include "RtEvent.h"
#include "RtMutex.h"
#include "RtObserver.h"
#include "RtString.h"

class IRtHttpAuthInfoGetter {
public:
    // Answers of GetAuthInfoBlocked.
    enum { AUTH_INFO_OK = 1, AUTH_INFO_NONE = 2 };

    // aType -1: only what is stored, never waits.
    virtual int GetAuthInfoBlocked(CRtString const& aShow, int aType, CRtString& aUserName,
                                   CRtString& aPassword, IRtObserver* aRequester) = 0;
    virtual void InterruptGetAuthInfoBlocked(IRtObserver* aRequester) = 0;
    virtual ~IRtHttpAuthInfoGetter() = default;
};

class CRtHttpAuthInfoGetterByUpperLayer : public IRtHttpAuthInfoGetter {
public:
    // Topics of the notifications to the application layer: show a credential request, end it.
    static char const* const s_pszTopicGet;
    static char const* const s_pszTopicInterrupt;

    static CRtHttpAuthInfoGetterByUpperLayer* Instance();

    CRtHttpAuthInfoGetterByUpperLayer();
    ~CRtHttpAuthInfoGetterByUpperLayer() override = default;

    // 1 with a user name, 2 without. Off the main worker thread, with an observer registered, the
    // application is notified and the call waits until credentials are set or it is interrupted.
    int GetAuthInfoBlocked(CRtString const& aShow, int aType, CRtString& aUserName, CRtString& aPassword,
                           IRtObserver* aRequester) override;
    // Wakes a waiting request, which then answers from what is stored.
    void InterruptGetAuthInfoBlocked(IRtObserver* aRequester) override;
    // Any thread; wakes a waiting request.
    void SetUserNameAndPassword(CRtString const& aUserName, CRtString const& aPassword);
    void RegisterNotifaction(IRtObserver* aObserver);

private:
    // Copies the stored credentials out: 1 with a user name, 2 without.
    int CopyOut_i(CRtString& aUserName, CRtString& aPassword);
    void Notify_i(char const* aTopic, CRtString const& aText);

    CRtMutexThread m_Mutex;
    CRtString m_strUserName;
    CRtString m_strPassword;
    IRtObserver* m_pUpperObserver = nullptr;
    CRtEventThread m_Event;
    bool m_bWaiting = false;
};

// Tells the application layer's observer of a credential request (on the main worker thread).
class CAuthInfoGetterEvent : public IRtEvent {
public:
    CAuthInfoGetterEvent(IRtObserver* aObserver, char const* aTopic, CRtString const& aText)
        : m_pObserver(aObserver), m_strTopic(aTopic), m_strText(aText) {}

    int OnEventFire() override;

private:
    IRtObserver* m_pObserver;
    CRtString m_strTopic;
    CRtString m_strText;
};
