// The block store under test: the manager initialised on a user task thread with a timer queue (the
// caller thread), a real disk thread, the fake clock for every time read, and a fresh directory as
// the default root so that nothing reaches /sdcard.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"
#include "filemanager.h"
#include "fmblock.h"
#include "fmfile.h"

namespace fmtest {

inline GUID MakeId(uint32_t aData1) {
    GUID id = {aData1, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    return id;
}

inline tagFileInfo MakeInfo(uint32_t aData1, unsigned aFlag = 0, unsigned aBlockBeg = 1, unsigned aNum = 0,
                            std::string const& aName = "a.txt") {
    tagFileInfo info;
    info.fileHandle = 7;
    info.fileID = MakeId(aData1);
    info.fileName = aName;
    info.flag = aFlag;
    info.blockBeg = aBlockBeg;
    info.num = aNum;
    return info;
}

// A chain holding a copy of the bytes, in segments of at most aSegment bytes.
class CDataChain {
public:
    explicit CDataChain(std::string const& aBytes, size_t aSegment = 0) {
        size_t step = aSegment ? aSegment : std::max<size_t>(aBytes.size(), 1);
        for (size_t at = 0; at < aBytes.size() || m_segments.empty(); at += step) {
            std::string part = at < aBytes.size() ? aBytes.substr(at, step) : std::string();
            m_segments.push_back(new CRtMessageBlock(static_cast<unsigned>(part.size()), part.data(),
                                                     CRtMessageBlock::COPY_INTO_OWN_DATA,
                                                     static_cast<unsigned>(part.size())));
            if (m_segments.size() > 1) m_segments[m_segments.size() - 2]->Append(m_segments.back());
            if (aBytes.empty()) break;
        }
    }
    ~CDataChain() {
        for (CRtMessageBlock* segment : m_segments) delete segment;
    }
    CRtMessageBlock& Get() { return *m_segments.front(); }

private:
    std::vector<CRtMessageBlock*> m_segments;
};

// Bytes that differ from block to block and position to position.
inline std::string Pattern(size_t aLength, unsigned aSeed) {
    std::string bytes(aLength, '\0');
    for (size_t i = 0; i < aLength; ++i) bytes[i] = static_cast<char>((i * 31 + aSeed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

inline std::string Flatten(CRtMessageBlock* aData) {
    std::string bytes = aData ? std::string(aData->FlattenChained()) : std::string();
    if (aData) aData->DestroyChained();
    return bytes;
}

inline size_t Count(std::string const& aText, std::string const& aNeedle) {
    size_t count = 0;
    for (size_t at = aText.find(aNeedle); at != std::string::npos; at = aText.find(aNeedle, at + 1)) ++count;
    return count;
}

// Holds the disk thread (at most 10 s) until opened, so that disk work queues up behind it.
class CDiskGate {
public:
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    }
    void Open() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// What a read sink was told, on the caller thread.
class CSinkRecord : public IFMBlockSink {
public:
    void OnDataReady(IFMBlock* aBlock, int aResult) override {
        m_calls.push_back({aBlock, aResult});
        if (m_onCall) m_onCall();
    }
    std::vector<std::pair<IFMBlock*, int> > m_calls;
    std::function<void()> m_onCall;
};

class BlockStoreTest : public ::testing::Test {
public:
    // A bound call that does nothing: where it runs, everything queued before it has run.
    void Nothing() {}

protected:
    void SetUp() override {
        CFileManager::SetDefaultDataRoot(m_root.Path() + "/default/");
        ASSERT_EQ(RT_OK, CRtThreadManager::Instance()->CreateUserTaskThread(m_pCaller));
    }

    void TearDown() override {
        ReleaseAll();
        OnCaller([] { CFileManager::Instance()->UnInitialize(); });
        OnCaller([] {});
        m_pCaller->Stop();
        m_pCaller->Join();
        m_pCaller->Destory(RT_OK);
    }

    CFileManager* Manager() { return CFileManager::Instance(); }

    void OnCaller(std::function<void()> aCall) { rttest::RunOn(m_pCaller->GetEventQueue(), std::move(aCall)); }

    int Init(std::string const& aDir, unsigned short aClearDays = 0, int aIsServer = 0) {
        int ret = -1;
        OnCaller([&] { ret = Manager()->Initialize(aDir, aClearDays, aIsServer); });
        return ret;
    }
    int UnInit() {
        int ret = -1;
        OnCaller([&] { ret = Manager()->UnInitialize(); });
        return ret;
    }

    // Work queued on the disk thread has run, and what it posted back to the caller thread too.
    void Settle() {
        for (int i = 0; i < 2; ++i) {
            OnCaller([this] {
                if (Manager()->IsInitialized())
                    Manager()->Switch2ReadwrThread(Bind::bind(this, &BlockStoreTest::Nothing), 1);
            });
            OnCaller([] {});
        }
    }
    void HoldDisk(CDiskGate& aGate) {
        OnCaller([&] { Manager()->Switch2ReadwrThread(Bind::bind(&aGate, &CDiskGate::Wait), 0); });
    }

    // Moves the fake clock; the caller thread's timers see it at the next kick.
    void Elapse(long aSeconds, long aMsec = 0) {
        m_clock.Advance(CRtTimeValue(aSeconds, aMsec * 1000));
        Settle();
    }

    std::string CacheDir() { return Manager()->GetCacheDir(); }
    std::string DataPath(GUID const& aId) { return CacheDir() + std::string(FMFileIDToString(aId)) + ".sdd"; }
    std::string InfoPath(GUID const& aId) { return CacheDir() + std::string(FMFileIDToString(aId)) + ".sdi"; }
    static bool Exists(std::string const& aPath) { return ::access(aPath.c_str(), F_OK) == 0; }

    // A file made and attached on the caller thread; the fixture holds a reference until the end.
    IFMFile* Create(tagFileInfo const& aInfo) {
        IFMFile* file = nullptr;
        OnCaller([&] {
            ASSERT_EQ(RT_OK, Manager()->CreateFile(file, aInfo));
            Manager()->AttachFile(aInfo.fileID);
        });
        m_files.push_back(file);
        return file;
    }
    IFMBlock* Block(IFMFile* aFile, unsigned aBlockID) {
        IFMBlock* block = nullptr;
        OnCaller([&] { ASSERT_EQ(RT_OK, aFile->GetBlock(block, aBlockID, 1)); });
        m_blocks.push_back(block);
        return block;
    }
    int Write(IFMBlock* aBlock, unsigned aTotal, unsigned aPos, std::string const& aBytes, size_t aSegment = 0) {
        int ret = -1;
        OnCaller([&] {
            CDataChain chain(aBytes, aSegment);
            ret = aBlock->WriteData(aTotal, aPos, chain.Get());
        });
        return ret;
    }
    // Releases what the fixture holds; before UnInit when a test wants the blocks gone.
    void ReleaseAll() {
        OnCaller([this] {
            for (IFMBlock* block : m_blocks) block->ReleaseReference();
            for (IFMFile* file : m_files) file->ReleaseReference();
        });
        m_blocks.clear();
        m_files.clear();
    }

    rttest::CLogCapture m_log;
    rttest::CFakeClock m_clock;
    rttest::CTempDir m_root;
    CRtThread* m_pCaller = nullptr;
    std::vector<IFMFile*> m_files;
    std::vector<IFMBlock*> m_blocks;
};

}  // namespace fmtest
