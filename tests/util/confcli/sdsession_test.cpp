// The share-data session. In a conference joined over the scripted command connection: the factory's
// rows, the ready check of every block operation (before enrolment, and enrolled while the group has
// no file service), the encryption option and the forwarding of the confirmations to the component.
// End to end on the fake controller, conference server and share-data server: the enrolment through
// the conference's group, file handles, sharing and retrieving blocks in clear and encrypted, the
// block ranges, calls from another thread. Golden bytes by hand.
#include "sdsession.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "MediaTestKit.h"
#include "SDConfTest.h"
#include "mpsession.h"

namespace {

using namespace conftest;

unsigned short const kDocId = 3;

int CountOf(std::string const& aText, std::string const& aPart) {
    int count = 0;
    for (size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1)) ++count;
    return count;
}

struct BlockCallRow {
    char const* m_name;
    std::function<int(ISessionClient&)> m_call;
};

std::vector<BlockCallRow> BlockCallRows() {
    static unsigned char block[] = "block";
    return {
        {"AllocFileHandle",
         [](ISessionClient& s) {
             unsigned handle = 0;
             return s.AllocFileHandle(handle, "doc", 0, 4);
         }},
        {"SendShareData", [](ISessionClient& s) { return s.SendShareData(7, 1, 5, block, 1); }},
        {"SetFirstShareData", [](ISessionClient& s) { return s.SetFirstShareData(7, 1); }},
        {"CancelShareData", [](ISessionClient& s) { return s.CancelShareData(7, 1, 2); }},
        {"CancelAllShareData", [](ISessionClient& s) { return s.CancelAllShareData(7); }},
        {"RetrieveShareData",
         [](ISessionClient& s) {
             return s.RetrieveShareData(7, 1, 2, IShareData::RETRIVE_PRIVILEDGE_NORMAL, 0);
         }},
        {"CancelRetriveData", [](ISessionClient& s) { return s.CancelRetriveData(7, 1, 2, 0); }},
        {"CancelAllRetriveData", [](ISessionClient& s) { return s.CancelAllRetriveData(7, 1); }},
    };
}

class SDSessionTest : public CScriptedConfTest {
protected:
    // The share-data service keeps the timer queue of the thread it first ran on.
    SDSessionTest() { m_bProgramWorker = true; }

    void SetUp() override {
        CScriptedConfTest::SetUp();
        Join();
    }

    int OnConfCall(std::function<int()> aCall) {
        int rv = -1;
        OnConf([&] { rv = aCall(); });
        return rv;
    }

    CRecordingSessionSink m_comp;
    CRecordingShareSink m_share;
};

TEST_F(SDSessionTest, FactoryGivesEachBlockSessionTypeItsClass) {
    struct Row {
        unsigned m_type;
        bool m_sd;
        bool m_mp;
    } const rows[] = {
        {RT_SESS_TYPE_FILETRANSFER, true, false}, {RT_SESS_TYPE_PD, true, false},
        {RT_SESS_TYPE_POLLING, true, false},      {RT_SESS_TYPE_AV_SHARE, true, true},
        {RT_SESS_TYPE_CHAT, false, false},        {RT_SESS_TYPE_AS, false, false},
    };
    for (Row const& row : rows) {
        OnConf([&] {
            CConfSession* session = nullptr;
            ASSERT_EQ(0, CConfSession::CreateSession(*Conf(), CSessionKey(row.m_type, 9), session));
            EXPECT_EQ(row.m_sd, dynamic_cast<CConfSDSession*>(session) != nullptr) << row.m_type;
            EXPECT_EQ(row.m_mp, dynamic_cast<CConfMPSession*>(session) != nullptr) << row.m_type;
            EXPECT_EQ(row.m_sd ? 1 : 0, session->NeedSharedata()) << row.m_type;
            session->ReleaseReference();
        });
    }
}

