// IChatComponent: the chat component (type 4) as the container makes it and the application holds
// it: a facade over one CChat.
#pragma once

#include <memory>

#include "ComponentBase.h"
#include "IChat.h"

class CChat;
class IConfData;

class IChatComponent : public IChat, public IComponentBaseEx {
public:
    IChatComponent();
    ~IChatComponent() override;
    IChatComponent(IChatComponent const&) = delete;
    IChatComponent& operator=(IChatComponent const&) = delete;

    static int CreateInstance(IChatComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IChatComponent** aComponent) { return DeleteComponent(aComponent); }

    int SendData(unsigned int aNodeId, char const* aSender, int aSenderLength, char const* aMessage,
                 int aMessageLength, bool aToAll) override;
    int SendChatPermission(int aPermission) override;

    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_CHAT; }
    int SetSecurity(bool) override { return 0; }
    int BeginRecord(bool aBegin) override;
    int SetH323UserInside(bool) override { return 0; }
    int SetSvcSupportFlag(bool) override { return 0; }
    // The local entry stays out of the chat.
    int SetUserInfo(COrvoRosterInfo const&) override { return 0; }
    virtual void SetSink(IChatSink* aSink);
    virtual int SetConfData(IConfData* aConfData);

private:
    std::unique_ptr<CChat> m_pChat;
};
