// CRtCleanUpBase: process-wide objects linked into one list and destroyed, newest first, at exit.
#pragma once

class CRtMutexThreadRecursive;

class CRtCleanUpBase {
public:
    // Destroys every entry, newest first; entries created meanwhile go in the same run.
    static void CleanupAll();

    virtual ~CRtCleanUpBase() = default;
    virtual void CleanUp() { delete this; }

    CRtCleanUpBase(CRtCleanUpBase const&) = delete;
    CRtCleanUpBase& operator=(CRtCleanUpBase const&) = delete;

protected:
    CRtCleanUpBase();

    // Guards singleton creation and the list (recursive: a clean-up may create a singleton).
    static CRtMutexThreadRecursive& GetSingletonMutex();

private:
    CRtCleanUpBase* m_pNext;

    static CRtCleanUpBase* s_pHeader;
    static int s_nCount;
};
