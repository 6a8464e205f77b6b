// IChat: the chat of a meeting as the application drives it (to everybody or to one user);
// IChatSink: the application's events from it.
#pragma once

class IChatSink {
public:
    virtual void OnChannelReady() = 0;
    // The texts are the sender's bytes (normally UTF-16LE), lent for the call.
    virtual void OnReceiveData(unsigned int aNodeId, char const* aSender, int aSenderLength,
                               char const* aMessage, int aMessageLength, bool aToAll) = 0;
    virtual void OnReceivePermission(int aPermission) = 0;

protected:
    ~IChatSink() = default;
};

class IChat {
public:
    // aSenderLength and aMessageLength bytes of the two texts; -1 without a session, 10008 for a
    // null text or a negative length.
    virtual int SendData(unsigned int aNodeId, char const* aSender, int aSenderLength, char const* aMessage,
                         int aMessageLength, bool aToAll) = 0;
    // Sends nothing.
    virtual int SendChatPermission(int aPermission) = 0;
    virtual ~IChat() = default;
};
