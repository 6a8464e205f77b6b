// ConfSDKManager: the holder that makes and deletes the one conference manager. Until the conference
// manager is built it is a stand-in that makes none, so the bridge runs its road without a manager.
#pragma once

class IConfManager;

class ConfSDKManager {
public:
    static int InitSDK(int aFlag);
    static void DestroySDK();
    static IConfManager* GetConfManager();
};
