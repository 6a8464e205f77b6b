// CJNIImClient: the IM call wrapper. From a Java thread each call is sent to the main worker thread
// with copies of its texts (the Java caller waits until it has run there) and returns the hand-off's
// result; on the main worker thread it calls the conference manager at once and returns its result.
#pragma once

#include <atomic>

#include "JNIBase.h"

class CRtMessageBlock;
class IConfManager;
class IIMClientComponent;

class CJNIImClient : public CJNIBase {
public:
    CJNIImClient(CRtThread* aMainThread, IIMClientComponent* aComponent, IConfManager* aManager);
    CJNIImClient(CRtThread* aMainThread, IIMClientComponent* aComponent);
    virtual ~CJNIImClient();

    virtual int GetIMOrgaztion(char const* aParentNodeId);
    virtual int GetIMUserInfo(int aUserId);
    virtual int SetIMUserInfo(int aUserId, char const* aDuty);
    virtual int Web_GetIMServerList(unsigned long aValue);
    virtual int LoginIM(char const* aUserName, char const* aSecondText, int aPingType);
    virtual int LogoffIM();
    virtual int SetPresence(int aPresence);
    // Exactly aLength bytes of aData go on.
    virtual int SendIMChat(unsigned long aUserId, char const* aData, int aLength);
    virtual int SubscribeUserStatus();
    virtual int GetUserOrg();

    // After an exit the component and the manager are gone: no call may reach them.
    void ClearTargets();

private:
    // Logs the hand-off of the named operation and sends it.
    int Send(char const* aOperation, Function::Functor* aFunctor);
    int GetIMOrgaztion_sync(CRtMessageBlock* aText);
    int SetIMUserInfo_sync(int aUserId, CRtMessageBlock* aText);
    int LoginIM_sync(CRtMessageBlock* aUserName, CRtMessageBlock* aSecondText, int aPingType);
    int SendIMChat_sync(unsigned long aUserId, CRtMessageBlock* aData);
    int Web_GetIMServerList_sync(unsigned long aValue);

    std::atomic<IIMClientComponent*> m_pImClient;
    std::atomic<IConfManager*> m_pConfManager;
};
