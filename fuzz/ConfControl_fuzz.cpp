// Feeds arbitrary conference messages to a joined conference control on the fake conference, and
// arbitrary session data to the chat component. The first byte chooses: bit 0 the chat, bits 1-2
// the data flag; the rest is the message. Each input gets a fresh component on a user thread (the
// components' timers need one).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "Chat.h"
#include "ConfClientRig.h"
#include "FuzzThread.h"
#include "RtEvent.h"

namespace {

class CFeed : public IRtEvent {
public:
    CFeed(char const* aData, unsigned aSize) : m_input(aData, aSize) {}

    int OnEventFire() override {
        if (m_input.empty()) return 0;
        unsigned selector = static_cast<unsigned char>(m_input[0]);
        std::string bytes = m_input.substr(1);
        unsigned char* data = bytes.empty() ? nullptr : reinterpret_cast<unsigned char*>(&bytes[0]);
        unsigned length = static_cast<unsigned>(bytes.size());
        unsigned flag = (selector >> 1) & 3;
        COrvoSID source(0x00300500);
        source.SetVirtualIP(77);
        if (selector & 1) {
            CChat chat;
            chat.OnReceiveData(source, COrvoSID(0x0F000002), DATA_PRIORITY_NORMAL, flag, length, data, 0);
            return 0;
        }
        rttest::CRecordingNodeList nodes(rttest::CRecordingNodeList::AllSessionTypes());
        CConfData confData;
        rttest::CClientRig rig;
        rig.m_client.SetComponents(nodes.Entries(), rttest::CRecordingNodeList::COUNT);
        rig.m_client.SetConfdata(&confData);
        rig.Join(rttest::WithParams(rttest::BaseJoinParams(), {{"UserRole", "host"}, {"fromType", "2"}}));
        rig.Confirm(0, 1);
        rig.m_maker.Last()->Sink()->OnReceiveData(rttest::kRigSelfNode, source, DATA_PRIORITY_NORMAL, flag,
                                                  length, data);
        return 0;
    }

private:
    std::string m_input;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    if (aSize > 0xFFFF) return 0;
    RunOnFuzzThread(new CFeed(reinterpret_cast<char const*>(aData), static_cast<unsigned>(aSize)));
    return 0;
}
