// Loads arbitrary bytes as the description file (.sdi) of a cached file, as the block store does when
// it finds a file again by identifier; whatever loads must keep every restored block inside the
// file's table and data-file bounds.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "RtAutoPtr.h"
#include "filemanager.h"
#include "fmblock.h"
#include "fmfile.h"

namespace {

// One fixed identifier gives every input the same .sdi path, so each run overwrites the file the
// last one left.
GUID const kId = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
std::string g_root;
std::string g_infoPath;

void RemoveRoot() {
    std::string command = "rm -rf '" + g_root + "'";
    if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", g_root.c_str());
}

// Call only once both loads have succeeded; a failed check traps, which the fuzzer reports as a
// crash.
void CheckLoaded(CFMFile& aFile) {
    tagFileInfo const& info = aFile.GetFileInfo();
    if (aFile.GetBlocks().size() != info.num || info.num > CFMFile::cmax_check_blocks) __builtin_trap();
    long long furthest = 0;
    for (size_t k = 0; k < aFile.GetBlocks().size(); ++k) {
        CFMBlock* block = static_cast<CFMBlock*>(aFile.GetBlocks()[k]);
        // A null slot is a block that was not restored, so gaps in the table are allowed.
        if (!block) continue;
        long long end = block->GetPosInFile() + block->GetBlockLen();
        // A block's slot fixes its identifier: with blockBeg 5, slot 2 must hold block 7.
        if (block->GetBlockID() != info.blockBeg + k || block->GetPosInFile() < 0 ||
            end > CFMFile::cmax_filea_data_len || block->GetBlockLen() > CFMBlock::cmax_block_data_len)
            __builtin_trap();
        if (end > furthest) furthest = end;
    }
    // Gaps count towards the running length: blocks covering 0 to 100 and 300 to 350 give 350, and
    // no blocks give 0.
    if (aFile.GetRunningLength() != furthest) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/sdinfo_fuzz_XXXXXX";
    if (!mkdtemp(dir)) abort();
    g_root = dir;
    // g_root was constructed before this registration, so it is still alive when the handler runs
    // at exit.
    atexit(RemoveRoot);
    CFileManager::SetDefaultDataRoot(g_root + "/");
    CFileManager::Instance()->Initialize("", 3, 1);
    CFileManager::Instance()->CheckDirectory();
    g_infoPath = std::string(CFileManager::Instance()->GetCacheDir()) + std::string(FMFileIDToString(kId)) + ".sdi";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* aData, size_t aSize) {
    FILE* out = fopen(g_infoPath.c_str(), "wb");
    if (!out) abort();
    // Writing one item of aSize bytes returns 1 only if all were written; empty input would return
    // 0, so it skips the write and leaves an empty file.
    if (aSize && fwrite(aData, aSize, 1, out) != 1) abort();
    fclose(out);
    CRtAutoPtr<CFMFile> file(new CFMFile(FMFileIDToString(kId)));
    if (file->LoadFileInfo() && file->LoadBlokInfo()) CheckLoaded(*file);
    file->DropBlocks();
    return 0;
}
