// JniFTSink: the file-transfer component's events to the Java FileCallback (int methods whose
// results are not read), on the main worker thread where they are raised.
#pragma once

#include "IFt.h"
#include "JniSinkBase.h"

class JniFTSink : public IFtSink, public CJniSinkBase {
public:
    // The component gives the file's state before its own-file flag; Java takes the flag first.
    void OnFT_New_UpdateFile(std::string aUpdateUser, std::string aUploadTime, std::string aFileName, int aFileId,
                             std::string aDescription, std::string aSaveFileName, int aFileSize, int aFileState,
                             int aIsMySelf) override;
    void OnFT_DownLoad_File(int aFileId, int aRate, int aTransferred) override;
    void OnFT_UpdateFile(int aFileId, int aRate, int aTransferred) override;
    void OnFT_Delete_File(int aFileId) override;
    void OnFT_DownReturn(int aCode, int aFileId) override;
    void OnFT_UpReturn(int aCode, int aFileId) override;

private:
    // An int method of plain values; aEvent names the event in the line for a missing JNIEnv.
    template <class... Args>
    void CallInt(char const* aEvent, char const* aName, char const* aSignature, Args... aArgs);
};
