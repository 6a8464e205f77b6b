// CJNIConfClient: the conference-control call wrapper. From a Java thread its actions are posted
// to the main worker thread (the native returns at once) and its queries run on the caller's thread;
// on the main worker thread (a native called from inside a callback) it calls the component at once
// and returns the component's own result.
#pragma once

#include <atomic>

#include "IConfClient.h"
#include "JNIBase.h"
#include "RtMutex.h"

class CRtMessageBlock;
class IConfManager;

class CJNIConfClient : public IConfClient, public CJNIBase {
public:
    CJNIConfClient(CRtThread* aMainThread, IConfClient* aComponent, IConfManager* aManager);
    CJNIConfClient(CRtThread* aMainThread, IConfClient* aComponent);
    virtual ~CJNIConfClient();

    // Posted with a copy of the XML; the outcome comes as OnJoinConference.
    int JoinConference(char const* aXml, int aLength) override;
    int LeaveConference(int aMode) override;
    // On the caller's thread, under the wrapper's mutex; nothing written without a component.
    int GetSelfID(unsigned int* aNodeId) override;
    int CloseConference() override;
    // On the caller's thread; 0 without a component.
    int IsSupportSvc() override;
    int IsSupportCloudRecord() override;
    int SetMeetingBox() override;
    int SetMixVideo() override;

    // After an exit the component and the manager are gone: no call may reach them.
    void ClearTargets();

private:
    void JoinConference_sync(CRtMessageBlock* aXml);
    // Whether the caller is the main worker thread, asked of the thread object each time.
    bool OnMainThread() const;
    // Logs the hand-off of the named operation and posts it.
    int Post(char const* aOperation, Function::Functor* aFunctor);
    // An action without arguments: the component's on the main worker thread (-1 without one),
    // else this wrapper's own operation posted there.
    int CallOrPost(char const* aOperation, int (IConfClient::*aComponentOperation)(),
                   int (CJNIConfClient::*aOwnOperation)());

    CRtMutexThread m_Mutex;
    std::atomic<IConfClient*> m_pConfClient;
    std::atomic<IConfManager*> m_pConfManager;
};
