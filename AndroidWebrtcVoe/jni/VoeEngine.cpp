#include "VoeEngine.h"

CVoeEngine& CVoeEngine::Instance() {
    // Never destroyed: engine threads may call back while the process exits.
    static CVoeEngine* const s_engine = new CVoeEngine;
    return *s_engine;
}

void CVoeEngine::SetFactory(Factory aFactory) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_factory = aFactory ? aFactory : &CreateQvVoeExWrapper;
}

CVoeEngine::Result CVoeEngine::Prepare(char const* aWorkFolder, JavaVM* aVm, jobject aContext) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pEngine) {
        IQvVoeExWrapper* engine = nullptr;
        if (m_factory(&engine) == 0 || !engine) return CREATE_FAILED;
        m_pEngine = engine;
    }
    // A failed initialisation is tried again by the next caller rather than taken for success.
    if (!m_initialised) {
        if (m_pEngine->InitVoiceEngine(aWorkFolder, 0, aVm, aContext) == 0) return INIT_FAILED;
        m_initialised = true;
    }
    return READY;
}

IQvVoeExWrapper* CVoeEngine::Get() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pEngine;
}
