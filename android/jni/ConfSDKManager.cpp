/*
 * Runs four environment probes, then makes the conference manager, which a static pointer holds
 * until DestroySDK deletes and clears it. GetConfManager therefore returns null before the first
 * start and after an exit. Repeating DestroySDK changes nothing, since deleting null has no
 * effect.
 */
#include "ConfSDKManager.h"

#include "ConfManagerLinux.h"
#include "RtLog.h"
#include "SDKWorkEnvironment.h"
#include "WebAnswerReading.h"

CConfManagerLinux* ConfSDKManager::s_pConfManager = nullptr;
bool ConfSDKManager::s_bSdkMarker = false;

int ConfSDKManager::InitSDK(int) {
    RT_INFO_TRACE("ConfSDKManager::InitSDK start g_confManager:" << (void const*)s_pConfManager);
    CSDKWorkEnvironment environment;
    environment.cpu_getbrand();
    environment.getWindowVersion();
    environment.getMemory();
    environment.getMetrics();
    s_pConfManager = new CConfManagerLinux();
    s_bSdkMarker = true;
    RT_INFO_TRACE("ConfSDKManager::InitSDK end g_confManager:" << (void const*)s_pConfManager);
    return 0;
}

void ConfSDKManager::DestroySDK() {
    s_bSdkMarker = false;
    delete s_pConfManager;
    s_pConfManager = nullptr;
}

IConfManager* ConfSDKManager::GetConfManager() {
    return s_pConfManager;
}

char const* ConfSDKManager::GetLastError() {
    return Web_GetLastError().c_str();
}
