package com.vedezadodu.conference.file.jni;

// The natives of libduvezed for this class, as the application declares them.
public final class FileJni {
    private FileJni() {}

    public static native int updateFile(String path, int handle, int fileSize, String description);
    public static native int cancelUpdateFile(int handle);
    public static native int downLoadFile(int handle, String savePath);
    public static native int cancelDownLoadFile(int handle);
    public static native int deleteFile(int handle);
    public static native String getFileDetails(int handle);
    public static native int setMaxFileSize(int megabytes);
    public static native int setTransferConfig(int ignored, int blockKilobytes, int maxMegabytes);
    public static native int initTransferConfig(int ignored, int blockKilobytes, int maxMegabytes);
    public static native int cleanUpFileList();
}
