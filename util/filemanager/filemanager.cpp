/*
 * Keeps the table of cached files by ID, sets up the cache directory they live in, and runs the
 * threads and timer that serve them. Initialize must come first: it fixes the paths, starts the
 * disk thread and remembers the calling thread; UnInitialize takes this down in a set order.
 * Lookups return counted references taken under m_filesMutex, and sweeps work on a copy of the
 * table, so file methods run without that lock. The timer frees idle memory and, on a server,
 * posts the removal of old disk files to the disk thread.
 */
#include "filemanager.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "RtDebug.h"
#include "RtMessageBlock.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "RtTimeValue.h"
#include "fmblock.h"
#include "fmfile.h"

namespace {

// A local static is built on first use, so the root can be set or read during the start-up of
// other static objects.
CRtString& DefaultDataRoot() {
    static CRtString root("/sdcard/");
    return root;
}

// A lone "/" is kept. Removing the slash matters to lstat, which would otherwise follow a link
// given as "link/" and report its target.
CRtString WithoutTrailingSlash(CRtString const& aPath) {
    CRtString path = aPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

CRtString Trimmed(CRtString const& aText) {
    size_t begin = aText.find_first_not_of(' ');
    if (begin == CRtString::npos) return CRtString();
    size_t end = aText.find_last_not_of(' ');
    return aText.substr(begin, end - begin + 1);
}

// A directory named by the decimal ID of a process that still runs (other than ours).
bool IsOtherLiveProcess(char const* aName) {
    size_t length = ::strlen(aName);
    // At most nine digits are accepted, so the number fits a 32-bit pid_t.
    if (length == 0 || length > 9) return false;
    for (size_t i = 0; i < length; ++i)
        if (aName[i] < '0' || aName[i] > '9') return false;
    pid_t pid = static_cast<pid_t>(::atol(aName));
    // Zero is excluded because kill with pid 0 addresses our own process group.
    if (pid <= 0 || pid == ::getpid()) return false;
    // Signal 0 delivers nothing and just tests for the process. An error other than ESRCH, such as
    // EPERM for another user's process, still means that it exists.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

template <class Visit>
void ForEachEntry(CRtString const& aDir, Visit aVisit) {
    // A directory that can't be opened is treated as empty.
    DIR* dir = ::opendir(aDir.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        // Without this test RemoveDir would recurse into the directory itself and climb to its
        // parent.
        if (::strcmp(entry->d_name, ".") == 0 || ::strcmp(entry->d_name, "..") == 0) continue;
        aVisit(CRtString(entry->d_name));
    }
    ::closedir(dir);
}

// Uses lstat, so a link to a directory does not count as one and is not entered by the removal
// code.
bool IsRealDirectory(CRtString const& aPath) {
    struct stat info;
    return ::lstat(aPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

IFileManager* IFileManager::Instance() {
    return CFileManager::Instance();
}

CFileManager* CFileManager::Instance() {
    return CRtSingletonT<CFileManager>::Instance();
}

// Takes effect if called before the first Initialize that gets an empty directory, as SetDataDir
// settles the path once.
void CFileManager::SetDefaultDataRoot(CRtString const& aRoot) {
    DefaultDataRoot() = aRoot;
}

// Seeds the generator that RandNumber draws from.
CFileManager::CFileManager()
    : m_pReadwrTd(nullptr),
      m_pCallerTd(nullptr),
      m_init(0),
      m_isServer(0),
      m_memoryInUse(0),
      m_maxMemory(64),
      m_statisticsCountdown(0),
      m_clearDays(6),
      m_lastHouseKeeping(0) {
    RT_INFO_TRACE_THIS("CFileManager::CFileManager");
    ::srand48(::time(nullptr));
}

CFileManager::~CFileManager() {
    RT_INFO_TRACE_THIS("CFileManager::~CFileManager");
    if (m_timer) m_timer->Cancel();
}

// A repeated call returns RT_OK and ignores its arguments until UnInitialize has run. m_isServer
// is set first, because the memory cap, the paths and the directory mode depend on it.
int CFileManager::Initialize(CRtString const& aDataDir, unsigned short aClearDays, int aIsServer) {
    RT_INFO_TRACE_THIS("CFileManager::Initialize, dataDir=" << aDataDir << ", isServer=" << aIsServer
                                                            << ", clearDays=" << aClearDays);
    if (m_init) return RT_OK;
    m_isServer = static_cast<unsigned>(aIsServer);
    m_maxMemory = m_isServer ? kServerMemoryCap : kClientMemoryCap;
    m_timer.reset(new CRtTimerWrapper());
    m_timer->Schedule(this, CRtTimeValue(kTimerSeconds, 0), 0);
    m_clearDays = aClearDays;
    SetDataDir(aDataDir);
    // Zero days means that nothing is kept between runs: the cache is emptied here and again in
    // UnInitialize. CheckDirectory follows because the clearing may have removed the directory.
    if (m_clearDays == 0) ClearDiskCache();
    CheckDirectory();
    if (!m_pReadwrTd.load()) {
        // Joinable, so that no queued disk work outlives UnInitialize.
        CRtThread* thread = nullptr;
        int ret = CRtThreadManager::Instance()->CreateUserTaskThread(thread, CRtThreadManager::TF_JOINABLE, 0);
        // Initialize still succeeds without the disk thread; work switched to it is then refused
        // with RT_ERROR_INVALID_STATE.
        if (RT_FAILED(ret)) {
            RT_ERROR_TRACE_THIS("CFileManager::Initialize, Start Local R/W Thread error. ret=" << ret);
            thread = nullptr;
        }
        m_pReadwrTd = thread;
    }
    // The thread that calls Initialize becomes the target of Switch2CallerThread.
    if (!m_pCallerTd.load()) m_pCallerTd = CRtThreadManager::Instance()->GetThread(CRtThreadManager::TT_CURRENT);
    m_init = 1;
    return RT_OK;
}

int CFileManager::UnInitialize() {
    if (!m_init) return RT_OK;
    RT_INFO_TRACE_THIS("CFileManager::UnInitialize, statistics " << GetStatisticsTraceInfo());
    m_init = 0;
    m_timer.reset();
    // The copied references keep the files alive while they are destroyed, without holding
    // m_filesMutex.
    for (CRtAutoPtr<CFMFile> const& file : CopyFiles()) file->Destory(1);
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_filesMutex);
        m_id2files.clear();
    }
    // The pointer is swapped to null first, so later switches find no thread. Join comes before
    // ClearDiskCache, so the disk thread can't write into a directory that is being removed.
    if (CRtThread* thread = m_pReadwrTd.exchange(nullptr)) {
        thread->Stop();
        thread->Join();
        thread->Destory(0);
    }
    m_pCallerTd = nullptr;
    if (m_clearDays == 0) ClearDiskCache();
    RT_INFO_TRACE_THIS("CFileManager::UnInitialize, End. ");
    return RT_OK;
}

// The first call decides: m_dataDir is not reset, so a later Initialize keeps the same paths. For
// " /data " a client with process ID 1234 gets "/data/confcache/1234/", and a server gets
// "/data/sdstore/".
void CFileManager::SetDataDir(CRtString const& aDir) {
    if (!m_dataDir.empty()) return;
    CRtString dir = Trimmed(aDir);
    if (dir.empty()) dir = DefaultDataRoot();
    if (dir.empty() || dir.back() != '/') dir += "/";
    if (!m_isServer) dir += "confcache/";
    m_dataDir = dir;
    m_cacheDir = m_dataDir + (m_isServer ? CRtString("sdstore") : CRtString(std::to_string(::getpid()))) + "/";
    RT_INFO_TRACE_THIS("CFileManager::SetDataDir, data dir=" << m_cacheDir);
}

void CFileManager::CheckDirectory() {
    // A client's cache holds meeting documents: only this user may enter it.
    CreateDir(m_cacheDir, m_isServer ? 0777 : 0700);
}

void CFileManager::ClearDiskCache() {
    RT_INFO_TRACE_THIS("CFileManager::ClearDiskCache, data dir=" << m_dataDir);
    if (m_isServer)
        RemoveDir(m_cacheDir);
    else
        ClearClientCaches();
}

// Clears the caches that ended processes left behind, along with our own. A directory whose number
// belongs to another running process stays.
void CFileManager::ClearClientCaches() {
    CRtString dataDir = WithoutTrailingSlash(m_dataDir);
    // If the data directory is itself a link, RemoveDir deletes the link and leaves its target
    // alone.
    if (!IsRealDirectory(dataDir)) return RemoveDir(dataDir);
    ForEachEntry(dataDir, [&](CRtString const& aName) {
        CRtString path = dataDir + "/" + aName;
        if (IsRealDirectory(path) && IsOtherLiveProcess(aName.c_str())) {
            RT_INFO_TRACE_THIS("CFileManager::ClearDiskCache, keep the cache of a running process, dir=" << path);
            return;
        }
        RemoveDir(path);
    });
    // Stays while a running process keeps its cache in it.
    ::rmdir(dataDir.c_str());
}

// Follows links, unlike IsRealDirectory, so a cache path that leads through a link is accepted as
// present.
bool CFileManager::DirExists(CRtString const& aDir) {
    CRtString path = WithoutTrailingSlash(aDir);
    struct stat info;
    bool exists = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    RT_INFO_TRACE("CFileManager::DirExists. Dir:" << path << (exists ? " is exist." : " is not exist."));
    return exists;
}

// Walks up from the full path collecting what is missing, then creates it from the outermost
// inwards. With just "/a" present, "/a/b/c" collects c and b, and makes b first. Directories that
// exist keep their mode.
int CFileManager::CreateDir(CRtString const& aDir, unsigned aLastMode) {
    CRtString path = WithoutTrailingSlash(aDir);
    std::vector<CRtString> missing;
    for (CRtString at = path; !at.empty() && !DirExists(at);) {
        missing.push_back(at);
        size_t slash = at.find_last_of('/');
        if (slash == CRtString::npos || slash == 0) break;
        at = at.substr(0, slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // aLastMode applies to the last directory alone; parents get 0777. The process umask
        // reduces both.
        mode_t mode = *it == path ? static_cast<mode_t>(aLastMode) : 0777;
        // A failure is logged and the loop goes on; the result stays RT_OK, so a caller learns of
        // it when it opens a file.
        if (::mkdir(it->c_str(), mode) == 0)
            RT_INFO_TRACE("CFileManager::CreateDir. mkdir:" << *it);
        else
            RT_WARNING_TRACE("CFileManager::CreateDir. mkdir Error." << " Dir: " << *it);
    }
    return RT_OK;
}

void CFileManager::RemoveDir(CRtString const& aDir) {
    RT_INFO_TRACE("CFileManager::RemoveDir. Dir:" << aDir);
    CRtString path = WithoutTrailingSlash(aDir);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return;
    // A link (or any other entry) goes itself; what it points to is never entered.
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    // The contents go first, because a directory that is not empty can't be removed.
    ForEachEntry(path, [&](CRtString const& aName) { RemoveDir(path + "/" + aName); });
    ::remove(path.c_str());
}

// True for a directory as well, and false for a link whose target is gone.
bool CFileManager::FieExists(CRtString const& aPath) {
    struct stat info;
    return ::stat(aPath.c_str(), &info) == 0;
}

void CFileManager::OnTimer(CRtTimerWrapper* aTimer) {
    if (aTimer != m_timer.get()) return;
    // The countdown starts at 0, so the second tick logs. It is then set to 2 and reaches -1 after
    // that tick and two more, which makes the fifth tick log next: one line in three ticks.
    if (m_statisticsCountdown < 0) {
        RT_INFO_TRACE_THIS("CFileManager::OnTimer, statistics " << GetStatisticsTraceInfo());
        m_statisticsCountdown = 2;
    }
    --m_statisticsCountdown;
    MemoyCollect();
    if (m_isServer) HouseKeeping();
}

void CFileManager::MemoyCollect() {
    // A server sweeps once it has reached its cap; a client sweeps on every tick, whatever its
    // memory use.
    if (m_isServer && GetMemoryInUse() < m_maxMemory) return;
    for (CRtAutoPtr<CFMFile> const& file : CopyFiles()) file->OnTimeIdle();
    if (GetMemoryInUse() > m_maxMemory)
        RT_WARNING_TRACE_THIS("CFileManager::MemoyCollect, Max=" << m_maxMemory << ", Size=" << GetMemoryInUse());
}

void CFileManager::HouseKeeping() {
    long long now = CRtTimeValue::GetTimeOfDay().GetSec();
    // The stamp starts at 0, so a server's first tick already starts a pass.
    if (now - static_cast<long long>(m_lastHouseKeeping.load()) < kHouseKeepingSeconds) return;
    Switch2ReadwrThread(Bind::bind(this, &CFileManager::HouseKeeping_m), 0);
}

// Runs on the disk thread and sets the time stamp at the end of the pass.
void CFileManager::HouseKeeping_m() {
    RT_INFO_TRACE_THIS("CFileManager::HouseKeeping_m. Enter Dir:" << m_cacheDir);
    unsigned now = static_cast<unsigned>(CRtTimeValue::GetTimeOfDay().GetSec());
    CRtString dir = WithoutTrailingSlash(m_cacheDir);
    ForEachEntry(dir, [&](CRtString const& aName) {
        // Cutting four characters turns "name.sdd" or "name.sdi" into "name". Shorter names and
        // directories are skipped.
        if (aName.size() <= 4 || IsRealDirectory(dir + "/" + aName)) return;
        CRtString name = aName.substr(0, aName.size() - 4);
        if (FileInUsing_m(name)) return;
        // This file object serves just to examine and clear the disk files; it does not enter the
        // table.
        CRtAutoPtr<CFMFile> file(new (std::nothrow) CFMFile(name));
        if (file && file->IsHouseKeeping(m_clearDays, now)) file->ClerDiskFile_m();
    });
    m_lastHouseKeeping = static_cast<unsigned>(CRtTimeValue::GetTimeOfDay().GetSec());
    RT_INFO_TRACE_THIS("CFileManager::HouseKeeping_m. Out Time:" << m_lastHouseKeeping.load());
}

bool CFileManager::FileInUsing(GUID const& aFileID) {
    CRtMutexGuardT<CRtMutexThread> guard(m_filesMutex);
    return m_id2files.find(aFileID) != m_id2files.end();
}

// A name that is no file ID counts as not in use, so it remains open to the age check.
bool CFileManager::FileInUsing_m(CRtString const& aName) {
    GUID id = FMFileID_None;
    return FMFileIDFromString(aName, id) && FileInUsing(id);
}

// Logs the first condition that fails. CreateFile and GetStatisticsTraceInfo call it for that log
// and go on whatever it returns.
bool CFileManager::CheckStatus() {
    if (!(CopyFiles().size() < cmax_check_files)) {
        RT_ASSERTE_TEXT(false, "m_id2files.size() < cmax_check_files");
    } else if (!(m_pReadwrTd.load() && m_pCallerTd.load())) {
        RT_ASSERTE_TEXT(false, "m_pReadwrTd && m_pCallerTd");
    } else if (!m_init) {
        RT_ASSERTE_TEXT(false, "m_init");
    } else {
        return true;
    }
    return false;
}

// The returned reference is taken under the lock, so the file survives even if another thread then
// removes it from the table.
CRtAutoPtr<CFMFile> CFileManager::FindFile(GUID const& aFileID) {
    CRtMutexGuardT<CRtMutexThread> guard(m_filesMutex);
    FileMap::iterator it = m_id2files.find(aFileID);
    return it == m_id2files.end() ? CRtAutoPtr<CFMFile>() : it->second;
}

// Lets callers loop over the files without the lock, which file methods could otherwise hold up
// for long.
std::vector<CRtAutoPtr<CFMFile> > CFileManager::CopyFiles() {
    CRtMutexGuardT<CRtMutexThread> guard(m_filesMutex);
    std::vector<CRtAutoPtr<CFMFile> > files;
    files.reserve(m_id2files.size());
    for (FileMap::value_type const& entry : m_id2files) files.push_back(entry.second);
    return files;
}

int CFileManager::CreateFile(IFMFile*& aFile, tagFileInfo const& aInfo) {
    tagFileInfo const& fileInfo = aInfo;
    RT_ASSERTE_RETURN_TEXT(FMFileID_None != fileInfo.fileID, "FMFileID_None != fileInfo.fileID", RT_ERROR_INVALID_ARG);
    CheckStatus();
    // The limit applies to new IDs; at the limit a file already in the table can still be
    // replaced.
    if (!FileInUsing(fileInfo.fileID) && CopyFiles().size() >= cmax_check_files) {
        RT_WARNING_TRACE_THIS("CFileManager::CreateFile, too many files, fileID=" << FMFileIDToString(fileInfo.fileID));
        return RT_ERROR_OUT_OF_MEMORY;
    }
    CRtAutoPtr<CFMFile> file(new (std::nothrow) CFMFile(fileInfo));
    RT_ASSERTE_RETURN(file.Get(), RT_ERROR_OUT_OF_MEMORY);
    {
        CRtMutexGuardT<CRtMutexThread> guard(m_filesMutex);
        // An existing entry with this ID is replaced. The former file lives on as long as someone
        // else holds a reference.
        m_id2files[fileInfo.fileID] = file;
    }
    aFile = file.Get();
    // This reference belongs to the caller, who must release it.
    aFile->AddReference();
    return RT_OK;
}

// With aLoad set, a file not in the table is restored from disk and added to it. On failure aFile
// is left as it was; on success the caller owns a reference.
int CFileManager::GetFile(IFMFile*& aFile, GUID const& aFileID, int aLoad) {
    RT_ASSERTE_RETURN_TEXT(FMFileID_None != aFileID, "FMFileID_None != fileHandle", RT_ERROR_INVALID_ARG);
    CRtAutoPtr<CFMFile> file = FindFile(aFileID);
    if (!file && aLoad) file = LoadFile(FMFileIDToString(aFileID));
    if (!file) return RT_ERROR_NOT_FOUND;
    aFile = file.Get();
    aFile->AddReference();
    return RT_OK;
}

CFMFile* CFileManager::LoadFile(CRtString const& aName) {
    CRtAutoPtr<CFMFile> file(new (std::nothrow) CFMFile(aName));
    if (!file) return nullptr;
    // File info comes before block info, as CInfoFile derives the place of the block section from
    // the length of the file section.
    if (!file->LoadFileInfo() || !file->LoadBlokInfo()) {
        // Blocks restored before the failure point back at the file: let them go.
        file->DropBlocks();
        return nullptr;
    }
    CRtMutexGuardT<CRtMutexThread> guard(m_filesMutex);
    m_id2files[file->GetFileInfo().fileID] = file;
    return file.Get();
}

// Searches the table without loading from disk, so a file that was not created or loaded before
// gives RT_ERROR_NOT_FOUND.
int CFileManager::GetFileBlock(IFMBlock*& aBlock, GUID const& aFileID, unsigned aBlockID, int aCreate) {
    RT_ASSERTE_RETURN_TEXT(FMFileID_None != aFileID, "FMFileID_None != fileHandle", RT_ERROR_INVALID_ARG);
    CRtAutoPtr<IFMFile> file;
    int ret = GetFile(*file.ParaOut(), aFileID, 0);
    if (RT_FAILED(ret)) return ret;
    return file->GetBlock(aBlock, aBlockID, aCreate);
}

int CFileManager::RemoveFileBlock(GUID const& aFileID, unsigned aBlockID, IFMBlock*& aBlock) {
    RT_ASSERTE_RETURN_TEXT(FMFileID_None != aFileID, "FMFileID_None != fileHandle", RT_ERROR_INVALID_ARG);
    CRtAutoPtr<IFMFile> file;
    int ret = GetFile(*file.ParaOut(), aFileID, 0);
    if (RT_FAILED(ret)) return ret;
    return file->RemoveBlock(aBlockID, aBlock);
}

// Returns a reference into the file and not a copy, so it must not be used after the file has left
// the table. An unknown ID gives the shared empty list.
std::vector<IFMBlock*> const& CFileManager::GetFileBlocks(GUID const& aFileID) {
    if (aFileID == FMFileID_None) return m_emptyBlocks;
    CRtAutoPtr<CFMFile> file = FindFile(aFileID);
    // The table keeps the file, and so its block table, alive.
    return file ? file->GetBlocks() : m_emptyBlocks;
}

int CFileManager::AttachFile(GUID const& aFileID) {
    RT_INFO_TRACE_THIS("CFileManager::AttachFile, fildID=" << FMFileIDToString(aFileID));
    RT_ASSERTE_RETURN_TEXT(FMFileID_None != aFileID, "FMFileID_None != fileHandle", RT_ERROR_INVALID_ARG);
    CRtAutoPtr<CFMFile> file = FindFile(aFileID);
    RT_ASSERTE_RETURN_TEXT(file, "m_id2files.end() != it", RT_ERROR_NOT_FOUND);
    file->Attach();
    return RT_OK;
}

int CFileManager::DetachFile(GUID const& aFileID) {
    RT_INFO_TRACE_THIS("CFileManager::DetachFile, fildID=" << FMFileIDToString(aFileID));
    RT_ASSERTE_RETURN_TEXT(FMFileID_None != aFileID, "FMFileID_None != fileHandle", RT_ERROR_INVALID_ARG);
    CRtAutoPtr<CFMFile> file = FindFile(aFileID);
    RT_ASSERTE_RETURN_TEXT(file, "m_id2files.end() != it", RT_ERROR_NOT_FOUND);
    // While Detach gives 2 or more, the file stays in the table.
    if (file->Detach() >= 2) return RT_OK;
    file->Destory(0);
    CRtMutexGuardT<CRtMutexThread> guard(m_filesMutex);
    FileMap::iterator entry = m_id2files.find(aFileID);
    // The entry is compared first, since CreateFile may have put a new file under the same ID
    // after the lookup; that one must stay.
    if (entry != m_id2files.end() && entry->second == file) m_id2files.erase(entry);
    return RT_OK;
}

CRtString CFileManager::GetStatisticsTraceInfo() {
    CheckStatus();
    size_t files = CopyFiles().size();
    char text[512];
    ::snprintf(text, sizeof(text),
               " cache: [memo-Max=%d Cur=%d] [files Cur=%d c-%d d-%d] [blocks c-%d d-%d] [time s-%d g-%d p-%d]",
               static_cast<int>(m_maxMemory), static_cast<int>(GetMemoryInUse()), static_cast<int>(files),
               static_cast<int>(CFMFile::s_file_createcount.load()), static_cast<int>(CFMFile::s_file_destoycount.load()),
               static_cast<int>(CFMBlock::s_block_createcount.load()),
               static_cast<int>(CFMBlock::s_block_destoycount.load()), static_cast<int>(CFMBlock::s_timeSetOwner.load()),
               static_cast<int>(CFMBlock::s_timeGetoneOwner.load()), static_cast<int>(CFMBlock::s_timeGetp2pOwner.load()));
    return CRtString(text) + CRtMessageBlock::GetBlockStatics();
}

// Queues the functor on the given thread: SendEvent when aSync is set, PostEvent otherwise.
// Callers must not use the functor afterwards, as it is destroyed here when there is no queue.
// aCheck is the caller's condition, for the log.
int CFileManager::Switch(CRtThread* aThread, Function::Functor* aFunctor, int aSync, char const* aCheck) {
    RT_ASSERTE_RETURN_TEXT(aFunctor, "aFunctor", RT_ERROR_OUT_OF_MEMORY);
    IRtEventQueue* queue = aThread ? aThread->GetEventQueue() : nullptr;
    if (!queue) {
        RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: " << aCheck);
        // The functor is ours until a queue takes it.
        aFunctor->OnDestorySelf();
        return RT_ERROR_INVALID_STATE;
    }
    return aSync ? queue->SendEvent(aFunctor) : queue->PostEvent(aFunctor);
}

int CFileManager::Switch2ReadwrThread(Function::Functor* aFunctor, int aSync) {
    // The atomic pointer is read once, so the check and the use in Switch see the same thread.
    return Switch(m_pReadwrTd.load(), aFunctor, aSync, "m_pReadwrTd && m_pReadwrTd->GetEventQueue()");
}

int CFileManager::Switch2CallerThread(Function::Functor* aFunctor, int aSync) {
    return Switch(m_pCallerTd.load(), aFunctor, aSync, "m_pCallerTd && m_pCallerTd->GetEventQueue()");
}

// Gives null when memory runs out, so the caller must test the result.
CFMBlock* CFileManager::CreateBlock(CFMFile& aFile, unsigned aBlockID) {
    if (m_isServer) return new (std::nothrow) CFMServerBlock(aFile, aBlockID);
    return new (std::nothrow) CFMClientBlock(aFile, aBlockID);
}

// Gives 0 to aN - 1, so 3 yields 0, 1 or 2; lrand48 is not negative. The test above the division
// keeps aN = 0 from dividing by zero.
int CFileManager::RandNumber(int aN) {
    if (aN <= 0) return 0;
    return static_cast<int>(::lrand48() % aN);
}