// Every block operation needs enrolment first, then the conference's file service; a caller on
// another thread hears the enrolment check at once.
TEST_F(SDSessionTest, ReadyCheckRefusesEveryBlockOperationWith10015) {
    ISessionClient* session = Open(RT_SESS_TYPE_PD, kDocId, m_comp);
    ASSERT_NE(nullptr, session);
    std::string const notEnrolled = "Assert failed: m_status == SESSION_STATUS_ENROLLED";
    for (BlockCallRow const& row : BlockCallRows()) {
        int const before = CountOf(m_log.Text(), notEnrolled);
        EXPECT_EQ(RT_ERROR_INVALID_STATE, OnConfCall([&] { return row.m_call(*session); })) << row.m_name;
        int const after = CountOf(m_log.Text(), notEnrolled);
        EXPECT_LT(before, after) << row.m_name;
        EXPECT_EQ(RT_ERROR_INVALID_STATE, row.m_call(*session)) << row.m_name << " from another thread";
        EXPECT_LT(after, CountOf(m_log.Text(), notEnrolled)) << row.m_name << " from another thread";
    }
    EXPECT_EQ(RT_ERROR_INVALID_STATE, session->ResendShareData(7, 1));
    EnrollWithoutService(session, RT_SESS_TYPE_PD, kDocId);
    std::string const noService = "Assert failed: m_conference.GetFileService()";
    for (BlockCallRow const& row : BlockCallRows()) {
        int const before = CountOf(m_log.Text(), noService);
        EXPECT_EQ(RT_ERROR_INVALID_STATE, OnConfCall([&] { return row.m_call(*session); })) << row.m_name;
        EXPECT_LT(before, CountOf(m_log.Text(), noService)) << row.m_name;
    }
    // Enrolled, a resend is simply not offered.
    EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, session->ResendShareData(7, 1));
    EXPECT_TRUE(CommandSends(209).empty());
}

TEST_F(SDSessionTest, ConfirmationsReachTheShareSinkUntilTheSessionIsCleared) {
    ISessionClient* session = EnrolledWithoutService(RT_SESS_TYPE_FILETRANSFER, kDocId, m_comp);
    ASSERT_NE(nullptr, session);
    CConfSession* sd = static_cast<CConfSession*>(session);
    std::string bytes = "plain block";
    OnConf([&] {
        // Before a share sink is opened, confirmations are dropped after the check.
        sd->OnSendShareDataConfirm(7, 1, 0);
        EXPECT_EQ(0, session->OpenWithShareSink(&m_share));
        sd->OnSendShareDataConfirm(7, 1, 10001);
        sd->OnRetrieveShareDataConfirm(7, 2, static_cast<unsigned>(bytes.size()),
                                       reinterpret_cast<unsigned char*>(&bytes[0]));
        sd->OnRetrieveShareDataConfirm(7, 3, 0, nullptr);
    });
    EXPECT_NE(std::string::npos, m_log.Text().find("m_dataSink"));
    std::vector<CShareEvent> events = m_share.Events();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(CShareEvent::SHARED, events[0].m_Kind);
    EXPECT_EQ(10001, events[0].m_nResult);
    EXPECT_EQ(1u, events[0].m_block);
    EXPECT_EQ(bytes, events[1].m_data);
    EXPECT_EQ(2u, events[1].m_block);
    EXPECT_FALSE(events[2].m_withData);
    // A detach clears the sink and the encryption flag.
    int on = 1;
    int flag = -1;
    OnConf([&] {
        EXPECT_EQ(0, session->SetOption(CConfSDSession::SESSION_OPTION_SHARE_ENCRYPT, &on));
        session->Detach(0);
        EXPECT_EQ(0, session->GetOption(CConfSDSession::SESSION_OPTION_SHARE_ENCRYPT, &flag));
        sd->OnSendShareDataConfirm(7, 4, 0);
    });
    EXPECT_EQ(0, flag);
    EXPECT_EQ(3u, m_share.Events().size());
}

