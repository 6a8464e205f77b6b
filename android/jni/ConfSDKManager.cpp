#include "ConfSDKManager.h"

int ConfSDKManager::InitSDK(int aFlag) {
    (void)aFlag;
    return 0;
}

void ConfSDKManager::DestroySDK() {}

IConfManager* ConfSDKManager::GetConfManager() {
    return nullptr;
}
