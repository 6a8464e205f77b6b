// CJNIFt: the file-transfer call wrapper. Every call reaches the component on the main worker
// thread: starting an upload or a download is posted (the native returns at once), the others are
// sent and waited for so that their results (and a file's record) come back to Java.
#pragma once

#include "IFt.h"
#include "JNIComponentWrapper.h"

class CJNIFt : public IFt, public CJNIComponentWrapperT<IFt> {
public:
    using CJNIComponentWrapperT::CJNIComponentWrapperT;
    virtual ~CJNIFt();

    // From a Java thread the component writes the handle only into the functor's copy.
    int FT_Update_File(std::string aPath, int& aHandle, int aSize, std::string aDescription) override;
    int FT_Cancel_DownLoadFile(int aHandle) override;
    int FT_Cancel_UpdateFile(int aHandle) override;
    int FT_Delete_File(int aHandle) override;
    int FT_Set_MaxFileSize(int aMegabytes) override;
    int FT_DownLoad_File(int aHandle, std::string aSavePath) override;
    // 1 when the component reports anything but 0.
    int FT_Get_FileInfo(int aHandle, tagConfQXFileInfo& aRecord) override;
    int FT_CleanUpFileList() override;
    int FT_Set_TransferConfig(int aUnused, int aBlockKilobytes, int aMaxMegabytes) override;
    int FT_init(int aUnused, int aBlockKilobytes, int aMaxMegabytes) override;

private:
    void UpdateFile_Sync(std::string aPath, int aHandle, int aSize, std::string aDescription);
    void DownLoadFile_Sync(int aHandle, std::string aSavePath);
    // The component's operation, at once on the main worker thread or sent there; -1 without one.
    template <class Call>
    int CallOrSend(char const* aOperation, Call aCall);
};