// Option 4356 is the session's own flag, apart from the data encryption of 4355; a block that cannot
// be decrypted is confirmed empty, and an empty one is passed on as it came.
TEST_F(SDSessionTest, EncryptedBlocksAreDecryptedOrConfirmedEmpty) {
    ISessionClient* session = EnrolledWithoutService(RT_SESS_TYPE_PD, kDocId, m_comp);
    ASSERT_NE(nullptr, session);
    CConfSession* sd = static_cast<CConfSession*>(session);
    OnConf([&] {
        int value = -1;
        EXPECT_EQ(0, session->GetOption(CConfSDSession::SESSION_OPTION_SHARE_ENCRYPT, &value));
        EXPECT_EQ(0, value);
        int on = 1;
        EXPECT_EQ(0, session->SetOption(CConfSDSession::SESSION_OPTION_SHARE_ENCRYPT, &on));
        EXPECT_EQ(0, session->GetOption(SESSION_OPTION_DATA_ENCRYPT, &value));
        EXPECT_EQ(0, value);
        EXPECT_EQ(0, session->GetOption(CConfSDSession::SESSION_OPTION_SHARE_ENCRYPT, &value));
        EXPECT_EQ(1, value);
        EXPECT_EQ(RT_ERROR_INVALID_ARG,
                  session->SetOption(CConfSDSession::SESSION_OPTION_SHARE_ENCRYPT, nullptr));
        session->OpenWithShareSink(&m_share);
    });
    std::string cipher = "ciphered";
    // Security off: the conference cannot decrypt.
    OnConf([&] {
        sd->OnRetrieveShareDataConfirm(7, 1, static_cast<unsigned>(cipher.size()),
                                       reinterpret_cast<unsigned char*>(&cipher[0]));
        sd->OnRetrieveShareDataConfirm(7, 2, 0, reinterpret_cast<unsigned char*>(&cipher[0]));
    });
    std::vector<CShareEvent> events = m_share.Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(0, events[0].m_nResult);
    EXPECT_FALSE(events[0].m_withData);
    EXPECT_TRUE(events[1].m_withData);
    EXPECT_EQ(0, events[1].m_nResult);
    EXPECT_NE(std::string::npos, m_log.Text().find("DecryptData fail"));
}

// ---- end to end through the conference's share-data group

using rttest::SDHead;

unsigned const kServerFile = rttest::CSDNodes::kServerNode | 5;
unsigned const kOtherServerFile = rttest::CSDNodes::kServerNode | 6;

std::string Pattern(unsigned aLength, unsigned aSeed) {
    std::string bytes(aLength, '\0');
    for (unsigned i = 0; i < aLength; ++i) bytes[i] = static_cast<char>((i * 7 + aSeed) & 0xFF);
    return bytes;
}

// 410: the file count, then per file its handle, identifier, name, flag, first block and count.
std::string FileInfo(uint32_t aDestination, uint32_t aSource, unsigned aHandle, GUID const& aId,
                     std::string const& aName, unsigned aFlag, unsigned aFirst, unsigned aCount) {
    return SDHead(410, aDestination, aSource)
        .U32(1)
        .U32(aHandle)
        .U32(aId.Data1)
        .U16(aId.Data2)
        .U16(aId.Data3)
        .Raw(std::string(reinterpret_cast<char const*>(aId.Data4), 8))
        .Str(aName)
        .U32(aFlag)
        .U32(aFirst)
        .U32(aCount);
}

class SDSessionGroupTest : public CSDConferenceTest {
protected:
    void SetUp() override {
        CSDConferenceTest::SetUp();
        JoinForGroup();
        m_doc = OpenEnrolled(RT_SESS_TYPE_PD, kDocId);
        ASSERT_NE(nullptr, m_doc);
    }

