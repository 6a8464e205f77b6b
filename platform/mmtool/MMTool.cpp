/*
 * Answers the tool's interface without doing any media work: calls are turned into CCall records
 * and appended to one process-wide CState, which tests read back. The exported Create functions
 * share the Create template, which takes a pending failure switch before making an object. The
 * objects record their own calls through CToolObject and report start and stop to the log they
 * were created with. The mmtool functions read or set the same state under its mutex.
 */
#include <mutex>
#include <new>

#include "MMToolStandIn.h"

#define MMT_EXPORT __attribute__((visibility("default")))

namespace {

// Every call of the process, in order; the objects' own calls come from their owner's thread, the
// tests read from theirs.
struct CState {
    // Guards all the fields below. It is not recursive, so Record and TakeFailure must not be
    // called while it is held.
    std::mutex m_mutex;
    std::vector<mmtool::CCall> m_calls;
    bool m_failRecorder = false;
    bool m_failPublisher = false;
    int m_publisherStatus = 0;
};

CState& State() {
    static CState* state = new CState;  // never freed: objects may outlive static destruction
    return *state;
}

void Record(mmtool::CCall aCall) {
    CState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    state.m_calls.push_back(std::move(aCall));
}

mmtool::CCall Named(char const* aName, void const* aObject) {
    mmtool::CCall call;
    call.m_name = aName;
    call.m_object = aObject;
    return call;
}

void Log(IMMToolLog* aLog, MMTLogType aType, char const* aText) {
    if (!aLog) return;
    // The sink takes a writable char*, so it gets a local copy, valid only during the call. No
    // lock is held here, which lets a sink call Calls() itself.
    std::string text(aText);
    aLog->OnMMToolLog(aType, &text[0]);
}

mmtool::CCall ConfigCall(char const* aName, void const* aObject, MMToolStreamConfig const* aConfig) {
    mmtool::CCall call = Named(aName, aObject);
    if (!aConfig) return call;
    // This copies the record's text pointers, not the texts; those are copied separately below so
    // that they can be read after the caller frees its strings.
    call.m_config = *aConfig;
    char const* texts[3] = {aConfig->url, aConfig->application, aConfig->stream};
    std::string* copies[3] = {&call.m_url, &call.m_application, &call.m_stream};
    for (int i = 0; i < 3; ++i) {
        // Tells a null pointer from an empty text, since both leave the copy empty.
        call.m_textsSet[i] = texts[i] != nullptr;
        if (texts[i]) *copies[i] = texts[i];
    }
    return call;
}

mmtool::CCall WriteCall(void const* aObject, int aMediaType, unsigned char* aData, int aLength, int64_t aTime,
                        int aIsAudio) {
    mmtool::CCall call = Named("WriteMediaData", aObject);
    call.m_mediaType = aMediaType;
    // A null pointer or a length of 0 or less leaves m_data empty.
    if (aData && aLength > 0)
        call.m_data.assign(reinterpret_cast<char const*>(aData), static_cast<size_t>(aLength));
    call.m_time = aTime;
    call.m_isAudio = aIsAudio;
    return call;
}

// Takes the switch when set.
bool TakeFailure(bool CState::*aSwitch) {
    // Reading and clearing under one lock makes a failure single-use: after FailNextRecorder, the
    // switch refuses the first of two creations and not the second.
    CState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    bool const fail = state.*aSwitch;
    state.*aSwitch = false;
    return fail;
}

// What the recorder and the publisher share: the write, which both record alike, and the
// recording and logging of their start and stop.
template <class InterfaceT>
class CToolObject : public InterfaceT {
public:
    MMTResult WriteMediaData(int aMediaType, unsigned char* aData, int aLength, int64_t aTime,
                             int aIsAudio) override {
        Record(WriteCall(this, aMediaType, aData, aLength, aTime, aIsAudio));
        return MMT_OK;
    }

protected:
    // The log is kept as a plain pointer and never deleted here, so it must outlive the object's
    // last start or stop.
    explicit CToolObject(IMMToolLog* aLog) : m_log(aLog) {}

    MMTResult Configured(char const* aName, MMToolStreamConfig* aConfig, char const* aLine) {
        Record(ConfigCall(aName, this, aConfig));
        Log(m_log, MMT_LOG_INFO, aLine);
        return MMT_OK;
    }
    MMTResult Stopped(char const* aName, char const* aLine) {
        Record(Named(aName, this));
        Log(m_log, MMT_LOG_INFO, aLine);
        return MMT_OK;
    }

private:
    IMMToolLog* m_log;
};

class CFileRecorder : public CToolObject<QXNFileRecorder> {
public:
    explicit CFileRecorder(IMMToolLog* aLog) : CToolObject(aLog) {}

