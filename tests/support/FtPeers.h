// File-transfer components meeting on the kit's session bus: CRecordingFtSink keeps a component's
// events as short texts, CFtPeer is one CFt with its sink and session, CFtMeeting runs the bus and
// the components' ticks on the fake clock, one millisecond a step. For code on the main worker
// thread (the test's).
// Header only: the test support library does not see the component headers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeSession.h"
#include "Ft.h"
#include "RtThreadManager.h"
#include "RtTimerQueueBase.h"
#include "SessionKey.h"
#include "TestSupport.h"
#include "UnicodeText.h"

namespace rttest {

// Node words of the usual participants and the block size their tests configure.
enum : unsigned { FT_ALICE = 0x00300100, FT_BOB = 0x00300200, FT_CAROL = 0x00300300, FT_TEST_BLOCK = 8192 };

// aCount bytes of a file's contents, the same for the same seed.
inline std::string FtFileBytes(size_t aCount, unsigned aSeed = 7) {
    std::string out(aCount, '\0');
    unsigned state = aSeed;
    for (char& c : out) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return out;
}

// Events: "new <id> <fileName> mine=<0|1>", "up <code> <id>", "down <code> <id>",
// "upprogress <id> <percent>", "downprogress <id> <percent>", "deleted <id>".
class CRecordingFtSink : public IFtSink {
public:
    void OnFT_New_UpdateFile(std::string aUser, std::string aTime, std::string aName, int aId, std::string aDescription,
                             std::string aSaveName, int aSize, int aState, int aMine) override {
        tagConfQXFileInfo record;
        record.UpdateUser = aUser;
        record.uploadtime = aTime;
        record.fileName = aName;
        record.nFileID = static_cast<unsigned>(aId);
        record.strDescription = aDescription;
        record.saveFileName = aSaveName;
        record.nFileSize = static_cast<unsigned>(aSize);
        record.nFileState = static_cast<unsigned>(aState);
        record.IsMySelf = static_cast<unsigned>(aMine);
        m_files.push_back(record);
        Add("new " + std::to_string(aId) + " " + aName + " mine=" + std::to_string(aMine));
    }
    void OnFT_DownLoad_File(int aId, int aPercent, int aSpeed) override {
        m_downSpeeds.push_back(aSpeed);
        Add("downprogress " + std::to_string(aId) + " " + std::to_string(aPercent));
    }
    void OnFT_UpdateFile(int aId, int aPercent, int aSpeed) override {
        m_upSpeeds.push_back(aSpeed);
        Add("upprogress " + std::to_string(aId) + " " + std::to_string(aPercent));
    }
    void OnFT_Delete_File(int aId) override { Add("deleted " + std::to_string(aId)); }
    void OnFT_DownReturn(int aCode, int aId) override { Add("down " + std::to_string(aCode) + " " + std::to_string(aId)); }
    void OnFT_UpReturn(int aCode, int aId) override { Add("up " + std::to_string(aCode) + " " + std::to_string(aId)); }

    bool Has(std::string const& aEvent) const {
        for (std::string const& event : m_events) {
            if (event == aEvent) return true;
        }
        return false;
    }
    // The events beginning with aPrefix.
    std::vector<std::string> Starting(std::string const& aPrefix) const {
        std::vector<std::string> out;
        for (std::string const& event : m_events) {
            if (event.compare(0, aPrefix.size(), aPrefix) == 0) out.push_back(event);
        }
        return out;
    }
    void Clear() {
        m_events.clear();
        m_files.clear();
        m_downSpeeds.clear();
        m_upSpeeds.clear();
    }

    std::vector<std::string> m_events;
    std::vector<tagConfQXFileInfo> m_files;
    std::vector<int> m_downSpeeds;
    std::vector<int> m_upSpeeds;

private:
    void Add(std::string aEvent) { m_events.push_back(std::move(aEvent)); }
};

// One participant: a file-transfer component attached to its session of the bus.
class CFtPeer {
public:
    enum { SESSION_TYPE = 8 };

    CFtPeer(CFakeSessionBus& aBus, unsigned aNode, std::string const& aName)
        : m_pSession(aBus.AddSession(CSessionKey(SESSION_TYPE, 1), COrvoSID(aNode))) {
        m_ft.SetSink(&m_sink);
        m_ft.SetUserInfo(COrvoRosterInfo(COrvoSID(aNode), CCmUserID(1, aNode),
                                         Utf8ToUtf16Le(aName.data(), aName.size(), 256), 0, 0, CRtString()));
    }
    CFtPeer(CFtPeer const&) = delete;
    CFtPeer& operator=(CFtPeer const&) = delete;

    COrvoSID Node() const { return m_pSession->UserId(); }
    CFakeSession& Session() { return *m_pSession; }
    // Uploads a file by its whole size; the handle, or -1.
    int Upload(std::string const& aPath, std::string const& aDescription = "notes") {
        int handle = -1;
        int result = m_ft.FT_Update_File(aPath, handle, static_cast<int>(ReadFile(aPath).size()), aDescription);
        return result == 0 ? handle : -1;
    }

