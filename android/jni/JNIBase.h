// CJNIBase: what every Java call wrapper shares: the main worker thread, and the hand-off of a bound
// call to it, posted (the Java caller goes on) or sent (the caller waits until it has run).
#pragma once

#include <pthread.h>

#include <functional>

#include "RtFunctor.h"

class CRtThread;

class CJNIBase {
public:
    explicit CJNIBase(CRtThread* aMainThread);
    ~CJNIBase();
    CJNIBase(CJNIBase const&) = delete;
    CJNIBase& operator=(CJNIBase const&) = delete;

    // Takes the functor: queued, run or destroyed. -1 without a main thread.
    int Switch2MainThread(Function::Functor* aFunctor, int aPost);
    // The same hand-off onto a given thread (the controller's own).
    static int Switch2Thread(CRtThread* aThread, Function::Functor* aFunctor, int aPost);

    static int LiveCount();

protected:
    // Whether the caller is the main worker thread, by the id recorded at construction.
    bool IsMainThread() const;
    // Logs the hand-off of the operation ("CJNIChat::SendData") from the calling thread, then
    // posts or sends the functor.
    int HandOff(char const* aOperation, Function::Functor* aFunctor, int aPost);
    // Sends aCall to the main worker thread and waits: its result, or the hand-off's error.
    int SendCall(char const* aOperation, std::function<int()> aCall);
    // Posts aCall there: the hand-off's result.
    int PostCall(char const* aOperation, std::function<void()> aCall);

    pthread_t m_selfThreadID;
    CRtThread* m_pMainThread;
};
