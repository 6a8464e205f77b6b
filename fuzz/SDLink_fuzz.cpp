// Feeds arbitrary byte streams to the links of a share-data client group over a temporary block
// store: an accepted peer link before authentication, one after it (a valid 416 goes first), or the
// server link. The first byte chooses the link; the rest is a sequence of messages, each a u16
// length and that many bytes. Each input gets a fresh group and link, which then go: no state
// outlives an input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "FakeConnection.h"
#include "FuzzThread.h"
#include "PduWire.h"
#include "RtAutoPtr.h"
#include "RtEvent.h"
#include "RtMessageBlock.h"
#include "filemanager.h"
#include "sdcligroup.h"
#include "sdcliuser.h"
#include "sdservice.h"

namespace {

enum : uint32_t { kLocal = 0x02000300, kPeer = 0x03000100 };
enum { LINK_FIRST = 0, LINK_AUTHORIZED = 1, LINK_SERVER = 2, LINK_KINDS = 3 };

std::string AuthRequest() {
    return rttest::CWireBytes()
        .U16(416)
        .Sid(kLocal)
        .Sid(kPeer)
        .U32(1)
        .U16(1)
        .Str("fuzz")
        .U8(0)
        .Str("")
        .U32(1)
        .Str("10.0.0.5")
        .U16(7000)
        .U8(2)
        .U32(100);
}

void Feed(IConnectionSink& aLink, IConnection& aConnection, std::string const& aBytes) {
    CRtMessageBlock block(static_cast<unsigned>(aBytes.size()), aBytes.data(), 0, static_cast<unsigned>(aBytes.size()));
    aLink.OnReceiveData(block, &aConnection);
}

class CCall : public IRtEvent {
public:
    CCall(char const* aData, size_t aSize) : m_pData(aData), m_nSize(aSize) {}

    int OnEventFire() override {
        CSDService* service = CSDService::Instance();
        ISDGroup* made = nullptr;
        if (service->CreateGroup("fuzz", CCmUserID(7, 1001), nullptr, made) != RT_OK) abort();
        CRtAutoPtr<CSDCliGroup> group(static_cast<CSDCliGroup*>(made));
        made->ReleaseReference();
        CSDGroupInfo info("fuzz");
        info.p2p = 1;
        group->InitGroup(info);
        group->SetLocalNodeID(COrvoSID(kLocal));
        CRtAutoPtr<rttest::CFakeConnection> connection(new rttest::CFakeConnection());
        int const kind = m_nSize ? static_cast<unsigned char>(m_pData[0]) % LINK_KINDS : LINK_FIRST;
        CRtAutoPtr<CSDCliUser> link;
        if (kind == LINK_SERVER) {
            link = new CSD2Server(group.Get());
            link->OnConnectionReady(0, connection.Get(), nullptr);
        } else {
            link = new CSDCliUser(connection.Get());
            if (kind == LINK_AUTHORIZED) Feed(*link, *connection, AuthRequest());
        }
        // Messages until the bytes run out; a length past the end takes what is left.
        size_t at = 1;
        while (at < m_nSize) {
            size_t length = static_cast<unsigned char>(m_pData[at]);
            if (at + 1 < m_nSize) length |= static_cast<size_t>(static_cast<unsigned char>(m_pData[at + 1])) << 8;
            at += 2;
            if (at > m_nSize) break;
            if (length > m_nSize - at) length = m_nSize - at;
            Feed(*link, *connection, std::string(m_pData + at, length));
            at += length;
        }
        link->Destory();
        service->DestoryGroup(group.Get());
        return 0;
    }

private:
    char const* m_pData;
    size_t m_nSize;
};

// The store under a temporary root, on the fuzz thread.
class CStart : public IRtEvent {
public:
    int OnEventFire() override {
        char pattern[] = "/tmp/sdlink_fuzz_XXXXXX";
        char* dir = ::mkdtemp(pattern);
        CFileManager::SetDefaultDataRoot(dir ? dir : "/tmp");
        CSDService::Instance();
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    static bool const s_started = (RunOnFuzzThread(new CStart), true);
    (void)s_started;
    RunOnFuzzThread(new CCall(reinterpret_cast<char const*>(aData), aSize));
    return 0;
}
