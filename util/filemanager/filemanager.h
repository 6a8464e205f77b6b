// CFileManager: the process-wide block store. It keeps the cached files by identifier, owns the cache
// directories and the disk thread that reads and writes block data, and on a 60-second timer frees
// idle block memory, logs statistics and, for a server, removes old cache files once a day.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "IFileManager.h"
#include "RtAutoPtr.h"
#include "RtFunctor.h"
#include "RtMutex.h"
#include "RtSingleton.h"
#include "RtTimerWrapper.h"

class CRtThread;
class CFMBlock;
class CFMFile;

class CFileManager : public IFileManager, public CRtTimerWrapperSink {
public:
    static constexpr unsigned cmax_check_files = 131072;
    static constexpr unsigned kClientMemoryCap = 0x4000000;
    static constexpr unsigned kServerMemoryCap = 0x20000000;
    static constexpr unsigned kTimerSeconds = 60;
    static constexpr unsigned kHouseKeepingSeconds = 86400;

    static CFileManager* Instance();
    // The root used for an empty data directory ("/sdcard/" unless set); set it before Initialize.
    static void SetDefaultDataRoot(CRtString const& aRoot);

    int Initialize(CRtString const& aDataDir, unsigned short aClearDays, int aIsServer) override;
    int UnInitialize() override;
    int CreateFile(IFMFile*& aFile, tagFileInfo const& aInfo) override;
    int GetFile(IFMFile*& aFile, GUID const& aFileID, int aLoad) override;
    int GetFileBlock(IFMBlock*& aBlock, GUID const& aFileID, unsigned aBlockID, int aCreate) override;
    int AttachFile(GUID const& aFileID) override;
    int DetachFile(GUID const& aFileID) override;
    virtual int RemoveFileBlock(GUID const& aFileID, unsigned aBlockID, IFMBlock*& aBlock);
    virtual std::vector<IFMBlock*> const& GetFileBlocks(GUID const& aFileID);
    virtual CRtString GetStatisticsTraceInfo();

    void OnTimer(CRtTimerWrapper* aTimer) override;

    // The only roads between the caller thread and the disk thread; aSync sends instead of posting.
    int Switch2ReadwrThread(Function::Functor* aFunctor, int aSync);
    int Switch2CallerThread(Function::Functor* aFunctor, int aSync);

    CFMBlock* CreateBlock(CFMFile& aFile, unsigned aBlockID);
    int RandNumber(int aN);

    // Creates the cache directory with its missing parents.
    void CheckDirectory();
    // Whether stat finds the path.
    static bool FieExists(CRtString const& aPath);
    CRtString const& GetDataDir() const { return m_dataDir; }
    CRtString const& GetCacheDir() const { return m_cacheDir; }
    bool IsServer() const { return m_isServer != 0; }
    bool IsInitialized() const { return m_init != 0; }
    unsigned GetMemoryCap() const { return m_maxMemory; }
    unsigned GetMemoryInUse() const { return m_memoryInUse.load(std::memory_order_relaxed); }
    void AddMemory(unsigned aBytes) { m_memoryInUse.fetch_add(aBytes, std::memory_order_relaxed); }
    void SubMemory(unsigned aBytes) { m_memoryInUse.fetch_sub(aBytes, std::memory_order_relaxed); }
    unsigned GetClearDays() const { return m_clearDays; }
    unsigned GetLastHouseKeeping() const { return m_lastHouseKeeping.load(); }

private:
    friend class CRtSingletonT<CFileManager>;
    typedef std::map<GUID, CRtAutoPtr<CFMFile> > FileMap;

    CFileManager();
    ~CFileManager() override;

    void SetDataDir(CRtString const& aDir);
    void ClearDiskCache();
    // The client's data directory, less the caches of other live processes.
    void ClearClientCaches();
    static bool DirExists(CRtString const& aDir);
    // The last directory of the path gets aLastMode, its missing parents 0777 less the umask.
    static int CreateDir(CRtString const& aDir, unsigned aLastMode);
    // Removes the tree; a symbolic link is unlinked, never followed.
    static void RemoveDir(CRtString const& aDir);
    void MemoyCollect();
    void HouseKeeping();
    void HouseKeeping_m();
    bool FileInUsing(GUID const& aFileID);
    bool FileInUsing_m(CRtString const& aName);
    bool CheckStatus();
    CRtAutoPtr<CFMFile> FindFile(GUID const& aFileID);
    std::vector<CRtAutoPtr<CFMFile> > CopyFiles();
    CFMFile* LoadFile(CRtString const& aName);
    int Switch(CRtThread* aThread, Function::Functor* aFunctor, int aSync, char const* aCheck);

    // Changed on the caller thread under the lock; the disk thread reads it under the lock.
    FileMap m_id2files;
    CRtMutexThread m_filesMutex;
    std::vector<IFMBlock*> m_emptyBlocks;
    // Both set and cleared on the caller thread; the disk thread posts its read results through the second.
    std::atomic<CRtThread*> m_pReadwrTd;
    std::atomic<CRtThread*> m_pCallerTd;
    int m_init;
    CRtString m_dataDir;
    CRtString m_cacheDir;
    unsigned m_isServer;
    std::atomic<unsigned> m_memoryInUse;
    unsigned m_maxMemory;
    // Made at each Initialize: a timer stays bound to the queue of the thread that first armed it.
    std::unique_ptr<CRtTimerWrapper> m_timer;
    int m_statisticsCountdown;
    unsigned m_clearDays;
    // Set by the housekeeping pass on the disk thread.
    std::atomic<unsigned> m_lastHouseKeeping;
};
