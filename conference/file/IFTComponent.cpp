/*
 * Passes each call on to the CFt made in the constructor and returns its result unchanged; nothing
 * is checked, locked or stored on the way, so the order of calls and the calling thread must be
 * the ones CFt needs.
 */
#include "IFTComponent.h"

#include "Ft.h"

// The CFt exists from here until the destructor, so the calls below need no null test.
IFTComponent::IFTComponent() : m_pFt(new CFt) {}

// Stands here because deleting the CFt needs its full class, which the header only declares.
IFTComponent::~IFTComponent() = default;

int IFTComponent::Attach(ISessionClient* aSession) { return m_pFt->Attach(aSession); }
int IFTComponent::Detach(int aReason) { return m_pFt->Detach(aReason); }
int IFTComponent::SetUserInfo(COrvoRosterInfo const& aInfo) { return m_pFt->SetUserInfo(aInfo); }
int IFTComponent::SetSink(IFtSink* aSink) { return m_pFt->SetSink(aSink); }

int IFTComponent::FT_Update_File(std::string aPath, int& aHandle, int aSize, std::string aDescription) {
    // The strings came by value and are moved on instead of being copied again; aHandle goes on by
    // reference, so CFt can fill in the caller's variable.
    return m_pFt->FT_Update_File(std::move(aPath), aHandle, aSize, std::move(aDescription));
}
int IFTComponent::FT_Cancel_DownLoadFile(int aHandle) { return m_pFt->FT_Cancel_DownLoadFile(aHandle); }
int IFTComponent::FT_Cancel_UpdateFile(int aHandle) { return m_pFt->FT_Cancel_UpdateFile(aHandle); }
int IFTComponent::FT_Delete_File(int aHandle) { return m_pFt->FT_Delete_File(aHandle); }
int IFTComponent::FT_Set_MaxFileSize(int aMegabytes) { return m_pFt->FT_Set_MaxFileSize(aMegabytes); }
int IFTComponent::FT_DownLoad_File(int aHandle, std::string aSavePath) {
    return m_pFt->FT_DownLoad_File(aHandle, std::move(aSavePath));
}
int IFTComponent::FT_Get_FileInfo(int aHandle, tagConfQXFileInfo& aRecord) {
    return m_pFt->FT_Get_FileInfo(aHandle, aRecord);
}
int IFTComponent::FT_CleanUpFileList() { return m_pFt->FT_CleanUpFileList(); }
int IFTComponent::FT_Set_TransferConfig(int aUnused, int aBlockKilobytes, int aMaxMegabytes) {
    return m_pFt->FT_Set_TransferConfig(aUnused, aBlockKilobytes, aMaxMegabytes);
}
int IFTComponent::FT_init(int aUnused, int aBlockKilobytes, int aMaxMegabytes) {
    return m_pFt->FT_init(aUnused, aBlockKilobytes, aMaxMegabytes);
}
