// CVoeEngine: the process's one voice engine object, shared by every audio component: made by the
// first successful factory call, initialised until an initialisation succeeds, never released.
#pragma once

#include <mutex>

#include "IQvVoeExWrapper.h"

class CVoeEngine {
public:
    typedef int (*Factory)(IQvVoeExWrapper** aOut);
    enum Result { READY = 0, CREATE_FAILED, INIT_FAILED };

    static CVoeEngine& Instance();

    // Replaces the engine library's factory; for tests, before the first Prepare.
    void SetFactory(Factory aFactory);
    // Makes the engine when there is none and initialises it when no initialisation succeeded yet.
    Result Prepare(char const* aWorkFolder, JavaVM* aVm, jobject aContext);
    // The engine object once made, else null.
    IQvVoeExWrapper* Get();

private:
    CVoeEngine() = default;

    std::mutex m_lock;
    Factory m_factory = &CreateQvVoeExWrapper;
    IQvVoeExWrapper* m_pEngine = nullptr;
    bool m_initialised = false;
};
