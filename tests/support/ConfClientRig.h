// Conference control on the test thread (the main worker thread) against the fake conference:
// join-parameter XML built from name-value pairs, CClientRig (one conference control with its fake
// conference maker and recording sink) and CJoinedConfClient (a joined one with recording
// components, a roster-data store and its timers on the fake clock, and helpers that raise the
// conference's roster, resource and message events).
// Header only: the test support library does not see the component headers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ConfClient.h"
#include "ConfData.h"
#include "FakeConference.h"
#include "RecordingComponents.h"
#include "RecordingConfClientSink.h"
#include "RtThreadManager.h"
#include "RtTimerQueueBase.h"
#include "TestSupport.h"

namespace rttest {

typedef std::map<std::string, std::string> CJoinParams;

inline std::string JoinXml(CJoinParams const& aParams) {
    std::string xml = "<answer><message><confId>1</confId><ps>";
    for (auto const& param : aParams) xml += "<p><n>" + param.first + "</n><v>" + param.second + "</v></p>";
    return xml + "</ps></message></answer>";
}

// An attendee with user id 1001 on site 7.
inline CJoinParams BaseJoinParams() {
    return {{"MeetingNo", "88001234"},
            {"SiteID", "7"},
            {"UserID", "1001"},
            {"UserRole", "attendee"},
            {"ControllerList", "tcp://127.0.0.1:9001"}};
}

inline CJoinParams WithParams(CJoinParams aParams, CJoinParams const& aMore) {
    for (auto const& param : aMore) aParams[param.first] = param.second;
    return aParams;
}

const COrvoSID kRigSelfNode(0x00300200);

struct CClientRig {
    CClientRig() { m_client.SetSink(&m_sink); }
    int Join(CJoinParams const& aParams) {
        std::string xml = JoinXml(aParams);
        return m_client.JoinConference(xml.c_str(), static_cast<int>(xml.size()));
    }
    void Confirm(int aResult, unsigned aIndication) {
        m_maker.Last()->Sink()->OnConferenceJoinConfirm(aResult, kRigSelfNode, COrvoSID(0x01000000),
                                                        COrvoSID(0x02000000), aIndication, "", "", "");
    }

    CFakeConferenceMaker m_maker;
    CRecordingConfClientSink m_sink;
    CConfClient m_client;
};

class CJoinedConfClient {
public:
    typedef CConfClientEvent E;

    // Joined (not for the first time, so nothing is sent on the join) with the calls and events of
    // the join forgotten.
    explicit CJoinedConfClient(CJoinParams const& aParams = BaseJoinParams())
        : m_queue(static_cast<CRtTimerQueueBase*>(CRtThreadManager::Instance()->GetThreadTimerQueue(0))),
          m_nodes(CRecordingNodeList::AllSessionTypes()) {
        m_rig.m_client.SetComponents(m_nodes.Entries(), CRecordingNodeList::COUNT);
        m_rig.m_client.SetConfdata(&m_confData);
        m_rig.Join(aParams);
        m_rig.Confirm(0, 0);
        Forget();
    }

    CConfClient& Client() { return m_rig.m_client; }
    CFakeConference& Conference() { return *m_rig.m_maker.Last(); }
    IConferenceSink& Events() { return *Conference().Sink(); }
    CRecordingConfClientSink& Sink() { return m_rig.m_sink; }
    CRecordingNodeList& Nodes() { return m_nodes; }
    CConfData& Roster() { return m_confData; }
    void Forget() {
        Conference().m_calls.clear();
        Conference().m_resources.clear();
        Conference().m_sent.clear();
        Conference().m_sentTo.clear();
        m_rig.m_sink.Clear();
        m_nodes.Log().clear();
    }

    static COrvoRosterInfo Entry(unsigned aNode, unsigned aUserId, unsigned aRole,
                                 std::string const& aName = "", std::string const& aExtend = "") {
        return COrvoRosterInfo(COrvoSID(aNode), CCmUserID(7, aUserId), aName, aRole, 0, aExtend);
    }
    // The local user's entry as the server lists it.
    static COrvoRosterInfo SelfEntry(unsigned aRole = 0x10000080u) {
        return Entry(kRigSelfNode.GetBuffer(), 1001, aRole);
    }
    void RosterUpdate(COrvoRosterInfo const& aEntry, int aAction = UPDATE_TYPE_ADD) {
        CUpdateRoster update(aEntry, aAction);
        Events().OnRosterUpdate(1, &update);
    }
    void ResourceUpdate(RESOURCE_TYPE aType, unsigned aValue, int aAction = UPDATE_TYPE_ADD) {
        COrvoResource resource;
        resource.Reset(aType, "", aValue, 0, 0);
        CUpdateResource update(resource, aAction);
        Events().OnResourceUpdate(1, &update);
    }
    // Another participant, with a virtual IP.
    static COrvoSID Peer() {
        COrvoSID peer(0x00300500);
        peer.SetVirtualIP(77);
        return peer;
    }
    void Receive(unsigned aDataFlag, std::string aBytes, COrvoSID const& aSource = Peer()) {
        Events().OnReceiveData(kRigSelfNode, aSource, DATA_PRIORITY_NORMAL, aDataFlag,
                               static_cast<unsigned>(aBytes.size()),
                               reinterpret_cast<unsigned char*>(&aBytes[0]));
    }
    // "<type>=<value>/<action>" of every resource sent, in order.
    std::vector<std::string> SentResources() {
        std::vector<std::string> out;
        for (CUpdateResource const& update : Conference().m_resources) {
            COrvoResource const& resource = update.GetRecord();
            out.push_back(std::to_string(resource.GetType()) + "=" + std::to_string(resource.GetValue()) +
                          "/" + std::to_string(update.GetUpdateType()));
        }
        return out;
    }
    // Moves the clock in aStep steps, firing the timers due after each.
    void Run(CRtTimeValue const& aStep, int aSteps = 1) {
        for (int i = 0; i < aSteps; ++i) {
            m_clock.Advance(aStep);
            m_queue->CheckExpire();
        }
    }

private:
    CFakeClock m_clock;
    CRtTimerQueueBase* m_queue;
    CRecordingNodeList m_nodes;
    CConfData m_confData;
    CClientRig m_rig;
};

}  // namespace rttest
