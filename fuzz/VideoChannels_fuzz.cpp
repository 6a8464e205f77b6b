// Turns its input into a run of channel changes (every action and channel type), resource changes
// (types 22 to 39, every action), type-32 size messages and 500 ms ticks against one video
// component on a fake session. Beyond no crash and no leak: every channel change the component
// sends names a channel it keeps (or the one the operation removed: its removal may unsubscribe a
// level channel that was named its own source), and the own channel id is only ever learnt from
// the add change of a kept channel of this user.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "FakeConfData.h"
#include "FakeSession.h"
#include "OrvoAVCVideoPdu.h"
#include "RtMessageBlock.h"
#include "RtThreadManager.h"
#include "RtTimerQueueBase.h"
#include "TestSupport.h"
#include "VideoManager.h"
#include "VideoSinkRecorder.h"

namespace {

const unsigned kOwnNode = 0x01000200;
// Nodes of the pool: this user, two plain users, an SVC user.
const unsigned kNodes[] = {kOwnNode, 0x01000300, 0x01000400, 0x01000500};
const unsigned char kTypes[] = {5, 6, 4, 30};
const char* const kNames[] = {"\x01", "cam", "mix_1", "mix_2", "mix", "def_channel_all", ""};

// The input read byte by byte; zeros once it is used up.
class CInput {
public:
    CInput(uint8_t const* aData, size_t aSize) : m_data(aData), m_size(aSize) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    unsigned Word() {
        unsigned word = 0;
        for (int i = 0; i < 4; ++i) word = (word << 8) | Byte();
        return word;
    }
    unsigned Node() { return kNodes[Byte() % 4]; }
    unsigned Channel() { return Node() | (Byte() % 3); }
    // An id of the pool, or a channel of it.
    unsigned Id() { return Byte() % 2 ? Channel() : Node(); }

private:
    uint8_t const* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct CVideoTarget {
    CVideoTarget() : queue(static_cast<CRtTimerQueueBase*>(CRtThreadManager::Instance()->GetThreadTimerQueue(0))) {
        session = bus.AddSession(CSessionKey(0x20, 1), COrvoSID(kOwnNode));
        for (unsigned node : kNodes) {
            COrvoRosterInfo user;
            user.SetNodeId(COrvoSID(node));
            user.SetRole(node == 0x01000400 ? 0x4000 : node == 0x01000500 ? 0x80000000 : 0);
            confData.Put(user);
        }
        COrvoRosterInfo self;
        self.SetNodeId(COrvoSID(kOwnNode));
        manager.SetSink(&sink);
        manager.SetConfData(&confData);
        manager.SetUserInfo(self);
        manager.Attach(session);
        bus.Pump();
    }

    rttest::CFakeClock clock;
    CRtTimerQueueBase* queue;
    rttest::CFakeSessionBus bus;
    rttest::CFakeSession* session;
    rttest::CFakeConfData confData;
    rttest::CVideoSinkRecorder sink;
    CVideoManager manager;
    unsigned ownAdded = 0;  // the channel of this user the current operation added (0: none)
    unsigned removed = 0;   // the channel the current operation removed (0: none)
};

CVideoTarget* s_target = nullptr;

void DetachTarget() { s_target->manager.Detach(0); }

void ChannelChange(CVideoTarget& aTarget, CInput& aIn) {
    unsigned id = aIn.Channel();
    unsigned owner = aIn.Byte() % 4 ? id & ~0xFFu : aIn.Node();
    COrvoChannel channel(COrvoSID(id), COrvoSID(owner), kTypes[aIn.Byte() % 4], kNames[aIn.Byte() % 7], aIn.Word());
    int action = aIn.Byte() % 6;
    CUpdateChannel change(channel, COrvoSID(aIn.Id()), action);
    bool own = COrvoSID(owner).GetNodeId() == COrvoSID(kOwnNode).GetNodeId();
    if (action == UPDATE_TYPE_ADD && own) aTarget.ownAdded = id;
    if (action == UPDATE_TYPE_DELETE) aTarget.removed = id;
    aTarget.manager.OnChannelUpdate(1, &change);
}

void ResourceChange(CVideoTarget& aTarget, CInput& aIn) {
    COrvoResource resource;
    unsigned type = 22 + aIn.Byte() % 18;
    if (type == CVideoManager::RES_SVC_SUBSCRIBE) {
        resource.SetSvcInfo(aIn.Node(), aIn.Node(), aIn.Channel(), aIn.Byte() % 2 ? aIn.Channel() : 0,
                            aIn.Byte() % 20);
    } else {
        resource.Reset(type, aIn.Byte() % 2 ? "minor" : "", aIn.Byte() % 2 ? aIn.Id() : aIn.Word(), aIn.Node(),
                       aIn.Byte() % 3);
    }
    CUpdateResource change(resource, aIn.Byte() % 4);
    aTarget.manager.OnUpdateResource(1, &change);
}

void SizeMessage(CVideoTarget& aTarget, CInput& aIn) {
    COrvoAVCPduVideoParamInit pdu(COrvoSID(aIn.Node()), COrvoSID(aIn.Channel()), aIn.Byte() % 14, aIn.Word(), 15, 0, 0,
                                  0, 0, 0, 1, 0, 0xFFFF);
    CRtMessageBlock block(static_cast<unsigned>(pdu.GetLength()));
    if (pdu.Encode(block) != 0) return;
    std::string bytes = block.FlattenChained();
    aTarget.manager.OnReceiveData(COrvoSID(aIn.Node()), COrvoSID(), DATA_PRIORITY_NORMAL, 1,
                                  static_cast<unsigned>(bytes.size()), reinterpret_cast<unsigned char*>(&bytes[0]), 1);
}

void Operation(CVideoTarget& aTarget, CInput& aIn) {
    switch (aIn.Byte() % 8) {
        case 0: case 1: case 2: return ChannelChange(aTarget, aIn);
        case 3: case 4: return ResourceChange(aTarget, aIn);
        case 5: return SizeMessage(aTarget, aIn);
        case 6: {
            // A few Java operations that send channel changes.
            unsigned node = aIn.Node();
            switch (aIn.Byte() % 5) {
                case 0: aTarget.manager.OpenVideo(node); return;
                case 1: aTarget.manager.CloseVideo(node); return;
                case 2: aTarget.manager.SetVideoSync(aIn.Channel(), aIn.Byte() % 2); return;
                case 3: aTarget.manager.SetChannelSvc(aIn.Channel(), aIn.Byte() % 2, 320, 240); return;
                default: aTarget.manager.SetSvcSupportFlag(aIn.Byte() % 2); return;
            }
        }
        default: {
            int ticks = 1 + aIn.Byte() % 16;
            for (int i = 0; i < ticks; ++i) {
                aTarget.clock.Advance(CRtTimeValue(0, 500000));
                if (aTarget.queue) aTarget.queue->CheckExpire();
            }
            return;
        }
    }
}

// Every channel of the pool removed, the sync and mixed-video resources with them.
void Reset(CVideoTarget& aTarget) {
    for (unsigned node : kNodes) {
        for (unsigned sub = 0; sub < 3; ++sub) {
            CUpdateChannel change(COrvoChannel(COrvoSID(node | sub), COrvoSID(node), 5, "", 0), COrvoSID(), 1);
            aTarget.manager.OnChannelUpdate(1, &change);
        }
    }
    for (unsigned type = 22; type < 40; ++type) {
        COrvoResource resource;
        resource.Reset(type, "", 0, 0, 0);
        CUpdateResource change(resource, 1);
        aTarget.manager.OnUpdateResource(1, &change);
    }
    aTarget.manager.SetSvcSupportFlag(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    // Made once: a component's detach waits for its frame in progress.
    if (!s_target) {
        s_target = new CVideoTarget;
        atexit(&DetachTarget);
    }
    CVideoTarget& target = *s_target;
    Reset(target);
    CInput in(aData, aSize);
    for (int op = 0; op < 64 && in.More(); ++op) {
        size_t before = target.session->ChannelChanges().size();
        unsigned ownBefore = target.manager.LocalChannelId().GetBuffer();
        target.ownAdded = 0;
        target.removed = 0;
        Operation(target, in);
        unsigned own = target.manager.LocalChannelId().GetBuffer();
        if (own != ownBefore && (own != target.ownAdded || !target.manager.HasChannel(own))) abort();
        std::vector<CUpdateChannel> sent = target.session->ChannelChanges();
        for (size_t i = before; i < sent.size(); ++i) {
            unsigned id = sent[i].GetChannel().GetChannelId().GetBuffer();
            if (!target.manager.HasChannel(id) && id != target.removed) abort();
        }
    }
    target.sink.Clear();
    target.session->ClearSent();
    target.session->ClearChannelChanges();
    target.session->m_resources.clear();
    return 0;
}