    unsigned Alloc(std::string const& aName, unsigned aFirst, unsigned aCount) {
        unsigned handle = 0;
        EXPECT_EQ(0, OnConfCall([&] { return m_doc->AllocFileHandle(handle, aName, aFirst, aCount); }));
        return handle;
    }
    int Share(unsigned aFile, unsigned aBlock, std::string aData) {
        return OnConfCall([&] {
            return m_doc->SendShareData(aFile, aBlock, static_cast<unsigned>(aData.size()),
                                        reinterpret_cast<unsigned char*>(&aData[0]), 1);
        });
    }
    // A file of the server (blocks 1 .. 16), announced to the group.
    void AnnounceServerFile(unsigned aFile = kServerFile) {
        GUID const id{0x0BADF00D, 0x1234, static_cast<uint16_t>(aFile), {9, 8, 7, 6, 5, 4, 3, 2}};
        m_sdServer.SendToAll(FileInfo(kLocalNode, kServerNode, aFile, id, "deck", 1, 1, 16));
        ASSERT_TRUE(WaitFor([&] {
            bool known = false;
            OnConf([&] { known = Conf()->GetFileService()->GetFMFileID(aFile) == id; });
            return known;
        }));
    }
    int Retrieve(unsigned aFile, unsigned aStart, unsigned aCount,
                 IShareData::RetrivePriviledge aPriviledge) {
        return OnConfCall([&] { return m_doc->RetrieveShareData(aFile, aStart, aCount, aPriviledge, 0); });
    }
    // Lets the group tick for a fake second.
    void TickASecond() {
        for (int i = 0; i < 10; ++i) {
            m_clock.Advance(CRtTimeValue(0, 100000));
            Kick();
        }
    }
    // The 401s of one block, in order.
    std::vector<std::string> PushesOf(unsigned aBlock, size_t aCount) {
        std::vector<std::string> out;
        for (int i = 0; i < 500 && out.size() < aCount; ++i) {
            out.clear();
            for (std::string const& push : SDRequests(401, 0))
                if (push.compare(36, 4, CWireBytes().U32(aBlock)) == 0) out.push_back(push);
            if (out.size() < aCount) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return out;
    }
    // The group's tick confirms completed retrieves: a fake tenth of a second at a time.
    bool TickUntil(size_t aRetrieved) {
        for (int i = 0; i < 100 && m_share.Count(CShareEvent::RETRIEVED) < aRetrieved; ++i) {
            m_clock.Advance(CRtTimeValue(0, 100000));
            Kick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_share.Count(CShareEvent::RETRIEVED) >= aRetrieved;
    }
    void SetSecret() {
        OnConf([&] {
            unsigned on = 1;
            int encrypt = 1;
            EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_SECURITY, &on));
            EXPECT_EQ(0, m_conf->SetOption(CConference::OPT_PASSWORD, const_cast<char*>("secret")));
            EXPECT_EQ(0, m_doc->SetOption(CConfSDSession::SESSION_OPTION_SHARE_ENCRYPT, &encrypt));
        });
    }

    ISessionClient* m_doc = nullptr;
};

// The group pinged the controller and joined the server before the session asked to enrol; a file
// handle is announced to the server with 410.
TEST_F(SDSessionGroupTest, DocumentSessionEnrolsThroughTheGroupAndAnnouncesItsFiles) {
    EXPECT_EQ(1u, m_controllers.RequestsOf(10113).size());
    EXPECT_EQ(1u, m_sdServer.RequestsOf(413).size());
    EXPECT_NE(std::string::npos, m_log.Text().find("CConfSession::OnSharedataGroup, nResult=0"));
    EXPECT_EQ(1u, m_server.RequestsOf(201).size());
    unsigned const handle = Alloc("slides.ppt", 1, 12);
    EXPECT_EQ(kLocalNode | 1, handle);
    GUID id{};
    OnConf([&] { id = Conf()->GetFileService()->GetFMFileID(handle); });
    std::vector<std::string> const infos = SDRequests(410, 1);
    ASSERT_EQ(1u, infos.size());
    EXPECT_EQ(
        FileInfo(kServerNode, kLocalNode, handle, id, "slides.ppt", tagFileInfo::FILE_FLAG_TEMPORARY, 1, 12),
        infos[0]);
}

