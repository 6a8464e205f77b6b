/*
 * Checks by ping whether a ping server is near enough for the conference, in two stages: an
 * address ping, then a speed ping against a threshold. Without earlier results, the first variant
 * speed-pings the servers the address ping returned and reports the fastest one with its area. The
 * other variant holds the last address, server and area, so it measures only that server, and only
 * if the address is unchanged. Both get their results through callbacks and pass the outcome to
 * the conference through Report, after which they touch no member.
 */
#include "orientation.h"

#include <algorithm>

#include "RtLog.h"
#include "conference.h"

// Area that needs no speed ping: the first variant accepts it with an empty server list, the other
// with an unchanged public address.
char const COrientation::kDefaultArea[] = "other";

// ---- COrientation

COrientation::COrientation(CConference* aConference, CConfPingEx* aPing, unsigned int aThreshold,
                           char const* aTag, unsigned int aSpeedRecord)
    : m_conference(aConference),
      m_ping(aPing),
      m_threshold(aThreshold),
      m_tag(aTag),
      m_speedRecord(aSpeedRecord) {}

COrientation::~COrientation() = default;

int COrientation::Go() {
    return m_ping->StartPing();
}

int COrientation::StartSpeedPing(std::list<CRtString> const& aAddresses, CRtString const& aPublicAddress) {
    m_speedPing = new CSpeedPingMgr(*this, aAddresses, CRtTimeValue(SPEED_PASS_TIMEOUT_SEC, 0), m_threshold,
                                    aPublicAddress, m_tag, m_speedRecord);
    int rv = m_speedPing->Start();
    // A failed start brings no speed result, so the manager is dropped and the caller must report
    // the outcome itself.
    if (RT_FAILED(rv)) m_speedPing = nullptr;
    return rv;
}

bool COrientation::FastEnough(char const* aWho, char const* aThresholdText,
                              PingServerSpeedList const& aTimes) const {
    RT_INFO_TRACE_THIS(aWho << "::OnSpeedResult, svrNum=" << aTimes.size());
    int index = 0;
    for (PingServerSpeed const& entry : aTimes) {
        RT_INFO_TRACE_THIS(aWho << "::OnSpeedResult, index=" << index++ << ", speed=" << entry.m_time
                                << ", addr=" << entry.m_address);
    }
    // An empty list counts as too slow, and this check must come before front() is read. The front
    // entry is taken as the fastest, so the list has to arrive sorted by ascending time.
    if (aTimes.empty()) return false;
    long const fastest = aTimes.front().m_time;
    if (SpeedOk(static_cast<unsigned int>(fastest), m_threshold)) return true;
    RT_WARNING_TRACE_THIS(aWho << "::OnSpeedResult, fastest=" << fastest << aThresholdText << m_threshold);
    return false;
}

// ---- COrientationFirst

COrientationFirst::COrientationFirst(CConference* aConference, CConfPingFirst* aPing, unsigned int aThreshold,
                                     unsigned int aSpeedRecord)
    : COrientation(aConference, aPing, aThreshold, "IsFirst", aSpeedRecord) {
    aPing->SetSink(this);
}

COrientationFirst::~COrientationFirst() {
    // The base class still holds the ping here, so it can be told to forget this sink before the
    // object is gone.
    static_cast<CConfPingFirst*>(m_ping.Get())->SetSink(nullptr);
}

void COrientationFirst::Report(OrientResult aResult, CRtString const& aArea, CRtString const& aPingServer) {
    // Holds a reference for the whole call, because the conference may drop its own while handling
    // the result.
    CRtAutoPtr<COrientation> self(this);
    // The public address is passed on only with success; on any other result the conference gets
    // an empty one.
    CRtString const address = aResult == ORIENT_OK ? m_publicAddress : CRtString();
    m_conference->OnFirstResult(aResult, address, aArea, aPingServer);
}

void COrientationFirst::OnPingFailure() {
    RT_INFO_TRACE_THIS("COrientationFirst::OnPingFailure");
    Report(ORIENT_PING_FAILED);
}

