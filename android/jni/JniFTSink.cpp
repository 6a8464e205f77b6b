/*
 * Passes file-transfer events to the bound Java object, one Java call per event. Each handler logs
 * its values first, so the line appears even when no call can be made. Events made of plain ints
 * go through CallInt, while a new file builds its Java strings inside its own CallJava. In both,
 * the Java int result is discarded and only a missing JNIEnv is logged as a failure.
 */
#include "JniFTSink.h"

#include "JniString.h"
#include "RtLog.h"

template <class... Args>
void JniFTSink::CallInt(char const* aEvent, char const* aName, char const* aSignature, Args... aArgs) {
    ECallResult result = CallJava(aName, aSignature, [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        // The Java methods are declared to return int, so CallIntMethod has to be used even though
        // the value is dropped; JNI requires the call function to match the return type.
        aEnv->CallIntMethod(aObject, aMethod, aArgs...);
    });
    if (result == CALL_NO_ENV) RT_ERROR_TRACE(aEvent << " faild. envTemp is NULL");
}

void JniFTSink::OnFT_New_UpdateFile(std::string aUpdateUser, std::string aUploadTime, std::string aFileName,
                                    int aFileId, std::string aDescription, std::string aSaveFileName, int aFileSize,
                                    int aFileState, int aIsMySelf) {
    RT_INFO_TRACE("JniFTSink::OnFT_New_UpdateFile , UpdateUser:" << aUpdateUser << "uploadtime:" << aUploadTime
                                                                 << "fileName" << aFileName << "nFileID" << aFileId
                                                                 << "strDescription" << aDescription
                                                                 << "saveFileName" << aSaveFileName << "nFileSize"
                                                                 << aFileSize);
    RT_INFO_TRACE("JniFTSink::OnFT_New_UpdateFile" << aUpdateUser);
    ECallResult result = CallJava(
        "onNewUpdateFile", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;III)I",
        [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
            // The strings are made inside the callback because they need its JNIEnv. The index is
            // not the argument position: the file id comes fourth in Java, so texts[3], the
            // description, is the fifth argument.
            jstring texts[] = {JniNewStringFromUtf8(aEnv, aUpdateUser.c_str()), JniNewStringFromUtf8(aEnv, aUploadTime.c_str()),
                               JniNewStringFromUtf8(aEnv, aFileName.c_str()), JniNewStringFromUtf8(aEnv, aDescription.c_str()),
                               JniNewStringFromUtf8(aEnv, aSaveFileName.c_str())};
            aEnv->CallIntMethod(aObject, aMethod, texts[0], texts[1], texts[2], aFileId, texts[3], texts[4], aFileSize,
                                aIsMySelf, aFileState);
            for (jstring text : texts) aEnv->DeleteLocalRef(text);
        });
    if (result == CALL_NO_ENV) RT_ERROR_TRACE("JniFTSink::OnFT_New_UpdateFile faild. envTemp is NULL");
}

void JniFTSink::OnFT_DownLoad_File(int aFileId, int aRate, int aTransferred) {
    RT_INFO_TRACE("JniFTSink::OnFT_DownLoad_File , nFileID:" << aFileId << "nRate:" << aRate << "nTrans" << aTransferred);
    CallInt("JniFTSink::OnFT_DownLoad_File", "onDownLoadFile", "(III)I", aFileId, aRate, aTransferred);
}

void JniFTSink::OnFT_UpdateFile(int aFileId, int aRate, int aTransferred) {
    RT_INFO_TRACE("JniFTSink::OnFT_UpdateFile , nFileID:" << aFileId << "nRate:" << aRate << "nTrans" << aTransferred);
    CallInt("JniFTSink::OnFT_UpdateFile", "onUpdateFile", "(III)I", aFileId, aRate, aTransferred);
}

void JniFTSink::OnFT_Delete_File(int aFileId) {
    RT_INFO_TRACE("JniFTSink::OnFT_Delete_File , nFileID:" << aFileId);
    CallInt("JniFTSink::OnFT_Delete_File", "onDeleteFile", "(I)I", aFileId);
}

void JniFTSink::OnFT_DownReturn(int aCode, int aFileId) {
    RT_INFO_TRACE("JniFTSink::OnFT_DownReturn , errortype:" << aCode << "nFileID:" << aFileId);
    // The code goes first and the file id second, the reverse of the progress events, which start
    // with the file id.
    CallInt("JniFTSink::OnFT_DownReturn", "onDownLoadState", "(II)I", aCode, aFileId);
}

void JniFTSink::OnFT_UpReturn(int aCode, int aFileId) {
    RT_INFO_TRACE("JniFTSink::OnFT_UpReturn , errortype:" << aCode << "nFileID:" << aFileId);
    CallInt("JniFTSink::OnFT_UpReturn", "onUpdateState", "(II)I", aCode, aFileId);
}
