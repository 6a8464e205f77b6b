// Test kit of the video component's channel and SVC tests: named identifiers of the users and
// channels they play with, events and channel changes as short words, and a fixture started with
// the own channel known and the users in the roster data.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "VideoManagerKit.h"

namespace videotest {

// These identifiers must differ from each other and from the kit's own ones: Name uses them as
// case labels, and a duplicate wouldn't compile.
const unsigned kSvcNode = 0x01000400;
const unsigned kSvcChannel = 0x01000401;
const unsigned kMain = 0x01000402, kMinor = 0x01000403, kPlainMix = 0x01000404;
const unsigned kOtherNode = 0x01000500;
const unsigned kOtherChannel = 0x01000501;
const unsigned kSvcRole = 0x4000;
const unsigned kPrivileged = 0x80000000;

// Single bits of a channel's flag word, meant to be combined: SUB | FULL is 0x81, which Words
// prints as "0x81". The enum is unscoped, so they mix freely with plain unsigned values.
enum : unsigned { SUB = 0x1, MUST = 0x2, PAUSED = 0x4, BIT4 = 0x10, FULL = 0x80, LIVE = 0x20000 };

// Turns an identifier into the short word used in expected strings. Unknown values come out in
// hex, so 8 reads "0x8" and a failing comparison still shows the number.
inline std::string Name(unsigned long aId) {
    switch (aId) {
        case 0: return "0";
        case kOwnNode: return "me";
        case kOwnChannel: return "mine";
        case kRemoteNode: return "R";
        case kRemoteChannel: return "R1";
        case kSvcNode: return "S";
        case kSvcChannel: return "S1";
        case kMain: return "M1";
        case kMinor: return "M2";
        case kPlainMix: return "M0";
        case kOtherNode: return "O";
        case kOtherChannel: return "O1";
        default: {
            std::ostringstream out;
            out << std::hex << "0x" << aId;
            return out.str();
        }
    }
}

// The sink's events as short words: "dev R R1 0", "new R R1", "close R1", "full R1 1", "open 1",
// "live R1 0", "key 0".
inline std::string Words(std::vector<CEvent> const& aEvents) {
    std::ostringstream out;
    for (CEvent const& event : aEvents) {
        // The position is 0 until something is written, so the first entry gets no comma and an
        // empty list gives an empty string.
        if (out.tellp() > 0) out << ", ";
        switch (event.m_Kind) {
            case CEvent::DEVICE_UPDATE:
                out << "dev " << Name(event.m_nFirst) << " " << Name(event.m_nSecond) << " " << event.m_nThird;
                break;
            case CEvent::NEW_VIDEO: out << "new " << Name(event.m_nFirst) << " " << Name(event.m_nSecond); break;
            case CEvent::VIDEO_CLOSE: out << "close " << Name(event.m_nFirst); break;
            case CEvent::FULL_SCREEN: out << "full " << Name(event.m_nFirst) << " " << event.m_nSecond; break;
            case CEvent::OPEN_VIDEO: out << "open " << event.m_nFirst; break;
            case CEvent::CHANNEL_LIVE_UPDATE: out << "live " << Name(event.m_nFirst) << " " << event.m_nSecond; break;
            case CEvent::FORCE_KEY_FRAME: out << "key " << event.m_nFirst; break;
            case CEvent::SWITCH_TO_SOFT_DECODE: out << "softdecode " << Name(event.m_nFirst) << " " << event.m_nSecond; break;
            case CEvent::SWITCH_TO_SOFT_ENCODE: out << "softencode " << event.m_nFirst; break;
            case CEvent::LOOP_VIDEO: out << "loop " << event.m_nFirst; break;
            case CEvent::SYNC_LAYOUT: out << "layout " << event.m_nFirst; break;
            // A kind without a word of its own still shows up by number, so an unexpected event
            // can't go unnoticed in a comparison.
            default: out << "event" << int(event.m_Kind); break;
        }
    }
    return out.str();
}

// Channel changes as "action channel flags" ("3 R1 0x1").
inline std::string Words(std::vector<CUpdateChannel> const& aChanges) {
    std::ostringstream out;
    for (CUpdateChannel const& change : aChanges) {
        if (out.tellp() > 0) out << ", ";
        // Only the flags are in hex. The stream goes back to decimal afterwards, or the action of
        // the next change would be printed in hex as well.
        out << change.GetUpdateType() << " " << Name(change.GetChannel().GetChannelId().GetBuffer()) << " 0x"
            << std::hex << change.GetChannel().GetReserved() << std::dec;
    }
    return out.str();
}

// Resource changes as "action type name", text types with "/owner", number types with
// "=value/owner/third word" ("0 34 1,2,3,16/me", "0 24 =0x8/me/0").
inline std::string Words(std::vector<CUpdateResource> const& aChanges) {
    std::ostringstream out;
    for (CUpdateResource const& change : aChanges) {
        if (out.tellp() > 0) out << ", ";
        COrvoResource const& resource = change.GetRecord();
        out << change.GetUpdateType() << " " << resource.GetType() << " " << resource.GetName();
        // Text types carry their content in the name, so the owner is enough. For number types the
        // value goes through Name too: a user's identifier reads as its short word and 8 as "0x8",
        // while the third word stays decimal.
        if (COrvoResource::IsTextType(resource.GetType()))
            out << "/" << Name(resource.GetSecondWord());
        else
            out << "=" << Name(resource.GetValue()) << "/" << Name(resource.GetSecondWord()) << "/"
                << resource.GetThirdWord();
    }
    return out.str();
}

inline COrvoChannel Mixed(unsigned aId, char const* aName) {
    return COrvoChannel(COrvoSID(aId), COrvoSID(kSvcNode), CVideoManager::CHANNEL_TYPE_MIXED, aName, 0);
}

// A number resource: the name is empty and the value carries the content. MixSelection is the
// reverse, with the content in the name, value 0 and the SVC node as owner.
inline COrvoResource SyncResource(unsigned aValue, unsigned aOwner) {
    COrvoResource resource;
    resource.Reset(CVideoManager::RES_SYNC_VIDEO, "", aValue, aOwner, 0);
    return resource;
}

inline COrvoResource MixSelection(char const* aName) {
    COrvoResource resource;
    resource.Reset(CVideoManager::RES_MIX_VIDEO, aName, 0, kSvcNode, 0);
    return resource;
}

// Tests call Start, act on the manager, and compare Events, Sent or SentResources with expected
// strings. Forget begins a new span to observe. The using lines make the base fixture's helpers
// public here.
class ChannelFixture : public VideoManagerFixture {
public:
    using VideoManagerFixture::Change;
    using VideoManagerFixture::Resource;
    CVideoManager& Manager() { return m_manager; }

