// The sharing tests' bus: application-sharing sessions on the fake session bus with the
// all-members channel (type 30) and the AS channel (type 13), a sink recording what the session
// side passes to the control side, and the conference's side that answers share requests.
#pragma once

#include <stdint.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <mutex>

#include "AsMgrData.h"
#include "FakeSession.h"
#include "IAS.h"
#include "IASMgrDataSink.h"
#include "PduWire.h"
#include "QuietConfSinks.h"

namespace astest {

unsigned const kSessionType = 0x800;
// The channels the sessions learn at enrolment.
unsigned const kAllChannel = 0x0F000010;
unsigned const kAsChannel = 0x0F000011;
// Participants A, B and C: identifier words (sub id 1) with their virtual IPs; each session's
// identifier (the enrolment's second identifier) is kSessionId.
unsigned const kA = 0x01100101;
unsigned const kB = 0x01100201;
unsigned const kC = 0x01100301;
unsigned const kSessionId = 0x01000800;
// The conference's own session on the bus (CConferenceSide).
unsigned const kConference = 0x01000001;

inline uint64_t VirtualIP(unsigned aWord) { return 0x0A000000ull + aWord; }
inline COrvoSID Sid(unsigned aWord) {
    COrvoSID id(aWord);
    id.SetVirtualIP(VirtualIP(aWord));
    return id;
}

inline void AddSharingChannels(rttest::CFakeSessionBus& aBus) {
    aBus.AddChannel(COrvoChannel(COrvoSID(kAllChannel), COrvoSID(), 30, "def_channel_all", 0));
    aBus.AddChannel(COrvoChannel(COrvoSID(kAsChannel), COrvoSID(), 13, "as_channel", 0));
}

inline rttest::CFakeSession* AddSharingSession(rttest::CFakeSessionBus& aBus, unsigned aWord) {
    return aBus.AddSession(CSessionKey(kSessionType, 1), Sid(aWord), COrvoSID(kSessionId));
}

// Participant A's session side, attached to its session and enrolled.
struct CAttachedSide {
    CAttachedSide() {
        AddSharingChannels(m_bus);
        m_a = AddSharingSession(m_bus, kA);
        m_data.Attach(m_a);
        m_bus.Pump();
    }
    rttest::CFakeSessionBus m_bus;
    rttest::CFakeSession* m_a = nullptr;
    CAsMgrData m_data;
};

inline unsigned char const* Bytes(std::string const& aText) {
    return reinterpret_cast<unsigned char const*>(aText.data());
}

struct CReceived {
    COrvoSID m_source;
    COrvoSID m_dest;
    unsigned m_flag;
    std::string m_bytes;
};

class CRecordingDataSink : public IASMgrDataSink {
public:
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority, unsigned aDataFlag,
                       unsigned aLength, unsigned char* aData) override {
        m_received.push_back(CReceived{aSrcID, aDstID, aDataFlag, std::string(reinterpret_cast<char*>(aData), aLength)});
    }
    void SetAsMode(SHARE_MODE aMode) override { m_modes.push_back(aMode); }
    void OnSharerLeaveConf(unsigned aUserWord) override { m_left.push_back(aUserWord); }
    void OnUserNodeLeave(unsigned aNodeWord) override { m_nodesLeft.push_back(aNodeWord); }

    std::vector<CReceived> m_received;
    std::vector<SHARE_MODE> m_modes;
    std::vector<unsigned> m_left;
    std::vector<unsigned> m_nodesLeft;
};

// Every event of the component as a line ("Initialize 1280 720"), the frames and sound it handed
// over as copies; events come from the main worker thread and from the viewer thread.
class CRecordingAsSink : public IASSink {
public:
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    std::vector<std::string> Frames() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames;
    }
    size_t FrameCount() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.clear();
        m_frames.clear();
    }
    // What OnAsNewAnt's annotation carried while the call lasted.
    std::vector<std::string> m_annotations;
    std::vector<std::string> m_actions;

    void OnStartDeskTop_Browser() override { Add("StartDeskTop"); }
    void OnStopDeskTop_Browser() override { Add("StopDeskTop"); }
    void OnInitialize_Browser(int aWidth, int aHeight) override {
        Add("Initialize " + std::to_string(aWidth) + " " + std::to_string(aHeight));
    }
    void OnAsChannelStateChange(int aState) override { Add("ChannelState " + std::to_string(aState)); }
    void OnRecieveData_Browser(void* aData, int aLength, SendDataType aType, int aWidth, int aHeight) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_frames.push_back(std::string(static_cast<char*>(aData), static_cast<size_t>(aLength)));
        m_events.push_back("Data " + std::to_string(aType) + " " + std::to_string(aWidth) + " " +
                           std::to_string(aHeight));
    }
    void OnApplyDeskTopControl(bool aGranted) override { Add(std::string("ApplyControl ") + (aGranted ? "1" : "0")); }
    void OnApplyDeskTopControlRqst(unsigned int aRequester) override {
        Add("ControlRequest " + std::to_string(aRequester));
    }
    void PushKeybMouseData2UI(_tagActionNode* aAction) override {
        m_actions.push_back(std::string(reinterpret_cast<char*>(aAction->m_bytes), sizeof(aAction->m_bytes)));
        Add("Action");
    }
    void OnAsDeleteAnt(int aObjectId) override { Add("DeleteAnt " + std::to_string(aObjectId)); }
    void OnAsDeleteAll() override { Add("DeleteAll"); }
    void OnAsNewAnt(void* aAnnotation) override;
    void OnApplyDeskTopGrantCtrlRqst() override { Add("GrantOffer"); }
    void OnCancleApplyDeskTopCtrlRqst() override { Add("RequestWithdrawn"); }
    void OnApplyCancleCtrl() override { Add("ControlGivenBack"); }
    void OnAdmissionControl(int aValue) override { Add("Admission " + std::to_string(aValue)); }
    void OnAsSharefailure(int aCode) override { Add("ShareFailure " + std::to_string(aCode)); }
    void OnAsShareChangeDecodeMethod(bool aSoftware) override {
        Add(std::string("DecodeMethod ") + (aSoftware ? "software" : "hardware"));
    }
    void OnReceiveData_Audio(void* aPcm, int aLength) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sound.append(static_cast<char*>(aPcm), static_cast<size_t>(aLength));
        m_events.push_back("Audio " + std::to_string(aLength));
    }
    std::string Sound() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sound;
    }

