#include "ConfManagerLinux.h"

#include "ConfClientComponent.h"
#include "IWebBase.h"
#include "JniConfController.h"

CConfManagerLinux::CConfManagerLinux() : CConfManagerCore(IWebBase::Instance()) {}

IConfClientComponent* CConfManagerLinux::GetConfClientInstance() {
    // A test container's conference control is no component: the manager then has none.
    return dynamic_cast<IConfClientComponent*>(JniConfController::getInstance()->GetComponentSet().pConfClient);
}

IIMClientComponent* CConfManagerLinux::GetImClientInstance() {
    return JniConfController::getInstance()->GetComponentSet().pImClient;
}
