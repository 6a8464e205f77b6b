// ConfSDKManager: the static holder that makes, hands out and deletes the one conference manager.
#pragma once

class CConfManagerLinux;
class IConfManager;

class ConfSDKManager {
public:
    // Makes a new manager; the caller deletes the previous one with DestroySDK first.
    static int InitSDK(int aFlag);
    static void DestroySDK();
    static IConfManager* GetConfManager();
    // The text of the last site error.
    static char const* GetLastError();

private:
    static CConfManagerLinux* s_pConfManager;
    static bool s_bSdkMarker;
};
