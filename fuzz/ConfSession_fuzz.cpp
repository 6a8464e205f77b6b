// Feeds arbitrary session-server messages to a joined conference with an enrolled chat session,
// through the command connection's wrapper on the fake provider connection. Each input gets a fresh
// conference on a user thread, joined by a fed join and enrol answer, and destroyed afterwards.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "FakeConnection.h"
#include "QuietConfSinks.h"
#include "ISessionClient.h"
#include "PduWire.h"
#include "RtAutoPtr.h"
#include "FuzzThread.h"
#include "RtEvent.h"
#include "conference.h"

namespace {

using rttest::CWireBytes;

unsigned const kNode = 0x01200100;
unsigned const kSrc = 0x01400000;
unsigned const kTop = 0x02400000;

CWireBytes Head(unsigned aType) {
    return CWireBytes().U16(aType).Sid(kNode).Sid(kSrc).U32(1).U16(1);
}

class CFeed : public IRtEvent {
public:
    CFeed(char const* aData, unsigned aSize) : m_input(aData, aSize) {}

    int OnEventFire() override {
        rttest::CQuietConferenceSink sink;
        IConference* pConference = nullptr;
        if (IConference::CreateInstance("1001", CCmUserID(5, 77), 0, &sink, pConference) != 0) return 0;
        CConference* conference = static_cast<CConference*>(pConference);
        CRtAutoPtr<rttest::CFakeConnection> connection(new rttest::CFakeConnection(1));
        TransportAddress server;
        server.ip = "127.0.0.1";
        server.port = 9;
        server.protocol = NET_PROTOCOL_TCP;
        // The command connect is replaced by the fake connection at once.
        conference->OnPingResult(0, 42, 1, &server, server);
        IConnProvider::Instance()->CancelConnect(conference, nullptr, 0);
        conference->OnConnectionReady(0, connection.Get(), nullptr);
        connection->RaiseReceive(Head(102).Str("1001").I32(0).Sid(kNode).Sid(kSrc).Sid(kTop).U16(0));
        connection->RaiseReceive(Head(107).I32(0).U32(0));
        connection->RaiseReceive(Head(121).U16(1).U16(4).I32(0));
        connection->RaiseReceive(Head(124).U16(1).U16(4).Sid(kSrc).Sid(kNode).Str("talk").Sid(0).Sid(0).Sid(0));
        if (sink.m_pSession) {
            sink.m_pSession->OpenWith(&sink.m_component);
            sink.m_pSession->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 1, "me"), 0x10);
            connection->RaiseReceive(
                Head(202).U16(1).U16(4).Sid(kNode | 1).Sid(kSrc).Sid(kTop).I32(0));
        }
        connection->RaiseReceive(m_input);
        IConference::DestoryInstance(pConference);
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