// With every handle of the group taken the session is refused, not handed a handle of 0.
TEST_F(SDSessionGroupTest, NoFileHandleIsGivenOnceEveryOneIsTaken) {
    std::set<unsigned> handles;
    for (int i = 0; i < 255; ++i) handles.insert(Alloc("doc", 1, 1));
    EXPECT_EQ(255u, handles.size());
    EXPECT_EQ(0u, handles.count(0));
    unsigned handle = 7;
    EXPECT_EQ(RT_ERROR_FAILURE, OnConfCall([&] { return m_doc->AllocFileHandle(handle, "late", 1, 1); }));
    EXPECT_EQ(0u, handle);
    EXPECT_NE(std::string::npos,
              m_log.Text().find("CConfSDSession::AllocFileHandle, no free file handle, fileName=late"));
    EXPECT_EQ(255u, SDRequests(410, 255).size());
}

// Sent to the server in chunks, one block in flight: its 402 gives one confirm, then the next
// block goes.
TEST_F(SDSessionGroupTest, SharedBlocksGoOneAtATimeEachConfirmedOnce) {
    unsigned const handle = Alloc("doc", 1, 4);
    std::string const first = Pattern(10000, 1);
    std::string const second = Pattern(300, 2);
    EXPECT_EQ(0, Share(handle, 1, first));
    EXPECT_EQ(0, Share(handle, 2, second));
    std::vector<std::string> pushes = PushesOf(1, 2);
    ASSERT_EQ(2u, pushes.size());
    EXPECT_EQ(rttest::SDPush(handle, 1, 10000, 0, first.substr(0, 4096)), pushes[0]);
    EXPECT_EQ(rttest::SDPush(handle, 1, 10000, 4096, first.substr(4096)), pushes[1]);
    EXPECT_TRUE(PushesOf(2, 0).empty());
    EXPECT_EQ(0u, m_share.Count(CShareEvent::SHARED));
    m_sdServer.SendToAll(rttest::SDPushConfirm(handle, 1, 0));
    ASSERT_TRUE(m_share.WaitCount(CShareEvent::SHARED));
    pushes = PushesOf(2, 1);
    ASSERT_EQ(1u, pushes.size());
    EXPECT_EQ(rttest::SDPush(handle, 2, 300, 0, second), pushes[0]);
    Kick();
    std::vector<CShareEvent> const shared = m_share.Of(CShareEvent::SHARED);
    ASSERT_EQ(1u, shared.size());
    EXPECT_EQ(handle, shared[0].m_file);
    EXPECT_EQ(1u, shared[0].m_block);
    EXPECT_EQ(0, shared[0].m_nResult);
}

TEST_F(SDSessionGroupTest, RetrievedBlockIsConfirmedWithItsBytesUnchanged) {
    AnnounceServerFile();
    EXPECT_EQ(0, Retrieve(kServerFile, 3, 1, IShareData::RETRIVE_PRIVILEDGE_NORMAL));
    std::vector<std::string> const pulls = SDRequests(404, 1);
    ASSERT_EQ(1u, pulls.size());
    EXPECT_EQ(rttest::SDPullRequest(kServerFile, 3, 2), pulls[0]);
    std::string const bytes = Pattern(6000, 3);
    m_sdServer.SendToAll(rttest::SDPullChunk(kServerFile, 3, 6000, 0, bytes.substr(0, 4096)));
    m_sdServer.SendToAll(rttest::SDPullChunk(kServerFile, 3, 6000, 4096, bytes.substr(4096)));
    ASSERT_TRUE(TickUntil(1));
    std::vector<CShareEvent> const retrieved = m_share.Of(CShareEvent::RETRIEVED);
    ASSERT_EQ(1u, retrieved.size());
    EXPECT_EQ(kServerFile, retrieved[0].m_file);
    EXPECT_EQ(3u, retrieved[0].m_block);
    EXPECT_EQ(bytes, retrieved[0].m_data);
}

