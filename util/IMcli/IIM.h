// IIM: one IM session for one user outside meetings (controller ping, command connection, login,
// keep-alive, presence and chat), made and found through the process-wide IM provider; IIMSink: its
// events, raised on the thread that created the session; im_User: one user id as text.
#pragma once

#include <vector>

#include "CmUserID.h"
#include "OrvoSID.h"
#include "OrvoSvrPduBase.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "SessionKey.h"

class IIM;
class ISessionClient;

struct im_User {
    CRtString m_strUserId;
};

class IIMSink {
public:
    virtual void OnReceiveData(COrvoSID const& aSource, COrvoSID const& aDestination, DATA_Priority aPriority,
                               unsigned int aFlag, unsigned int aLength, unsigned char* aData) = 0;
    virtual void OnSessionCreateConfirm(int aResult, CSessionKey const& aKey, CRtString const& aName,
                                        ISessionClient* aSession) = 0;
    virtual void OnSessionCreateIndication(COrvoSID const& aCreator, CSessionKey const& aKey,
                                           CRtString const& aName, ISessionClient* aSession) = 0;
    virtual void OnSessionClose(int aReason, CSessionKey const& aKey, COrvoSID const& aSource) = 0;
    virtual void OnOptionUpdate(unsigned int aOption, void* aValue) = 0;
    virtual void OnDelayTime(unsigned int aCount, unsigned int aSeconds) = 0;
    // aLength bytes of UTF-16LE text as the sender's client wrote them.
    virtual void OnReceiveIMMsg(char const* aData, int aLength) = 0;
    // The presence list text, zero-terminated.
    virtual void OnUserStatus(char const* aXml, int aLength) = 0;
    // The server's login answer, -1 when no IM server is available, or why the session ended.
    virtual void OnLoginIM(int aResult) = 0;
    virtual void OnPresence(unsigned long aUserId, int aStatus) = 0;
    virtual void OnOfflineNotice() = 0;
    virtual ~IIMSink() = default;
};

class IIM : public IRtReferenceControl {
public:
    virtual ~IIM() = default;
    virtual int CreateIM(IIMSink const* aSink, IIM*& aOut) = 0;
    virtual int Logoff() = 0;
    // aSecondText is kept and never sent.
    virtual int LoginIM_(CRtString const& aClusterId, int aServerCount, CRtString const* aServers,
                         CRtString const& aUserName, CRtString const& aSiteName, unsigned long aUserId,
                         unsigned long aSiteId, CRtString const& aSecondText, CRtString const& aThirdText,
                         bool aSingleServer, int aPingType) = 0;
    virtual int SetPresence(int aPresence) = 0;
    // User id 0 sends to every online user and leaves the text for users coming online.
    virtual int SendIMChat(unsigned long aUserId, char const* aData, int aLength) = 0;
    virtual int SubscribeUserStatus(std::vector<im_User>& aUsers) = 0;
    virtual int SendData(COrvoSID const& aDestination, DATA_Priority aPriority, unsigned int aFlag,
                         unsigned int aLength, unsigned char* aData) = 0;
    virtual int SetOption(unsigned int aOption, void* aValue) = 0;
    virtual int GetOption(unsigned int aOption, void* aValue) = 0;

    // 0 with a new session holding one reference for the caller, 10012 with the existing one of
    // the pair (one more reference), 10007 when none can be made.
    static int CreateInstance(CRtString const& aConfId, CCmUserID const& aUser, unsigned int aSpeedThreshold,
                              IIMSink const* aSink, IIM*& aOut);
    // Unlists the session, tears it down and drops the caller's reference.
    static void DestoryInstance(IIM* aSession);
};
