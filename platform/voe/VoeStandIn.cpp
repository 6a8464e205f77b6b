/*
 * Acts as a voice engine driven by files in a work folder, so that its caller can be exercised
 * without audio hardware. InitVoiceEngine sets the folder; recording and play channels need it and
 * fail before that. A call does its work first and then goes through Done, which may swap the
 * result and logs the line. Captured frames travel from the capture thread through DeliverFrame to
 * the sink, while played packets go to the channel with the given id. Folder, sink, recording and
 * channels have a lock each, and the work lock is released before Done runs.
 */
#include "VoeStandIn.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string Pointer(void const* aPointer) {
    if (!aPointer) return "null";
    char text[32];
    std::snprintf(text, sizeof(text), "%p", aPointer);
    return text;
}

std::string Args(std::initializer_list<std::string> aParts) {
    std::string out;
    for (std::string const& part : aParts) {
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

std::string Number(long aValue) { return std::to_string(aValue); }

// The replacement result the results file gives aName, if any.
bool ScriptedResult(std::string const& aFolder, char const* aName, int& aResult) {
    // The file is read anew for each call, so its content may change while the engine runs. The
    // first line with the name wins, and reading ends at the first line whose value is not a
    // number.
    if (aFolder.empty()) return false;
    std::ifstream file(aFolder + "results");
    std::string name;
    int value = 0;
    while (file >> name >> value) {
        if (name == aName) {
            aResult = value;
            return true;
        }
    }
    return false;
}

}  // namespace

CVoeStandIn::CVoeStandIn(unsigned aNumber) : m_name("engine" + std::to_string(aNumber)) {}

// The capture thread calls DeliverFrame on this object, so it is stopped before the members go.
// Clearing the channels then closes their files.
CVoeStandIn::~CVoeStandIn() {
    m_capture.Stop();
    std::lock_guard<std::mutex> guard(m_playLock);
    m_channels.clear();
}

void CVoeStandIn::LogCreated(int aResult) { m_log.Write(m_name + " CreateQvVoeExWrapper() = " + Number(aResult)); }

int CVoeStandIn::Done(char const* aName, std::string const& aArguments, int aResult) {
    // The return value can be ignored, since aResult keeps its value when no line matches. A
    // replacement changes the answer and not the effect: with "StartRecord 0" the capture may be
    // running although the caller is told 0.
    ScriptedResult(Folder(), aName, aResult);
    m_log.Write(m_name + " " + aName + "(" + aArguments + ") = " + Number(aResult));
    return aResult;
}

std::string CVoeStandIn::Folder() {
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_folder;
}

int CVoeStandIn::Reserved1() { return Done("Reserved1", "", 0); }
int CVoeStandIn::Reserved2() { return Done("Reserved2", "", 0); }
int CVoeStandIn::Reserved3() { return Done("Reserved3", "", 0); }
int CVoeStandIn::Reserved4() { return Done("Reserved4", "", 0); }

int CVoeStandIn::InitVoiceEngine(char const* aWorkFolder, int aFlag, JavaVM* aVm, jobject aContext) {
    std::string folder = aWorkFolder ? aWorkFolder : "";
    // Paths are built by plain appending, so "/tmp/voe" has to become "/tmp/voe/" to give
    // "/tmp/voe/capture.wav".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // A null or empty folder keeps the one set earlier and makes the call answer 0. A new one is
    // stored before Done, so its results file already applies to this call.
    if (!folder.empty()) {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_folder = folder;
    }
    if (!folder.empty()) m_log.SetFolder(folder);
    return Done("InitVoiceEngine",
                Args({aWorkFolder ? aWorkFolder : "null", Number(aFlag), Pointer(aVm), Pointer(aContext)}),
                folder.empty() ? 0 : 1);
}

// Ends the recording alone: folder, sink and play channels stay as they are.
int CVoeStandIn::UnInitVoiceEngine() {
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_capture.Stop();
    }
    return Done("UnInitVoiceEngine", "", 1);
}

int CVoeStandIn::SetVoeSink(IQvVoeExWrapperSink* aSink) {
    {
        std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
        m_pSink = aSink;
    }
    return Done("SetVoeSink", Pointer(aSink), 1);
}

void CVoeStandIn::DeliverFrame(unsigned char* aPacket, int aLength, short aEnergy, unsigned char* aPcm,
                               int aPcmLength) {
    std::lock_guard<std::recursive_mutex> guard(m_sinkLock);
    // Without a sink the frame is dropped, while the capture goes on and its RTP time advances.
    if (!m_pSink) return;
    m_pSink->OnSendPacket(aPacket, aLength, aEnergy);
    m_pSink->OnRecordData(aPcm, aPcmLength);
}