// With option 4356 the block travels as AES-OFB under the conference key and comes back in clear.
TEST_F(SDSessionGroupTest, EncryptedBlockTravelsAsCipherAndIsRetrievedInClear) {
    SetSecret();
    unsigned const handle = Alloc("doc", 1, 4);
    std::string const plain = Pattern(5000, 4);
    std::string const cipher = OpensslOfb(Md5("secret") + Md5("1001pw"), plain);
    ASSERT_EQ(plain.size(), cipher.size());
    EXPECT_EQ(0, Share(handle, 1, plain));
    std::vector<std::string> const pushes = PushesOf(1, 1);
    ASSERT_EQ(1u, pushes.size());
    EXPECT_EQ(rttest::SDPush(handle, 1, 5000, 0, cipher), pushes[0]);
    AnnounceServerFile();
    EXPECT_EQ(0, Retrieve(kServerFile, 2, 1, IShareData::RETRIVE_PRIVILEDGE_NORMAL));
    ASSERT_EQ(1u, SDRequests(404, 1).size());
    m_sdServer.SendToAll(rttest::SDPullChunk(kServerFile, 2, 5000, 0, cipher));
    ASSERT_TRUE(TickUntil(1));
    EXPECT_EQ(plain, m_share.Of(CShareEvent::RETRIEVED)[0].m_data);
    EXPECT_EQ(std::string::npos, m_log.Text().find("secret"));
}

// A block that cannot be encrypted is not shared: the error comes back and no confirm follows.
TEST_F(SDSessionGroupTest, BlockThatCannotBeEncryptedIsNotShared) {
    int encrypt = 1;
    OnConf([&] { m_doc->SetOption(CConfSDSession::SESSION_OPTION_SHARE_ENCRYPT, &encrypt); });
    unsigned const handle = Alloc("doc", 1, 4);
    EXPECT_EQ(RT_ERROR_NOT_IMPLEMENTED, Share(handle, 1, Pattern(100, 5)));
    Kick();
    EXPECT_TRUE(m_sdServer.RequestsOf(401).empty());
    EXPECT_EQ(0u, m_share.Count(CShareEvent::SHARED));
}

// 403 to the server: file, block (0 for the whole file), whole-file flag.
std::string ShareAbort(unsigned aFile, unsigned aBlock, int aWhole) {
    return SDHead(403, rttest::CSDNodes::kServerNode, rttest::CSDNodes::kLocalNode)
        .U32(aFile)
        .U32(aBlock)
        .I32(aWhole);
}
// 407 to the server: the same fields for a retrieve.
std::string RetrieveAbort(unsigned aFile, unsigned aBlock, int aWhole) {
    return SDHead(407, rttest::CSDNodes::kServerNode, rttest::CSDNodes::kLocalNode)
        .U32(aFile)
        .U32(aBlock)
        .I32(aWhole);
}

// A range of up to 65536 blocks is retrieved block by block (privilege 1 as the default priority 2,
// any other as itself); a larger one is refused with 10008.
TEST_F(SDSessionGroupTest, RetrieveRangesGiveOneRequestPerBlockUpTo65536) {
    AnnounceServerFile(kServerFile);
    AnnounceServerFile(kOtherServerFile);
    EXPECT_EQ(0, Retrieve(kServerFile, 10, 3, IShareData::RETRIVE_PRIVILEDGE_NORMAL));
    // At most two pulls per file and class go at a time.
    EXPECT_EQ((std::vector<std::string>{rttest::SDPullRequest(kServerFile, 10, 2),
                                        rttest::SDPullRequest(kServerFile, 11, 2)}),
              SDRequests(404, 2));
    // Another privilege is handed to the group as it is.
    EXPECT_EQ(0, Retrieve(kOtherServerFile, 1, 1, IShareData::RETRIVE_PRIVILEDGE_LOW));
    EXPECT_EQ(3u, SDRequests(404, 3).size());
    EXPECT_NE(std::string::npos,
              m_log.Text().find("fileId=" + std::to_string(kOtherServerFile) + ", blockId=1, pri=3"));
    EXPECT_EQ(RT_ERROR_INVALID_ARG,
              Retrieve(kOtherServerFile, 2, 65537, IShareData::RETRIVE_PRIVILEDGE_NORMAL));
    TickASecond();
    EXPECT_EQ(3u, m_sdServer.RequestsOf(404).size());
    // Block 10 done: block 12 is asked for.
    m_sdServer.SendToAll(rttest::SDPullChunk(kServerFile, 10, 3, 0, "ten"));
    EXPECT_EQ(rttest::SDPullRequest(kServerFile, 12, 2), SDRequests(404, 4).back());
    ASSERT_TRUE(TickUntil(1));
    EXPECT_EQ("ten", m_share.Of(CShareEvent::RETRIEVED)[0].m_data);
    // Over 65536 blocks a cancel takes the whole file.
    EXPECT_EQ(0, OnConfCall([&] { return m_doc->CancelRetriveData(kServerFile, 0, 65537, 0); }));
    EXPECT_EQ(RetrieveAbort(kServerFile, 0, 1), SDRequests(407, 1).back());
}

