// CRtRudpSplitList: the fragments of split messages received so far, one split channel per split
// id, joined into one packet when the last one comes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>

#include "RtMemoryPool.h"
#include "RtRudpPacket.h"

class CRtRudpSplitList {
public:
    enum {
        // Messages being joined at once; a peer that keeps more incomplete is not served.
        MAX_CHANNELS = 64,
        // An unreliable message missing a fragment this long is given up.
        STALE_TIMEOUT_US = 10 * 1000 * 1000,
    };

    explicit CRtRudpSplitList(CRtMemoryPoolT<RtRudpPacket>& aPool) : m_Pool(aPool) {}
    ~CRtRudpSplitList() { Clear(); }
    CRtRudpSplitList(CRtRudpSplitList const&) = delete;
    CRtRudpSplitList& operator=(CRtRudpSplitList const&) = delete;

    // Takes aFragment (checked: index below count, count within the limit). The whole packet when
    // it was the last missing one, else null; a fragment that does not belong is returned to the
    // pool.
    RtRudpPacket* Add(RtRudpPacket* aFragment, uint64_t aNow);
    // Drops the unreliable split channels whose last fragment came more than 10 s before aNow.
    void RemoveStaleUnreliable(uint64_t aNow);
    void Clear();
    size_t GetChannelCount() const { return m_Channels.size(); }

private:
    struct CChannel {
        uint64_t m_LastTime = 0;
        uint16_t m_wCount = 0;
        RtRudpReliability m_Reliability = RTRUDP_UNRELIABLE;
        std::map<uint16_t, RtRudpPacket*> m_Fragments;  // by split index
    };

    bool Accepts(CChannel const& aChannel, RtRudpPacket const& aFragment) const;
    RtRudpPacket* Join(CChannel& aChannel, uint64_t aNow);
    void Drop(CChannel& aChannel);

    CRtMemoryPoolT<RtRudpPacket>& m_Pool;
    std::map<uint16_t, CChannel> m_Channels;  // by split id
};
