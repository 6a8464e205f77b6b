// The file-transfer operations the application calls (IFt), the events it receives (IFtSink) and
// the record of one shared file it reads (tagConfQXFileInfo).
#pragma once

#include <string>

struct tagConfQXFileInfo {
    // UTF-8 name of the user who shares the file.
    std::string UpdateUser;
    std::string uploadtime;
    // Without directories.
    std::string fileName;
    unsigned nFileID = 0;
    std::string strDescription;
    std::string saveFileName;
    unsigned nFileSize = 0;
    unsigned IsMySelf = 0;
    unsigned nFileState = 0;
};

class IFt {
public:
    virtual int FT_Update_File(std::string aPath, int& aHandle, int aSize, std::string aDescription) = 0;
    virtual int FT_Cancel_DownLoadFile(int aHandle) = 0;
    virtual int FT_Cancel_UpdateFile(int aHandle) = 0;
    virtual int FT_Delete_File(int aHandle) = 0;
    virtual int FT_Set_MaxFileSize(int aMegabytes) = 0;
    virtual int FT_DownLoad_File(int aHandle, std::string aSavePath) = 0;
    // 0 and the record, 1 for an unknown handle.
    virtual int FT_Get_FileInfo(int aHandle, tagConfQXFileInfo& aRecord) = 0;
    virtual int FT_CleanUpFileList() = 0;
    virtual int FT_Set_TransferConfig(int aUnused, int aBlockKilobytes, int aMaxMegabytes) = 0;
    virtual int FT_init(int aUnused, int aBlockKilobytes, int aMaxMegabytes) = 0;

protected:
    ~IFt() = default;
};

class IFtSink {
public:
    virtual void OnFT_New_UpdateFile(std::string UpdateUser, std::string uploadtime, std::string fileName, int nFileID,
                                     std::string strDescription, std::string saveFileName, int nFileSize,
                                     int nFileState, int IsMySelf) = 0;
    // Percent done and bytes per second.
    virtual void OnFT_DownLoad_File(int nFileID, int nRate, int nTrans) = 0;
    virtual void OnFT_UpdateFile(int nFileID, int nRate, int nTrans) = 0;
    virtual void OnFT_Delete_File(int nFileID) = 0;
    virtual void OnFT_DownReturn(int errortype, int nFileID) = 0;
    virtual void OnFT_UpReturn(int errortype, int nFileID) = 0;
    virtual ~IFtSink() = default;
};
