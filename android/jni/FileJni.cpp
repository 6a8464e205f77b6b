// Natives of the Java class FileJni: sharing, downloading and listing files in a meeting.
#include <jni.h>

#include <stdio.h>

#include <string>

#include "JNIFt.h"
#include "JniConfController.h"
#include "JniString.h"
#include "RtLog.h"

// Builds the symbol the Java VM looks up. FtWrapper spells the same prefix for its trace line, so
// a changed Java package or class name has to be followed in both places.
#define FILE_NATIVE(name) Java_com_vedezadodu_conference_file_jni_FileJni_##name

namespace {

// Every native's result without the wrapper, or for a refused argument.
jint const kRefused = -1;

// Each native of this file comes through here, directly or by CallFt, so a call is traced even
// when it is then refused. The result is null when there is no wrapper and has to be tested.
CJNIFt* FtWrapper(char const* aNative) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_file_jni_FileJni_" << aNative);
    return JniConfController::getInstance()->GetFtWrapper();
}

// The text as a JSON string value: quote, backslash and control characters escaped.
void AppendJsonText(std::string& aOut, std::string const& aText) {
    aOut += '"';
    // The bytes are taken as unsigned because, where char is signed, UTF-8 bytes above 0x7F would
    // be negative and fall under the control character test. As it is, they are copied unchanged.
    for (unsigned char c : aText) {
        if (c == '"' || c == '\\') {
            aOut += '\\';
            aOut += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            aOut += escaped;
        } else {
            aOut += static_cast<char>(c);
        }
    }
    aOut += '"';
}

// The key is copied as it is, so it must bring its own comma, quotes and colon; only the value is
// escaped.
void AppendField(std::string& aOut, char const* aKey, std::string const& aText) {
    aOut += aKey;
    AppendJsonText(aOut, aText);
}

// The value is printed as signed, so 0xFFFFFFFF appears as -1.
void AppendField(std::string& aOut, char const* aKey, unsigned aValue) {
    aOut += aKey;
    aOut += std::to_string(static_cast<int>(aValue));
}

// The first member has no comma, and each key after it starts with one. The spelling of the keys
// reaches Java through getFileDetails, so renaming one changes what Java receives.
std::string FileDetails(tagConfQXFileInfo const& aInfo) {
    std::string out = "{\"return\":0";
    AppendField(out, ",\"saveFileName\":", aInfo.saveFileName);
    AppendField(out, ",\"uploadtime\":", aInfo.uploadtime);
    AppendField(out, ",\"UpdateUser\":", aInfo.UpdateUser);
    AppendField(out, ",\"IsMySelf\":", aInfo.IsMySelf);
    AppendField(out, ",\"nFileID\":", aInfo.nFileID);
    AppendField(out, ",\"nFileSize\":", aInfo.nFileSize);
    AppendField(out, ",\"strDescription\":", aInfo.strDescription);
    AppendField(out, ",\"fileName\":", aInfo.fileName);
    AppendField(out, ",\"nFileState\":", aInfo.nFileState);
    return out + "}";
}

// A native of plain values: the wrapper's operation, or -1 without a wrapper.
template <class... Params, class... Args>
jint CallFt(char const* aNative, int (CJNIFt::*aOperation)(Params...), Args... aArgs) {
    CJNIFt* wrapper = FtWrapper(aNative);
    // Params and Args are deduced separately, so a jint may be given where the operation takes
    // another integer type; the conversion happens in this call.
    return wrapper ? (wrapper->*aOperation)(aArgs...) : kRefused;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL FILE_NATIVE(updateFile)(JNIEnv* env, jclass, jstring path, jint handle, jint fileSize,
                                               jstring description) {
    CJNIFt* wrapper = FtWrapper("updateFile");
    std::string pathText, descriptionText;
    // The wrapper is tested first, so no text is read from Java when there is nothing to pass it
    // to.
    if (!wrapper || !JniGetStringUtf8(env, path, pathText) || !JniGetStringUtf8(env, description, descriptionText))
        return kRefused;
    // The call works on a local copy of the handle, and Java gets back only the return value.
    int localHandle = handle;
    return wrapper->FT_Update_File(pathText, localHandle, fileSize, descriptionText);
}

JNIEXPORT jint JNICALL FILE_NATIVE(cancelUpdateFile)(JNIEnv*, jclass, jint handle) {
    return CallFt("cancelUpdateFile", &CJNIFt::FT_Cancel_UpdateFile, handle);
}

JNIEXPORT jint JNICALL FILE_NATIVE(downLoadFile)(JNIEnv* env, jclass, jint handle, jstring savePath) {
    CJNIFt* wrapper = FtWrapper("downLoadFile");
    std::string pathText;
    if (!wrapper || !JniGetStringUtf8(env, savePath, pathText)) return kRefused;
    return wrapper->FT_DownLoad_File(handle, pathText);
}

JNIEXPORT jint JNICALL FILE_NATIVE(cancelDownLoadFile)(JNIEnv*, jclass, jint handle) {
    return CallFt("cancelDownLoadFile", &CJNIFt::FT_Cancel_DownLoadFile, handle);
}

JNIEXPORT jint JNICALL FILE_NATIVE(deleteFile)(JNIEnv*, jclass, jint handle) {
    return CallFt("deleteFile", &CJNIFt::FT_Delete_File, handle);
}

// Java can get three kinds of result: null without a wrapper, the bare text :1 when the lookup
// returns anything but 0, or a JSON object whose return member is 0. The caller has to tell them
// apart before parsing.
JNIEXPORT jstring JNICALL FILE_NATIVE(getFileDetails)(JNIEnv* env, jclass, jint handle) {
    CJNIFt* wrapper = FtWrapper("getFileDetails");
    if (!wrapper) return nullptr;
    tagConfQXFileInfo info;
    std::string text = wrapper->FT_Get_FileInfo(handle, info) != 0 ? ":1" : FileDetails(info);
    return JniNewStringFromUtf8(env, text.data(), text.size());
}

JNIEXPORT jint JNICALL FILE_NATIVE(setMaxFileSize)(JNIEnv*, jclass, jint megabytes) {
    return CallFt("setMaxFileSize", &CJNIFt::FT_Set_MaxFileSize, megabytes);
}

// The first argument is handed on despite its name, because it fills the first position of
// FT_Set_TransferConfig.
JNIEXPORT jint JNICALL FILE_NATIVE(setTransferConfig)(JNIEnv*, jclass, jint unused, jint blockKilobytes,
                                                      jint maxMegabytes) {
    return CallFt("setTransferConfig", &CJNIFt::FT_Set_TransferConfig, unused, blockKilobytes, maxMegabytes);
}

// Takes the same arguments in the same order as setTransferConfig, but they go to FT_init.
JNIEXPORT jint JNICALL FILE_NATIVE(initTransferConfig)(JNIEnv*, jclass, jint unused, jint blockKilobytes,
                                                       jint maxMegabytes) {
    return CallFt("initTransferConfig", &CJNIFt::FT_init, unused, blockKilobytes, maxMegabytes);
}

JNIEXPORT jint JNICALL FILE_NATIVE(cleanUpFileList)(JNIEnv*, jclass) {
    return CallFt("cleanUpFileList", &CJNIFt::FT_CleanUpFileList);
}

}  // extern "C"