    CFakeSession* m_pSession;
    CRecordingFtSink m_sink;
    CFt m_ft;
};

// A file-transfer message as text: "announce <name> h=<handle> size=<bytes> blocks=<first>+<count>
// owner=<word> user=<name>", "fetch <name> h=<handle>", "status <name> h=<handle> <action>",
// "notice <name> h=<handle> <blocks>", "search <name> h=<handle> <kind>", or "?" when it does not decode.
// With a bus, the texts that travel enciphered (all but the search's name) are shown deciphered.
inline std::string DescribeFt(std::string const& aBytes, CFakeSessionBus* aBus = nullptr) {
    auto text = [aBus](std::string const& aText) { return aBus ? aBus->Crypt(aText) : aText; };
    CRtMessageBlock block(static_cast<unsigned>(aBytes.size()), aBytes.data(), CRtMessageBlock::COPY_INTO_OWN_DATA,
                          static_cast<unsigned>(aBytes.size()));
    std::unique_ptr<CFTPdu> pdu(aBytes.empty() ? nullptr : CFTPdu::StreamFrom(block));
    if (!pdu) return "?";
    switch (pdu->GetPduType()) {
        case FT_PDU_SHARE_FILE_REQUEST:
        case FT_PDU_SHARE_FILE_REQUEST_EX: {
            bool ex = pdu->GetPduType() == FT_PDU_SHARE_FILE_REQUEST_EX;
            CFTShareFileInfo const& info = ex ? static_cast<CFTShareFileInfo const&>(
                                                    static_cast<CFTPduShareFileRequestEx&>(*pdu))
                                              : static_cast<CFTPduShareFileRequest&>(*pdu);
            std::string name = ex ? static_cast<CFTPduShareFileRequestEx&>(*pdu).m_strFilePath
                                  : static_cast<CFTPduShareFileRequest&>(*pdu).m_strFilePath;
            return "announce " + text(name) + " h=" + std::to_string(info.m_dwFileHandle) +
                   " size=" + std::to_string(info.m_dwFileSize) + " blocks=" + std::to_string(info.m_dwWord1) + "+" +
                   std::to_string(info.m_dwWord2) + " owner=" + std::to_string(info.m_OwnerNodeId.GetBuffer()) +
                   " user=" + info.m_strOwnerName;
        }
        case FT_PDU_SHARE_FILE_RESPONSE: {
            auto& fetch = static_cast<CFTPduShareFileResponse&>(*pdu);
            return "fetch " + text(fetch.m_strFile) + " h=" + std::to_string(fetch.m_dwFileHandle);
        }
        case FT_PDU_FILE_STATUS: {
            auto& status = static_cast<CFTPduFileStatus&>(*pdu);
            return "status " + text(status.m_strFile) + " h=" + std::to_string(status.m_dwFileHandle) + " " +
                   std::to_string(status.m_nStatus);
        }
        case FT_PDU_FILE_BLOCK: {
            auto& notice = static_cast<CFTPduFileBlock&>(*pdu);
            return "notice " + text(notice.m_strFile) + " h=" + std::to_string(notice.m_dwWord) + " " +
                   std::to_string(notice.m_dwBlockNumber);
        }
        case FT_PDU_SEARCH_FILE_REQUEST: {
            auto& search = static_cast<CFTPduSearchFileRequest&>(*pdu);
            return "search " + search.m_strFile + " h=" + std::to_string(search.m_dwFileHandle) + " " +
                   std::to_string(search.m_wSearchKind);
        }
        default: return "?";
    }
}

// What a session was asked to send, in order: "block <n>" for share data (" refused <code>" when
// it was), "<dest word> <message>" for session data, its texts shown as DescribeFt shows them.
inline std::vector<std::string> SentTrace(CFakeSession const& aSession, CFakeSessionBus* aBus = nullptr) {
    std::vector<std::string> out;
    size_t data = 0;
    size_t shared = 0;
    for (std::string const& call : aSession.m_calls) {
        if (call == "SendShareData" && shared < aSession.m_shared.size()) {
            CFakeSession::CShared const& block = aSession.m_shared[shared++];
            out.push_back("block " + std::to_string(block.m_block) +
                          (block.m_result ? " refused " + std::to_string(block.m_result) : std::string()));
        } else if (call == "SendData" && data < aSession.m_sent.size()) {
            CFakeSession::CSent const& sent = aSession.m_sent[data++];
            out.push_back(std::to_string(sent.m_dest.GetBuffer()) + " " + DescribeFt(sent.m_bytes, aBus));
        }
    }
    return out;
}

class CFtMeeting {
public:
    CFtMeeting()
        : m_queue(static_cast<CRtTimerQueueBase*>(CRtThreadManager::Instance()->GetThreadTimerQueue(0))) {}

    // A participant, attached and (after the next step) enrolled.
    CFtPeer& Join(unsigned aNode, std::string const& aName, int aBlockKilobytes = 64) {
        m_peers.push_back(std::unique_ptr<CFtPeer>(new CFtPeer(m_bus, aNode, aName)));
        CFtPeer& peer = *m_peers.back();
        peer.m_ft.FT_init(0, aBlockKilobytes, 64);
        peer.m_ft.Attach(&peer.Session());
        m_bus.Pump();
        return peer;
    }
    // aSteps times: the clock moves a millisecond, the due timers fire, the bus delivers.
    void Run(int aSteps = 1) {
        for (int i = 0; i < aSteps; ++i) Step(CRtTimeValue(0, 1000));
    }
    void Step(CRtTimeValue const& aTime) {
        m_clock.Advance(aTime);
        m_queue->CheckExpire();
        m_bus.Pump();
    }
    // As Run, delivering nothing.
    void Tick(int aSteps = 1) {
        for (int i = 0; i < aSteps; ++i) {
            m_clock.Advance(CRtTimeValue(0, 1000));
            m_queue->CheckExpire();
        }
    }
    // Runs until aDone holds, at most aMaxSteps milliseconds; whether it held.
    bool RunUntil(std::function<bool()> const& aDone, int aMaxSteps = 20000) {
        for (int i = 0; i < aMaxSteps && !aDone(); ++i) Run();
        return aDone();
    }

    CFakeClock m_clock;
    CRtTimerQueueBase* m_queue;
    CFakeSessionBus m_bus;
    // After the bus: the components detach from their sessions while these still exist.
    std::vector<std::unique_ptr<CFtPeer>> m_peers;
};

}  // namespace rttest
