// CChat: the chat component: sends and receives the meeting's text messages through the chat
// session, keeps the session's members by node id and tells the application. Runs on the main
// worker thread: application calls and session events alike.
#pragma once

#include <map>

#include "ComponentBase.h"
#include "IChat.h"
#include "ISessionClient.h"

class IConfData;

class CChat : public IChat, public IComponentBaseEx, public ISessionClientSink {
public:
    CChat();
    ~CChat() override;
    CChat(CChat const&) = delete;
    CChat& operator=(CChat const&) = delete;

    // IChat
    int SendData(unsigned int aNodeId, char const* aSender, int aSenderLength, char const* aMessage,
                 int aMessageLength, bool aToAll) override;
    int SendChatPermission(int) override { return 0; }

    // IComponentBaseEx
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_CHAT; }
    // Holds the session (a reference while held), opens it and enrols; 10005 for none.
    int Attach(ISessionClient* aSession) override;
    int Detach(int) override { return 0; }
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    int SetSecurity(bool) override { return 0; }
    int BeginRecord(bool) override { return 0; }
    int SetH323UserInside(bool) override { return 0; }
    int SetSvcSupportFlag(bool) override { return 0; }

    void SetSink(IChatSink* aSink) { m_pSink = aSink; }
    void SetConfData(IConfData* aConfData) { m_pConfData = aConfData; }

    // ISessionClientSink
    void OnEnrollConfirm(int aResult, COrvoSID const& aUserID, COrvoSID const& aSvrID,
                         COrvoSID const& aTopID) override;
    void OnDetach(int) override {}
    void OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aRosters) override;
    void OnUpdateResource(unsigned, CUpdateResource const*) override {}
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) override;
    void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                       unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned aLost) override;
    void OnQueryUserID(COrvoSID const&, COrvoSID const&) override {}
    void OnUpdateVideo(unsigned) override {}

private:
    // One member of the chat session.
    struct tagChatUserInfo {
        unsigned nodeId;
        COrvoSID sessionId;
    };

    int DataEncryption() const;
    COrvoSID Destination(unsigned aNodeId, bool aToAll) const;

    ISessionClient* m_pSession;
    CSessRosterInfo m_self;
    COrvoSID m_allChannel;
    COrvoSID m_allUserChannel;
    COrvoSID m_serverId;
    COrvoSID m_topServerId;
    IChatSink* m_pSink;
    IConfData* m_pConfData;
    std::map<unsigned, tagChatUserInfo> m_members;
    COrvoRosterInfo m_userInfo;
};