private:
    void Add(std::string const& aEvent) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(aEvent);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<std::string> m_frames;
    std::string m_sound;
};

using rttest::Le32;

// The conference's side of a sharing session, enrolled on the bus as kConference: answers every
// share request (103, request 0) with the scripted answer, to the requester.
class CConferenceSide : public rttest::CQuietComponent {
public:
    explicit CConferenceSide(rttest::CFakeSessionBus& aBus)
        : m_pSession(aBus.AddSession(CSessionKey(kSessionType, 1), Sid(kConference))) {
        m_pSession->OpenWith(this);
        m_pSession->Enroll(0, nullptr, CSessRosterInfo(), 17);
        m_pSession->OpenWith(this);
    }
    ~CConferenceSide() override { m_pSession->OpenWith(nullptr); }
    CConferenceSide(CConferenceSide const&) = delete;
    CConferenceSide& operator=(CConferenceSide const&) = delete;
    unsigned char m_answer = 2;
    void OnReceiveData(COrvoSID const& aSrc, COrvoSID const&, DATA_Priority, unsigned, unsigned aLength,
                       unsigned char* aData, unsigned) override {
        std::string bytes(reinterpret_cast<char*>(aData), aLength);
        if (aLength != 9 || Le32(bytes, 0) != 103 || bytes[8] != 0) return;
        std::string answer = rttest::CWireBytes().U32(103).U32(Le32(bytes, 4)).U8(m_answer);
        m_pSession->SendData(aSrc, DATA_PRIORITY_LOWEST, 2, static_cast<unsigned>(answer.size()),
                             reinterpret_cast<unsigned char*>(&answer[0]));
    }

private:
    rttest::CFakeSession* m_pSession;
};

// One frame put back together from its 113 chunks, read by the written layout: type, u32 sequence,
// u8 count, u8 index, u32 length, the bytes.
struct CChunkedFrame {
    uint32_t m_sequence = 0;
    unsigned m_count = 0;
    std::vector<unsigned> m_indexes;
    std::vector<unsigned> m_lengths;
    std::vector<unsigned> m_flags;
    std::string m_bytes;
};

inline std::vector<CChunkedFrame> ChunkedFrames(std::vector<rttest::CSentData> const& aSent) {
    std::vector<CChunkedFrame> frames;
    for (rttest::CSentData const& sent : aSent) {
        std::string const& m = sent.m_bytes;
        if (m.size() < 14 || Le32(m, 0) != 113) continue;
        uint32_t sequence = Le32(m, 4);
        if (frames.empty() || frames.back().m_sequence != sequence) {
            frames.push_back(CChunkedFrame());
            frames.back().m_sequence = sequence;
            frames.back().m_count = static_cast<unsigned char>(m[8]);
        }
        CChunkedFrame& frame = frames.back();
        frame.m_indexes.push_back(static_cast<unsigned char>(m[9]));
        frame.m_lengths.push_back(Le32(m, 10));
        frame.m_flags.push_back(sent.m_flag);
        frame.m_bytes += m.substr(14);
    }
    return frames;
}

// The message types in the order they were sent.
inline std::vector<uint32_t> SentTypes(std::vector<rttest::CSentData> const& aSent) {
    std::vector<uint32_t> types;
    for (rttest::CSentData const& sent : aSent) types.push_back(sent.m_bytes.size() >= 4 ? Le32(sent.m_bytes, 0) : 0);
    return types;
}

// Polls aDone every 5 ms for at most aSeconds; whether it became true.
inline bool WaitUntil(std::function<bool()> aDone, int aSeconds = 60) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(aSeconds);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace astest

#include "QXAntBase.h"

inline void astest::CRecordingAsSink::OnAsNewAnt(void* aAnnotation) {
    auto* annotation = static_cast<qxnconf::CQXAntBase*>(aAnnotation);
    m_annotations.push_back(std::to_string(annotation->GetAtnType()) + " " + std::to_string(annotation->GetUserID()) +
                            " " + std::to_string(annotation->GetAtnObjectID()));
    Add("NewAnt");
}