int CVoeStandIn::StartRecord(int aCodec) {
    // Copied before m_recordLock is taken, so the state lock and the record lock are not held
    // together.
    std::string folder = Folder();
    int started = 0;
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        std::vector<int16_t> samples;
        // Starting twice counts as success and neither reads the file again nor restarts the
        // samples.
        if (m_capture.IsRunning()) {
            started = 1;
        } else if (!folder.empty() && voe::ReadCaptureWave(folder + "capture.wav", samples)) {
            using namespace std::placeholders;
            // The bound this pointer is used by the capture thread until it ends, which is why the
            // destructor stops it.
            started = m_capture.Start(std::move(samples),
                                      std::bind(&CVoeStandIn::DeliverFrame, this, _1, _2, _3, _4, _5))
                          ? 1
                          : 0;
        }
    }
    return Done("StartRecord", Number(aCodec), started);
}

int CVoeStandIn::StopRecord(int aFlag) {
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_capture.Stop();
    }
    return Done("StopRecord", Number(aFlag), 1);
}

int CVoeStandIn::SetProcessStatus(int aKind, int aOn) {
    return Done("SetProcessStatus", Args({Number(aKind), Number(aOn)}), 1);
}

int CVoeStandIn::SetAecmMode(int aMode) { return Done("SetAecmMode", Number(aMode), 1); }

int CVoeStandIn::CreatePlayChannel(int* aChannelId) {
    std::string folder = Folder();
    int created = 0;
    int id = -1;
    if (aChannelId && !folder.empty()) {
        std::lock_guard<std::mutex> guard(m_playLock);
        // Ids start at 1 and are not given out again after a channel is destroyed, so a new
        // channel does not overwrite the file of an earlier one. The file itself appears at
        // StartPlay. On failure the caller's variable is left alone and -1 is logged.
        id = ++m_lastChannel;
        m_channels[id] = std::make_unique<CVoePlayChannel>(folder + "play_" + std::to_string(id) + ".wav");
        *aChannelId = id;
        created = 1;
    }
    return Done("CreatePlayChannel", aChannelId ? Number(id) : "null", created);
}

int CVoeStandIn::InputPlayData(int aChannelId, unsigned char* aPacket, int aLength) {
    int played = 0;
    {
        // Held through the decoding, so DestroyPlayChannel on another thread cannot free the
        // channel in the middle of a packet.
        std::lock_guard<std::mutex> guard(m_playLock);
        auto found = m_channels.find(aChannelId);
        played = found != m_channels.end() && found->second->Input(aPacket, aLength) ? 1 : 0;
    }
    return Done("InputPlayData", Args({Number(aChannelId), Pointer(aPacket), Number(aLength)}), played);
}

int CVoeStandIn::StartPlay(int aChannelId) {
    int playing = 0;
    {
        std::lock_guard<std::mutex> guard(m_playLock);
        auto found = m_channels.find(aChannelId);
        // Starting a channel that already plays answers 1 too, because its writer is open.
        playing = found != m_channels.end() && found->second->Start() ? 1 : 0;
    }
    return Done("StartPlay", Number(aChannelId), playing);
}

int CVoeStandIn::StopPlayChannel(int aChannelId) {
    int stopped = 0;
    {
        std::lock_guard<std::mutex> guard(m_playLock);
        auto found = m_channels.find(aChannelId);
        // The channel stays in the map, so a later StartPlay continues the same file. A known
        // channel that was not playing also answers 1.
        if (found != m_channels.end()) {
            found->second->Stop();
            stopped = 1;
        }
    }
    return Done("StopPlayChannel", Number(aChannelId), stopped);
}

int CVoeStandIn::DestroyPlayChannel(int* aChannelId) {
    int destroyed = 0;
    // -1 is no channel's id, so a null pointer erases nothing and answers 0. Erasing a playing
    // channel completes its file through the destructors.
    int id = aChannelId ? *aChannelId : -1;
    {
        std::lock_guard<std::mutex> guard(m_playLock);
        destroyed = m_channels.erase(id) ? 1 : 0;
    }
    return Done("DestroyPlayChannel", aChannelId ? Number(id) : "null", destroyed);
}

// The two forced outcomes return before the counter moves, so they use up no engine number and the
// first engine made is engine1.
extern "C" __attribute__((visibility("default"))) int CreateQvVoeExWrapper(IQvVoeExWrapper** aOut) {
    static std::atomic<unsigned> s_lastNumber{0};
    if (!aOut) return 0;
    *aOut = nullptr;
    char const* failure = std::getenv("QV_VOE_FAIL_CREATE");
    if (failure && std::strcmp(failure, "1") == 0) return 0;
    if (failure && std::strcmp(failure, "2") == 0) return 1;
    // Engine objects live as long as the process; the list keeps them reachable.
    static std::mutex s_lock;
    // The vector is itself allocated and not freed, so no destructor touches the list or the
    // engines at process exit.
    static std::vector<CVoeStandIn*>* const s_made = new std::vector<CVoeStandIn*>;
    CVoeStandIn* engine = new CVoeStandIn(++s_lastNumber);
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_made->push_back(engine);
    }
    engine->LogCreated(1);
    *aOut = engine;
    return 1;
}
