// IIMClient: the IM component's operations as the conference manager and the JNI bridge call them,
// on the main worker thread; IIMClientSink: its events, raised on that thread.
#pragma once

#include <vector>

#include "IIM.h"

class IIMClient {
public:
    virtual int GetSelfID(unsigned int* aOut) = 0;
    // One server address text is used (aServerCount 1); a null one logs in with an empty address.
    virtual int LoginIM_(char const* aClusterId, int aServerCount, char const* aServers, char const* aUserName,
                         char const* aSiteName, unsigned long aUserId, unsigned long aSiteId,
                         char const* aSecondText, char const* aThirdText, bool aSingleServer, int aPingType) = 0;
    virtual int Logoff() = 0;
    virtual int SetPresence(int aPresence) = 0;
    virtual int SendIMChat(unsigned long aUserId, char const* aData, int aLength) = 0;
    virtual int SubscribeUserStatus(std::vector<im_User> aUsers) = 0;

protected:
    virtual ~IIMClient() = default;
};

class IIMClientSink {
public:
    // aLength bytes of UTF-16LE text.
    virtual void OnReviceIMMsg(char const* aData, int aLength) = 0;
    // The presence list text, zero-terminated.
    virtual void OnUserStatus(char const* aXml, int aLength) = 0;
    // The IM server's login answer, -1 when no IM server is available, or why the session ended.
    virtual void OnLoginIM(int aResult) = 0;
    virtual void OnPresence(unsigned long aUserId, int aStatus) = 0;
    virtual void OnOfflineNotice() = 0;

protected:
    virtual ~IIMClientSink() = default;
};