// Up to 65536 blocks are cancelled one by one (each told to the server, a queued one leaving the
// queue quietly); more cancel the whole file with one abort.
TEST_F(SDSessionGroupTest, CancelRangesOver65536BlocksCancelTheWholeFile) {
    unsigned const handle = Alloc("doc", 1, 4);
    EXPECT_EQ(0, Share(handle, 1, Pattern(100, 1)));
    EXPECT_EQ(0, Share(handle, 3, Pattern(100, 3)));
    ASSERT_EQ(1u, PushesOf(1, 1).size());
    EXPECT_EQ(0, OnConfCall([&] { return m_doc->CancelShareData(handle, 2, 3); }));
    EXPECT_EQ((std::vector<std::string>{ShareAbort(handle, 2, 0), ShareAbort(handle, 4, 0)}),
              SDRequests(403, 2));
    m_sdServer.SendToAll(rttest::SDPushConfirm(handle, 1, 0));
    ASSERT_TRUE(m_share.WaitCount(CShareEvent::SHARED));
    Kick();
    EXPECT_TRUE(PushesOf(3, 0).empty());
    // 65536 blocks still go one by one (on a file the group does not know: nothing to tell).
    unsigned const unknown = 0x7777;
    EXPECT_EQ(0, OnConfCall([&] { return m_doc->CancelShareData(unknown, 0, 65536); }));
    std::string log = m_log.Text();
    EXPECT_NE(std::string::npos, log.find("fileId=" + std::to_string(unknown) + ", blockId=65535"));
    EXPECT_EQ(std::string::npos, log.find("so large block number"));
    EXPECT_EQ(0, OnConfCall([&] { return m_doc->CancelShareData(handle, 0, 65537); }));
    EXPECT_EQ(ShareAbort(handle, 0, 1), SDRequests(403, 3).back());
    EXPECT_NE(std::string::npos,
              m_log.Text().find("so large block number: numberBlock=65537. cancel all file."));
}

// From another thread: the handle is waited for, the other calls are posted in order, a shared
// block's bytes copied before the call returns.
TEST_F(SDSessionGroupTest, CallsFromAnotherThreadRunOnTheConferenceThread) {
    unsigned handle = 0;
    EXPECT_EQ(0, m_doc->AllocFileHandle(handle, "doc", 1, 4));
    EXPECT_EQ(kLocalNode | 1, handle);
    std::string bytes = Pattern(300, 6);
    std::string const original = bytes;
    EXPECT_EQ(0, m_doc->SendShareData(handle, 1, 300, reinterpret_cast<unsigned char*>(&bytes[0]), 1));
    bytes.assign(300, 'x');
    // A length without bytes is refused before anything is copied.
    EXPECT_EQ(RT_ERROR_INVALID_ARG, m_doc->SendShareData(handle, 2, 300, nullptr, 1));
    EXPECT_EQ(std::vector<std::string>{rttest::SDPush(handle, 1, 300, 0, original)}, PushesOf(1, 1));
    AnnounceServerFile();
    EXPECT_EQ(0, m_doc->RetrieveShareData(kServerFile, 4, 1, IShareData::RETRIVE_PRIVILEDGE_NORMAL, 0));
    EXPECT_EQ(rttest::SDPullRequest(kServerFile, 4, 2), SDRequests(404, 1).back());
    EXPECT_EQ(0, m_doc->CancelRetriveData(kServerFile, 4, 1, 0));
    EXPECT_EQ(RetrieveAbort(kServerFile, 4, 0), SDRequests(407, 1).back());
    EXPECT_EQ(0, m_doc->CancelAllShareData(handle));
    EXPECT_EQ(ShareAbort(handle, 0, 1), SDRequests(403, 1).back());
}