    // Enrolled with the own channel known, the other users in the roster data, nothing recorded yet.
    void Start(bool aMix = false, unsigned aOwnRole = 0) {
        m_manager.SetMixVideoFlag(aMix);
        EnrolWithOwnChannel();
        COrvoRosterInfo self;
        self.SetNodeId(COrvoSID(kOwnNode));
        self.SetRole(aOwnRole);
        m_manager.SetUserInfo(self);
        PutUser(kOwnNode, aOwnRole);
        PutUser(kRemoteNode);
        PutUser(kSvcNode, kSvcRole);
        PutUser(kOtherNode);
        Forget();
    }
    std::string Events() { return Words(m_sink.Events()); }
    std::string Sent() {
        // Held in one local vector so that both iterators below belong to the same container. The
        // mark must not lie beyond the end of the list.
        std::vector<CUpdateChannel> all = m_pSession->ChannelChanges();
        return Words(std::vector<CUpdateChannel>(all.begin() + static_cast<long>(m_sentBefore), all.end()));
    }
    std::string SentResources() {
        std::vector<CUpdateResource> const& all = m_pSession->m_resources;
        return Words(std::vector<CUpdateResource>(all.begin() + static_cast<long>(m_resourcesBefore), all.end()));
    }
    // The sink's events are really cleared, while the session's lists stay whole and are only
    // marked at their present size. With 3 changes recorded, Sent starts at the fourth.
    void Forget() {
        m_sink.Clear();
        m_sentBefore = m_pSession->ChannelChanges().size();
        m_resourcesBefore = m_pSession->m_resources.size();
    }

protected:
    size_t m_sentBefore = 0;
    size_t m_resourcesBefore = 0;
};

}  // namespace videotest