    MMTResult StartRecorder(MMToolStreamConfig* aConfig) override {
        return Configured("StartRecorder", aConfig, "recorder started");
    }
    MMTResult StopRecorder() override { return Stopped("StopRecorder", "recorder stopped"); }
};

class CRtmpPublisher : public CToolObject<QXNRTMPPublisher> {
public:
    explicit CRtmpPublisher(IMMToolLog* aLog) : CToolObject(aLog) {}

    MMTResult Init(MMToolStreamConfig* aConfig) override {
        return Configured("Init", aConfig, "publisher initialised");
    }
    int GetPublisherStatus() override {
        // Record locks and releases the mutex itself, so it must finish before the guard below
        // takes it.
        Record(Named("GetPublisherStatus", this));
        CState& state = State();
        std::lock_guard<std::mutex> guard(state.m_mutex);
        return state.m_publisherStatus;
    }
    MMTResult StopPublisher() override { return Stopped("StopPublisher", "publisher stopped"); }
};

template <class Interface, class Impl>
MMTResult Create(char const* aName, bool CState::*aSwitch, Interface** aOut, IMMToolLog* aLog) {
    // Without aOut nothing is recorded and a pending failure switch stays set.
    if (!aOut) return MMT_FAILED;
    *aOut = nullptr;
    // A refusal and a failed allocation both leave *aOut null and end in MMT_FAILED.
    if (!TakeFailure(aSwitch)) *aOut = new (std::nothrow) Impl(aLog);
    Record(Named(aName, *aOut));
    if (!*aOut) {
        Log(aLog, MMT_LOG_ERROR, "creation refused");
        return MMT_FAILED;
    }
    return MMT_OK;
}

}  // namespace

extern "C" {

MMT_EXPORT MMTResult InitMMTool() {
    Record(Named("InitMMTool", nullptr));
    return MMT_OK;
}

MMT_EXPORT MMTResult CreateQXNFileRecorder(QXNFileRecorder** aRecorder, IMMToolLog* aLog) {
    return Create<QXNFileRecorder, CFileRecorder>("CreateQXNFileRecorder", &CState::m_failRecorder, aRecorder,
                                                  aLog);
}

MMT_EXPORT void DestroyQXNFileRecorder(QXNFileRecorder* aRecorder) {
    // Recorded before the delete, while the pointer is still valid; afterwards it serves only to
    // match this call with earlier ones.
    Record(Named("DestroyQXNFileRecorder", aRecorder));
    delete aRecorder;
}

MMT_EXPORT MMTResult CreateQXNRTMPPublisher(QXNRTMPPublisher** aPublisher, IMMToolLog* aLog) {
    return Create<QXNRTMPPublisher, CRtmpPublisher>("CreateQXNRTMPPublisher", &CState::m_failPublisher,
                                                    aPublisher, aLog);
}

MMT_EXPORT void DestroyQXNRTMPPublisher(QXNRTMPPublisher* aPublisher) {
    Record(Named("DestroyQXNRTMPPublisher", aPublisher));
    delete aPublisher;
}
}

namespace mmtool {

// The copy is made under the lock, so a test can walk it while other threads go on recording.
std::vector<CCall> Calls() {
    CState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    return state.m_calls;
}

std::vector<CCall> CallsOf(std::string const& aName) {
    std::vector<CCall> out;
    for (CCall const& call : Calls()) {
        if (call.m_name == aName) out.push_back(call);
    }
    return out;
}

// Objects still alive are untouched and go on recording into the emptied list.
void Reset() {
    CState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    state.m_calls.clear();
    state.m_failRecorder = false;
    state.m_failPublisher = false;
    state.m_publisherStatus = 0;
}

void FailNextRecorder() {
    CState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    state.m_failRecorder = true;
}

void FailNextPublisher() {
    CState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    state.m_failPublisher = true;
}

// Unlike the failure switches, the status is not used up by a call: it stays until it is set again
// or Reset.
void SetPublisherStatus(int aStatus) {
    CState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    state.m_publisherStatus = aStatus;
}

}  // namespace mmtool
