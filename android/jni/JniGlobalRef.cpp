/*
 * Wraps making and deleting global references so that an atomic count, shared by all threads,
 * follows how many exist.
 */
#include "JniGlobalRef.h"

#include <atomic>

namespace {

std::atomic<int> s_nLive{0};

}  // namespace

jobject JniNewGlobalRef(JNIEnv* aEnv, jobject aObject) {
    if (!aEnv || !aObject) return nullptr;
    jobject ref = aEnv->NewGlobalRef(aObject);
    // A failed NewGlobalRef returns null and is not counted, since nobody will delete it.
    if (ref) ++s_nLive;
    return ref;
}

void JniDeleteGlobalRef(JNIEnv* aEnv, jobject aRef) {
    if (!aEnv || !aRef) return;
    aEnv->DeleteGlobalRef(aRef);
    --s_nLive;
}

int JniLiveGlobalRefs() {
    return s_nLive;
}
