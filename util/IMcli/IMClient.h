// CIMClient: the IM component's implementation. It creates the one IM session at the first login,
// forwards the IM operations to it and passes the session's events on to the component's sink.
#pragma once

#include "IIMClient.h"
#include "RtTimerWrapper.h"

// Has two faces: the component calls it through IIMClient, and the session calls it back through
// IIMSink. It lives on the heap, owned by the component, and must outlive the session that points
// to it.
class CIMClient : public IIMClient, public IIMSink, public CRtTimerWrapperSink {
public:
    CIMClient();
    ~CIMClient() override;

    // IIMClient
    int GetSelfID(unsigned int* aOut) override;
    int LoginIM_(char const* aClusterId, int aServerCount, char const* aServers, char const* aUserName,
                 char const* aSiteName, unsigned long aUserId, unsigned long aSiteId, char const* aSecondText,
                 char const* aThirdText, bool aSingleServer, int aPingType) override;
    int Logoff() override;
    int SetPresence(int aPresence) override;
    int SendIMChat(unsigned long aUserId, char const* aData, int aLength) override;
    int SubscribeUserStatus(std::vector<im_User> aUsers) override;

    // Can be called at any time, also before a session exists; the new sink applies from the next
    // event on.
    void SetSink(IIMClientSink* aSink);
    IIMClientSink* GetSink() const { return m_IMClientSink; }
    // Accepts any option and ignores it.
    int SetOption(unsigned int aOption, void* aValue);

    // IIMSink
    void OnReceiveData(COrvoSID const& aSource, COrvoSID const& aDestination, DATA_Priority aPriority,
                       unsigned int aFlag, unsigned int aLength, unsigned char* aData) override;
    // These session events have no counterpart in IIMClientSink. The empty bodies are needed
    // because the base methods are pure virtual.
    void OnSessionCreateConfirm(int, CSessionKey const&, CRtString const&, ISessionClient*) override {}
    void OnSessionCreateIndication(COrvoSID const&, CSessionKey const&, CRtString const&, ISessionClient*) override {}
    void OnSessionClose(int, CSessionKey const&, COrvoSID const&) override {}
    void OnOptionUpdate(unsigned int, void*) override {}
    void OnDelayTime(unsigned int, unsigned int) override {}
    void OnReceiveIMMsg(char const* aData, int aLength) override;
    void OnUserStatus(char const* aXml, int aLength) override;
    void OnLoginIM(int aResult) override;
    void OnPresence(unsigned long aUserId, int aStatus) override;
    void OnOfflineNotice() override;

    // CRtTimerWrapperSink; never scheduled.
    void OnTimer(CRtTimerWrapper*) override {}

    // Null until the first login has created a session.
    IIM* GetSession() const { return m_pIM; }

private:
    // Holds one counted reference, given back through IIM::DestoryInstance in the destructor.
    // Logoff keeps it, so a later login finds the same session.
    IIM* m_pIM;
    // Not owned; null means events are dropped.
    IIMClientSink* m_IMClientSink;
};
