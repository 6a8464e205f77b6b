// COrvoChannel: a conference or session channel (owner, id, type, name, reserved word);
// CUpdateChannel: a channel, the requesting node and the action.
#pragma once

#include "OrvoSID.h"
#include "UpdateRecord.h"

// Holds a channel's description and the update that wraps it with a requester and an action. Both
// are plain values: their setters copy and check nothing, and Encode and Decode carry the fields
// over the wire. An update owns its own copy of the channel, so later changes to the source
// channel do not reach it.
class COrvoChannel {
public:
    COrvoChannel() : m_type(0), m_dwReserved(0) {}
    // The channel id comes before the owner id here, while the members and the wire put the owner
    // first. Both have the same type, so swapped arguments would compile unnoticed.
    COrvoChannel(COrvoSID const& aChannelId, COrvoSID const& aOwnerId, unsigned char aType,
                 CRtString const& aName, unsigned aReserved)
        : m_ownerId(aOwnerId),
          m_channelId(aChannelId),
          m_type(aType),
          m_name(aName),
          m_dwReserved(aReserved) {}

    // A heap copy; the caller deletes it.
    COrvoChannel* clone() const { return new COrvoChannel(*this); }

    // The references returned by these getters last only as long as the channel and show later
    // changes to it.
    COrvoSID const& GetOwnerId() const { return m_ownerId; }
    COrvoSID const& GetChannelId() const { return m_channelId; }
    unsigned char GetType() const { return m_type; }
    CRtString const& GetName() const { return m_name; }
    unsigned GetReserved() const { return m_dwReserved; }
    void SetOwnerId(COrvoSID const& aOwnerId) { m_ownerId = aOwnerId; }
    void SetChannelId(COrvoSID const& aChannelId) { m_channelId = aChannelId; }
    void SetType(unsigned char aType) { m_type = aType; }
    void SetName(CRtString const& aName) { m_name = aName; }
    void SetReserved(unsigned aReserved) { m_dwReserved = aReserved; }

    int GetLength() const;
    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);

private:
    COrvoSID m_ownerId;
    COrvoSID m_channelId;
    unsigned char m_type;
    CRtString m_name;
    // The video component keeps its channel's SVC level here.
    unsigned m_dwReserved;
};

class CUpdateChannel {
public:
    // Starts with no action chosen; a sender sets one before encoding.
    CUpdateChannel() : m_nUpdateType(UPDATE_TYPE_NONE) {}
    CUpdateChannel(COrvoChannel const& aChannel, COrvoSID const& aRequester, int aUpdateType)
        : m_channel(aChannel), m_requester(aRequester), m_nUpdateType(aUpdateType) {}

    COrvoChannel const& GetChannel() const { return m_channel; }
    // Gives direct access to the held channel, so it can be changed in place without copying it
    // through SetChannel.
    COrvoChannel& GetChannel() { return m_channel; }
    COrvoSID const& GetRequester() const { return m_requester; }
    int GetUpdateType() const { return m_nUpdateType; }
    void SetChannel(COrvoChannel const& aChannel) { m_channel = aChannel; }
    void SetRequester(COrvoSID const& aRequester) { m_requester = aRequester; }
    void SetUpdateType(int aUpdateType) { m_nUpdateType = aUpdateType; }

    int GetLength() const;
    int Encode(CRtMessageBlock& aBlock) const;
    int Decode(CRtMessageBlock& aBlock);

private:
    COrvoChannel m_channel;
    COrvoSID m_requester;
    // Kept as an int but sent as a single byte.
    int m_nUpdateType;
};