void COrientationFirst::OnPingSuccess(CRtString const& aPublicAddress, IspPingServersInfo const& aIsp) {
    RT_INFO_TRACE_THIS("COrientationFirst::OnPingSuccess, pubaddr="
                       << aPublicAddress << ", ispname=" << aIsp.isp << ", svrNum=" << aIsp.servers.size());
    m_publicAddress = aPublicAddress;
    // With no servers there is nothing to measure: the default area is a success without a ping
    // server, and any other area is a failure.
    if (aIsp.servers.empty()) {
        if (aIsp.isp == kDefaultArea)
            Report(ORIENT_OK, kDefaultArea);
        else
            Report(ORIENT_NO_PING_SERVER);
        return;
    }
    m_ispName = aIsp.isp;
    m_servers = aIsp.servers;
    std::list<CRtString> addresses;
    for (PingServerInfo const& server : m_servers) addresses.push_back(server.second);
    // unique() removes only neighbouring duplicates, so the sort must come first: A, B, A becomes
    // A, A, B and then A, B. Each address is thus pinged once.
    addresses.sort();
    addresses.unique();
    int rv = StartSpeedPing(addresses, m_publicAddress);
    if (RT_FAILED(rv)) {
        // Nothing else would end the join.
        RT_WARNING_TRACE_THIS("COrientationFirst::OnPingSuccess, speed ping start fail, rv=" << rv);
        Report(ORIENT_NO_PING_SERVER);
    }
}

void COrientationFirst::OnSpeedResult(PingServerSpeedList const& aTimes) {
    if (!FastEnough("COrientationFirst", ", threshold=", aTimes)) {
        Report(ORIENT_NO_PING_SERVER);
        return;
    }
    CRtString const& fastest = aTimes.front().m_address;
    // The speed result carries only an address, so the area is looked up in the saved list. If
    // several entries share the address, the first one gives the area.
    auto found = std::find_if(m_servers.begin(), m_servers.end(),
                              [&](PingServerInfo const& aServer) { return aServer.second == fastest; });
    if (found == m_servers.end()) {
        Report(ORIENT_NO_PING_SERVER);
        return;
    }
    Report(ORIENT_OK, found->first, found->second);
}

// ---- COrientationNonFirst

COrientationNonFirst::COrientationNonFirst(CConference* aConference, CConfPingNonFirst* aPing,
                                           unsigned int aThreshold, CRtString const& aLastPublicAddress,
                                           CRtString const& aLastPingServerAddress,
                                           CRtString const& aLastUserArea, unsigned int aSpeedRecord)
    : COrientation(aConference, aPing, aThreshold, "NotFirst", aSpeedRecord),
      m_lastPublicAddress(aLastPublicAddress),
      m_lastPingServerAddress(aLastPingServerAddress),
      m_lastUserArea(aLastUserArea) {
    aPing->SetSink(this);
}

COrientationNonFirst::~COrientationNonFirst() {
    static_cast<CConfPingNonFirst*>(m_ping.Get())->SetSink(nullptr);
}

// Keeps this object alive during the callback, as in the first variant, but passes on only the
// result code.
void COrientationNonFirst::Report(OrientResult aResult) {
    CRtAutoPtr<COrientation> self(this);
    m_conference->OnNonFirstResult(aResult);
}

void COrientationNonFirst::OnPingFailure() {
    RT_INFO_TRACE_THIS("COrientationNonFirst::OnPingFailure");
    Report(ORIENT_PING_FAILED);
}

void COrientationNonFirst::OnPingSuccess(CRtString const& aPublicAddress) {
    RT_INFO_TRACE_THIS("COrientationNonFirst::OnPingSuccess, pubaddr=" << aPublicAddress << ", lastpubaddr="
                                                                       << m_lastPublicAddress);
    // A changed public address makes the remembered server and area useless, so this is reported
    // before anything is measured.
    if (aPublicAddress != m_lastPublicAddress) {
        Report(ORIENT_ADDRESS_CHANGED);
        return;
    }
    if (m_lastUserArea == kDefaultArea) {
        Report(ORIENT_OK);
        return;
    }
    // Only the remembered server is measured, so the result list should describe that one address.
    int rv = StartSpeedPing({m_lastPingServerAddress}, aPublicAddress);
    if (RT_FAILED(rv)) {
        RT_WARNING_TRACE_THIS("COrientationNonFirst::OnPingSuccess, speed ping start fail, rv=" << rv);
        // A speed ping that cannot start is reported like a slow server, so the conference still
        // gets an answer.
        Report(ORIENT_TOO_SLOW);
    }
}

void COrientationNonFirst::OnSpeedResult(PingServerSpeedList const& aTimes) {
    Report(FastEnough("COrientationNonFirst", "threshold=", aTimes) ? ORIENT_OK : ORIENT_TOO_SLOW);
}
