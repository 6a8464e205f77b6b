// The fixture of the group-core tests: a group on a temporary block store with recording members,
// all on one user thread, and the block and file messages its links receive, written from the layouts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeSDUser.h"
#include "IFileManager.h"
#include "LogCapture.h"
#include "PduSamples.h"
#include "PduWire.h"
#include "RtAutoPtr.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "SDGroup.h"
#include "TestEvents.h"
#include "TestSupport.h"

namespace sdgrouptest {

using namespace rttest;

inline GUID const kFileID = {0xA1B2C3D4, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
inline GUID const kOtherFileID = {0xA1B2C3D4, 0x1111, 0x2222, {9, 9, 9, 9, 9, 9, 9, 9}};
inline unsigned const kFile = 7;
inline unsigned const kOtherFile = 8;

inline tagFileInfo File(unsigned aHandle, GUID const& aID, char const* aName) {
    tagFileInfo info;
    info.fileHandle = aHandle;
    info.fileID = aID;
    info.fileName = aName;
    info.flag = tagFileInfo::FILE_FLAG_TEMPORARY;
    info.blockBeg = 1;
    info.num = 16;
    return info;
}

// Messages from node aFrom to A, the group's own node ID, written from the layouts.
inline CWireBytes HeadFrom(unsigned aType, COrvoSID const& aFrom, uint32_t aId = 1) {
    return CWireBytes().U16(aType).Sid(kWordA, kVipA).Sid(aFrom.GetBuffer(), aFrom.GetVirtualIP()).U32(aId).U16(1);
}
inline std::string Request(COrvoSID const& aFrom, unsigned aFile, unsigned aBlock, unsigned aPriority = 2) {
    return HeadFrom(404, aFrom).U32(aFile).U32(aBlock).U8(aPriority);
}
inline std::string Chunk(COrvoSID const& aFrom, unsigned aFile, unsigned aBlock, unsigned aTotal, unsigned aPos,
                  std::string const& aData) {
    return HeadFrom(405, aFrom, 5).U32(aFile).U32(aBlock).U32(aTotal).U32(aPos).Raw(aData);
}
inline std::string Abort(COrvoSID const& aFrom, unsigned aFile, unsigned aBlock, int aFileAbort) {
    return HeadFrom(407, aFrom).U32(aFile).U32(aBlock).I32(aFileAbort);
}
// What the group answers a requester B it cannot serve.
inline std::string Refusal(unsigned aFile, unsigned aBlock, int aResult) {
    return Head(406).Sid(kWordB, kVipB).U32(aFile).U32(aBlock).I32(aResult);
}

inline COrvoSID const kD = Sid(0x05000201);

// The group, its members and the block store live on one user thread, as on the main worker thread;
// the store's disk thread reports back there. The group knows file kFile and member B.
class CSDGroupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pThread));
        OnUser([this] {
            ASSERT_EQ(IFileManager::Instance()->Initialize(m_dir.Path().c_str(), 0, 0), RT_OK);
            m_group = new CTestSDGroup(CSDGroupInfo("group-1"));
            m_group->SetLocalNodeID(kA);
            m_b = Join(kB);
            m_group->OnUpdateFileInfo({File(kFile, kFileID, "doc")});
        });
    }

    void TearDown() override {
        OnUser([this] {
            m_group->Destory();
            m_b = nullptr;
            m_d = nullptr;
            m_group = nullptr;
            IFileManager::Instance()->UnInitialize();
        });
        m_pThread->Stop();
        m_pThread->Join();
        m_pThread->Destory(RT_OK);
    }

    void OnUser(std::function<void()> aCall) { RunOn(m_pThread->GetEventQueue(), std::move(aCall)); }

    CRtAutoPtr<CFakeSDUser> Join(COrvoSID const& aID) {
        CRtAutoPtr<CFakeSDUser> user(new CFakeSDUser(aID, m_group.Get()));
        m_group->OnUserJoin(user.Get());
        return user;
    }

    int Receive(unsigned short aType, std::string const& aBytes) {
        COwnedBlock block(aBytes);
        return m_group->ProcessShareData(aType, block.Get());
    }

    // A complete block of aData in the store, received from B.
    void CompleteBlock(unsigned aBlock, std::string const& aData) {
        EXPECT_EQ(Receive(405, Chunk(kB, kFile, aBlock, static_cast<unsigned>(aData.size()), 0, aData)), RT_OK);
    }

    IFMBlock* Block(unsigned aBlock) { return m_group->GetFMBlock(kFile, aBlock, 0); }

    // Waits, at most 30 s, (on the fake clock) until the block's disk write is done and its memory freed.
    bool MoveToDisk(unsigned aBlock) {
        for (int i = 0; i < 3000; ++i) {
            bool onDisk = false;
            OnUser([&] {
                m_clock.Advance(CRtTimeValue(241, 0));
                IFMBlock* block = Block(aBlock);
                onDisk = block && !block->FreeMemory() && !block->IsInMemory();
            });
            if (onDisk) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Lets the disk thread's reports reach the group; at most 30 s.
    bool WaitUntil(std::function<bool()> aDone) {
        for (int i = 0; i < 3000; ++i) {
            bool done = false;
            OnUser([&] { done = aDone(); });
            if (done) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Before the first log line of the program.
    CLogCapture m_log;
    CFakeClock m_clock;
    CTempDir m_dir;
    CRtThread* m_pThread = nullptr;
    CRtAutoPtr<CTestSDGroup> m_group;
    CRtAutoPtr<CFakeSDUser> m_b;
    CRtAutoPtr<CFakeSDUser> m_d;
};

}  // namespace sdgrouptest