// A file shared in a sub-conference takes its handle from the main conference's service, and the
// sub-conference's own service holds the same file.
TEST_F(SDSessionGroupTest, SubConferenceFileKeepsTheMainConferencesHandle) {
    CRecordingConfSink subSink;
    CRecordingSessionSink subComp;
    IConference* sub = nullptr;
    OnConf([&] {
        COrvoSubConference info;
        info.GetDetail().ID = "1001_sub";
        ASSERT_EQ(0, m_conf->CreateSubConference(info, CCmUserID(kSiteId, kUserId), &subSink, sub));
        CRtString controller(m_controllers.Text());
        CJoinInfo kind;
        kind.m_confKind = CJoinInfo::CONF_KIND_SUB;
        EXPECT_EQ(0, sub->JoinConference(Detail("1001_sub", "1001"), Self(), 1, &controller, 0, 0, 0, kind));
    });
    ASSERT_NE(nullptr, sub);
    ASSERT_TRUE(subSink.WaitCount(CConfEvent::JOIN_CONFIRM));
    Kick();
    unsigned short const subId = 4;
    m_server.On(120, CServerAction::Reply({SessionCreateAnswer(RT_SESS_TYPE_PD, subId),
                                           SessionCreateNotice(RT_SESS_TYPE_PD, subId)}));
    m_server.On(201, CServerAction::Reply({SessionEnrollAnswer(RT_SESS_TYPE_PD, subId)}));
    OnConf([&] { sub->CreateSession(CSessionKey(RT_SESS_TYPE_PD, subId), 0, nullptr, "doc"); });
    ASSERT_TRUE(subSink.WaitAny(2));
    ISessionClient* subDoc = subSink.Events().back().m_session;
    ASSERT_NE(nullptr, subDoc);
    OnConf([&] {
        subDoc->OpenWith(&subComp);
        subDoc->Enroll(0, nullptr, CSessRosterInfo(COrvoSID(), 7, "me"), 0);
    });
    ASSERT_TRUE(subComp.WaitCount(CSessEvent::ENROLL));
    Kick();
    ASSERT_EQ(0, subComp.Of(CSessEvent::ENROLL)[0].m_nResult);
    EXPECT_EQ(2u, m_controllers.RequestsOf(10113).size());

    unsigned handle = 0;
    EXPECT_EQ(0, OnConfCall([&] { return subDoc->AllocFileHandle(handle, "notes", 1, 2); }));
    EXPECT_EQ(kLocalNode | 1, handle);
    OnConf([&] {
        ISDFileService* mainService = Conf()->GetFileService();
        ISDFileService* subService = static_cast<CConference*>(sub)->GetFileService();
        ASSERT_NE(nullptr, subService);
        EXPECT_NE(mainService, subService);
        EXPECT_EQ(mainService->GetFMFileID(handle), subService->GetFMFileID(handle));
        EXPECT_FALSE(FMFileID_None == subService->GetFMFileID(handle));
        // The next handle of the main conference comes after it.
        EXPECT_EQ(kLocalNode | 2, mainService->GetNewFileID("more", 1, 1));
    });
    EXPECT_NE(std::string::npos,
              m_log.Text().find("from main conference: fileHandle=" + std::to_string(handle)));
    OnConf([&] { IConference::DestoryInstance(sub); });
}

}  // namespace
