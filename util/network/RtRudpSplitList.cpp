/*
 * Collects the fragments of split messages and returns one joined packet when a message is
 * complete. Add files a fragment under its split id, and Join chains the payloads once the count
 * is reached. The list owns the fragments it holds: each goes back to the pool through Join, Drop
 * or a refusal in Add, except the one Join hands to the caller as the whole packet.
 */
#include "RtRudpSplitList.h"

#include "RtMessageBlock.h"
#include "RtRudpTrace.h"

RtRudpPacket* CRtRudpSplitList::Add(RtRudpPacket* aFragment, uint64_t aNow) {
    auto found = m_Channels.find(aFragment->m_wSplitId);
    if (found == m_Channels.end()) {
        if (m_Channels.size() >= MAX_CHANNELS) {
            RT_RUDP_WARNING_TRACE("CRtRudpSplitList::Add, too many split packets! splitPacketID="
                                  << aFragment->m_wSplitId << " this=" << this);
            m_Pool.Free(aFragment);
            return nullptr;
        }
        CChannel channel;
        // The first fragment to arrive, whatever its index, fixes the count that later ones must
        // match.
        channel.m_wCount = aFragment->m_wSplitCount;
        channel.m_Reliability = aFragment->m_Reliability;
        found = m_Channels.emplace(aFragment->m_wSplitId, std::move(channel)).first;
    }
    CChannel& channel = found->second;
    if (!Accepts(channel, *aFragment)) {
        m_Pool.Free(aFragment);
        return nullptr;
    }
    channel.m_Fragments.emplace(aFragment->m_wSplitIndex, aFragment);
    // An accepted fragment restarts the stale timeout; a refused one has already returned above.
    channel.m_LastTime = aNow;
    // Indices are distinct and below the count, so reaching the count means that none is missing.
    if (channel.m_Fragments.size() < channel.m_wCount) return nullptr;
    RtRudpPacket* whole = Join(channel, aNow);
    m_Channels.erase(found);
    return whole;
}

bool CRtRudpSplitList::Accepts(CChannel const& aChannel, RtRudpPacket const& aFragment) const {
    // Fragments that disagree on the count are not parts of one message.
    return aFragment.m_wSplitCount == aChannel.m_wCount &&
           aChannel.m_Fragments.count(aFragment.m_wSplitIndex) == 0;
}

RtRudpPacket* CRtRudpSplitList::Join(CChannel& aChannel, uint64_t aNow) {
    // The map is sorted by split index, so payloads are joined in message order even if the
    // fragments came as 2, 0, 1. Fragment 0 becomes the whole packet and lends it its header
    // fields.
    auto it = aChannel.m_Fragments.begin();
    RtRudpPacket* whole = it->second;
    CRtMessageBlock* payload = whole->m_pPayload;
    unsigned length = whole->m_dwLength;
    whole->m_pPayload = nullptr;
    for (++it; it != aChannel.m_Fragments.end(); ++it) {
        RtRudpPacket* fragment = it->second;
        if (fragment->m_pPayload) {
            if (payload)
                payload->Append(fragment->m_pPayload);
            else
                payload = fragment->m_pPayload;
            length += fragment->m_dwLength;
            // The payload now belongs to the joined chain, so it is detached before the fragment
            // goes back to the pool, where it would otherwise be released.
            fragment->m_pPayload = nullptr;
            fragment->m_dwLength = 0;
        }
        m_Pool.Free(fragment);
    }
    aChannel.m_Fragments.clear();
    whole->m_pPayload = payload;
    whole->m_dwLength = length;
    // A count of 0 makes IsSplit() false, so the result passes for a packet that was never cut.
    whole->m_wSplitCount = 0;
    whole->m_wSplitIndex = 0;
    whole->m_CreationTime = aNow;
    return whole;
}

void CRtRudpSplitList::RemoveStaleUnreliable(uint64_t aNow) {
    for (auto it = m_Channels.begin(); it != m_Channels.end();) {
        CChannel& channel = it->second;
        // The first time comparison guards the unsigned subtraction: if the clock was set back,
        // the difference would wrap to a huge value and drop a live channel. Reliable channels
        // stay until they are complete or Clear is called.
        bool stale = !RtRudpIsReliable(channel.m_Reliability) && aNow > channel.m_LastTime &&
                     aNow - channel.m_LastTime > STALE_TIMEOUT_US;
        if (!stale) {
            ++it;
            continue;
        }
        Drop(channel);
        it = m_Channels.erase(it);
    }
}

void CRtRudpSplitList::Drop(CChannel& aChannel) {
    // The map holds bare pointers, so erasing a channel without this step would lose its packets
    // to the pool.
    for (auto& entry : aChannel.m_Fragments) m_Pool.Free(entry.second);
    aChannel.m_Fragments.clear();
}

void CRtRudpSplitList::Clear() {
    for (auto& entry : m_Channels) Drop(entry.second);
    m_Channels.clear();
}
