/*
 * Forwards file-transfer calls to the component by two roads. Uploads and downloads bind a _Sync
 * method with copied arguments, and that method calls the public one again, which then takes its
 * direct branch on the main worker thread. The other calls go through CallOrSend, which runs one
 * functor in place or sends it. On both roads the component pointer is read on the main worker
 * thread at the moment of the call.
 */
#include "JNIFt.h"

#include "RtLog.h"

namespace {

// The direct road's result without a component.
int const kNoComponent = -1;

}  // namespace

CJNIFt::~CJNIFt() {
    RT_INFO_TRACE("CJNIFt::~CJNIFt");
}

// Wraps a call that needs the component into one that takes no arguments, so the same functor
// serves both threads. The pointer is read when the functor runs, so a component already cleared
// by then gives -1.
template <class Call>
int CJNIFt::CallOrSend(char const* aOperation, Call aCall) {
    auto run = [this, aCall]() mutable {
        IFt* component = m_pComponent;
        return component ? aCall(*component) : kNoComponent;
    };
    return IsMainThread() ? run() : SendCall(aOperation, run);
}

int CJNIFt::FT_Update_File(std::string aPath, int& aHandle, int aSize, std::string aDescription) {
    if (IsMainThread()) {
        IFt* component = m_pComponent;
        return component ? component->FT_Update_File(aPath, aHandle, aSize, aDescription) : kNoComponent;
    }
    // The 1 posts the functor, so the return value tells only how the hand-off went;
    // UpdateFile_Sync drops the component's result.
    return HandOff("CJNIFt::FT_Update_File",
                   Bind::bind(this, &CJNIFt::UpdateFile_Sync, aPath, aHandle, aSize, aDescription), 1);
}

void CJNIFt::UpdateFile_Sync(std::string aPath, int aHandle, int aSize, std::string aDescription) {
    FT_Update_File(aPath, aHandle, aSize, aDescription);
}

int CJNIFt::FT_DownLoad_File(int aHandle, std::string aSavePath) {
    if (IsMainThread()) {
        IFt* component = m_pComponent;
        return component ? component->FT_DownLoad_File(aHandle, aSavePath) : kNoComponent;
    }
    return HandOff("CJNIFt::FT_DownLoad_File", Bind::bind(this, &CJNIFt::DownLoadFile_Sync, aHandle, aSavePath), 1);
}

void CJNIFt::DownLoadFile_Sync(int aHandle, std::string aSavePath) {
    FT_DownLoad_File(aHandle, aSavePath);
}

int CJNIFt::FT_Cancel_DownLoadFile(int aHandle) {
    return CallOrSend("CJNIFt::FT_Cancel_DownLoadFile",
                      [aHandle](IFt& aFt) { return aFt.FT_Cancel_DownLoadFile(aHandle); });
}

int CJNIFt::FT_Cancel_UpdateFile(int aHandle) {
    return CallOrSend("CJNIFt::FT_Cancel_UpdateFile",
                      [aHandle](IFt& aFt) { return aFt.FT_Cancel_UpdateFile(aHandle); });
}

int CJNIFt::FT_Delete_File(int aHandle) {
    return CallOrSend("CJNIFt::FT_Delete_File", [aHandle](IFt& aFt) { return aFt.FT_Delete_File(aHandle); });
}

int CJNIFt::FT_Set_MaxFileSize(int aMegabytes) {
    return CallOrSend("CJNIFt::FT_Set_MaxFileSize",
                      [aMegabytes](IFt& aFt) { return aFt.FT_Set_MaxFileSize(aMegabytes); });
}

int CJNIFt::FT_Get_FileInfo(int aHandle, tagConfQXFileInfo& aRecord) {
    // The record belongs to the caller, who waits for the send.
    tagConfQXFileInfo* record = &aRecord;
    int result = CallOrSend("CJNIFt::FT_Get_FileInfo",
                            [aHandle, record](IFt& aFt) { return aFt.FT_Get_FileInfo(aHandle, *record); });
    // The -1 for a missing component becomes 1 as well, so a caller cannot tell it from the
    // component's own failure.
    return result == 0 ? 0 : 1;
}

int CJNIFt::FT_CleanUpFileList() {
    return CallOrSend("CJNIFt::FT_CleanUpFileList", [](IFt& aFt) { return aFt.FT_CleanUpFileList(); });
}

int CJNIFt::FT_Set_TransferConfig(int aUnused, int aBlockKilobytes, int aMaxMegabytes) {
    return CallOrSend("CJNIFt::FT_Set_TransferConfig", [=](IFt& aFt) {
        return aFt.FT_Set_TransferConfig(aUnused, aBlockKilobytes, aMaxMegabytes);
    });
}

int CJNIFt::FT_init(int aUnused, int aBlockKilobytes, int aMaxMegabytes) {
    return CallOrSend("CJNIFt::FT_init",
                      [=](IFt& aFt) { return aFt.FT_init(aUnused, aBlockKilobytes, aMaxMegabytes); });
}
