// IFTComponent: the file-transfer component as the container and the application hold it; every
// operation goes to the CFt it owns.
#pragma once

#include <memory>
#include <string>

#include "ComponentBase.h"
#include "IFt.h"

// A declaration is enough for the unique_ptr below, as long as the constructor and destructor are
// defined where CFt is complete.
class CFt;

// Offers two interfaces on one object: through one the container attaches and detaches it, through
// the other the application starts and cancels transfers.
class IFTComponent : public IComponentBaseEx, public IFt {
public:
    IFTComponent();
    ~IFTComponent() override;
    IFTComponent(IFTComponent const&) = delete;
    IFTComponent& operator=(IFTComponent const&) = delete;

    // Creates the component that DestoryInstance later removes; use the two as a pair rather than
    // mixing them with new and delete.
    static int CreateInstance(IFTComponent** aOut) { return NewComponent(aOut); }
    static int DestoryInstance(IFTComponent** aComponent) { return DeleteComponent(aComponent); }

    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_FT; }
    int Attach(ISessionClient* aSession) override;
    int Detach(int aReason) override;
    int SetUserInfo(COrvoRosterInfo const& aInfo) override;
    // Answered here without asking CFt, which returns 0 to these four calls as well; if CFt ever
    // acts on one of them, it has to be forwarded.
    int SetSecurity(bool) override { return 0; }
    int BeginRecord(bool) override { return 0; }
    int SetH323UserInside(bool) override { return 0; }
    int SetSvcSupportFlag(bool) override { return 0; }
    // Not owned; may be null.
    int SetSink(IFtSink* aSink);

    int FT_Update_File(std::string aPath, int& aHandle, int aSize, std::string aDescription) override;
    int FT_Cancel_DownLoadFile(int aHandle) override;
    int FT_Cancel_UpdateFile(int aHandle) override;
    int FT_Delete_File(int aHandle) override;
    int FT_Set_MaxFileSize(int aMegabytes) override;
    int FT_DownLoad_File(int aHandle, std::string aSavePath) override;
    int FT_Get_FileInfo(int aHandle, tagConfQXFileInfo& aRecord) override;
    int FT_CleanUpFileList() override;
    int FT_Set_TransferConfig(int aUnused, int aBlockKilobytes, int aMaxMegabytes) override;
    int FT_init(int aUnused, int aBlockKilobytes, int aMaxMegabytes) override;

private:
    // Set in the constructor and not replaced afterwards.
    std::unique_ptr<CFt> m_pFt;
};
