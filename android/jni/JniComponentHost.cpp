#include "JniComponentHost.h"

namespace {

JniComponentHostFactory s_pFactory = nullptr;

}  // namespace

IJniComponentHost* JniCreateDefaultComponentHost() {
    // The component container is not part of this build yet.
    return nullptr;
}

void JniSetComponentHostFactory(JniComponentHostFactory aFactory) {
    s_pFactory = aFactory;
}

JniComponentHostFactory JniGetComponentHostFactory() {
    return s_pFactory ? s_pFactory : &JniCreateDefaultComponentHost;
}
