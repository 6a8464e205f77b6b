/*
 * Chooses how the component host is made: by the factory last set, or by the default container
 * host while none is set.
 */
#include "JniComponentHost.h"

#include "JniContainerHost.h"

namespace {

JniComponentHostFactory s_pFactory = nullptr;

}  // namespace

IJniComponentHost* JniCreateDefaultComponentHost() {
    return CJniContainerHost::Create();
}

void JniSetComponentHostFactory(JniComponentHostFactory aFactory) {
    s_pFactory = aFactory;
}

JniComponentHostFactory JniGetComponentHostFactory() {
    return s_pFactory ? s_pFactory : &JniCreateDefaultComponentHost;
}
