// Feeds arbitrary blocks (a wrap type and an IM message) to the receive path of a logged-in IM
// session's command connection over the fake provider connection. Each input gets a fresh session on
// a user thread, logged in by a fed login answer, with a presence list and a broadcast under way, and
// destroyed afterwards.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "FakeConnection.h"
#include "FuzzThread.h"
#include "IIM.h"
#include "ImWire.h"
#include "RtAutoPtr.h"
#include "RtEvent.h"
#include "im.h"

namespace {

namespace imwire = rttest::imwire;

class CQuietImSink : public IIMSink {
public:
    void OnReceiveData(COrvoSID const&, COrvoSID const&, DATA_Priority, unsigned int, unsigned int,
                       unsigned char*) override {}
    void OnSessionCreateConfirm(int, CSessionKey const&, CRtString const&, ISessionClient*) override {}
    void OnSessionCreateIndication(COrvoSID const&, CSessionKey const&, CRtString const&, ISessionClient*) override {}
    void OnSessionClose(int, CSessionKey const&, COrvoSID const&) override {}
    void OnOptionUpdate(unsigned int, void*) override {}
    void OnDelayTime(unsigned int, unsigned int) override {}
    void OnReceiveIMMsg(char const*, int) override {}
    void OnUserStatus(char const*, int) override {}
    void OnLoginIM(int) override {}
    void OnPresence(unsigned long, int) override {}
    void OnOfflineNotice() override {}
};

class CFeed : public IRtEvent {
public:
    CFeed(char const* aData, unsigned aSize) : m_input(aData, aSize) {}

    int OnEventFire() override {
        CQuietImSink sink;
        IIM* pSession = nullptr;
        if (IIM::CreateInstance(CIM::IM_CONF_ID, CCmUserID(3, 77), 0, &sink, pSession) != 0) return 0;
        CIM* session = static_cast<CIM*>(pSession);
        CRtAutoPtr<rttest::CFakeConnection> connection(new rttest::CFakeConnection(1));
        TransportAddress server;
        server.ip = "127.0.0.1";
        server.port = 9;
        // The command connect is replaced by the fake connection at once.
        session->OnPingResult(0, server, server);
        IConnProvider::Instance()->CancelConnect(session, nullptr, 0);
        session->OnConnectionReady(0, connection.Get(), nullptr);
        connection->RaiseReceive(imwire::Wrap(imwire::WRAP_CONTROL, imwire::LoginAnswer(0)));
        connection->RaiseReceive(
            imwire::Wrap(imwire::WRAP_CONTROL, imwire::StatusList({{3, 5, 1}, {3, 6, 0}, {3, 77, 2}})));
        session->SendIMChat(0, "b\0", 2);
        connection->RaiseReceive(m_input);
        IIM::DestoryInstance(pSession);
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
