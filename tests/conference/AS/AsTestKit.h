// The sharing tests' bus: application-sharing sessions on the fake session bus with the
// all-members channel (type 30) and the AS channel (type 13), and a sink recording what the session
// side passes to the control side.
#pragma once

#include <string>
#include <vector>

#include "FakeSession.h"
#include "IASMgrDataSink.h"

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

}  // namespace astest
