// The server orientation of a mode-1 join: it learns the client's public address from a controller
// and settles the user area the join ping will carry. A first join speed-pings the ping servers the
// controller names; a later join checks that the address is unchanged and the remembered ping
// server still fast enough. The result goes to the conference through IOrientationSink. Runs on the
// conference's thread.
#pragma once

#include <vector>

#include "GcPdu.h"
#include "RtAutoPtr.h"
#include "RtReferenceControl.h"
#include "RtString.h"
#include "confping.h"
#include "speedping.h"

class CConference;

enum OrientResult {
    ORIENT_OK = 0,
    ORIENT_PING_FAILED = 1,
    ORIENT_ADDRESS_CHANGED = 2,
    ORIENT_NO_PING_SERVER = 3,
    ORIENT_TOO_SLOW = 4,
};

class IOrientationSink {
public:
    virtual void OnFirstResult(OrientResult aResult, CRtString const& aPublicAddress,
                               CRtString const& aUserArea, CRtString const& aPingServerAddress) = 0;
    virtual void OnNonFirstResult(OrientResult aResult) = 0;
    virtual ~IOrientationSink() = default;
};

class COrientation : public IPingServerSpeedSink, public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    // The area of a client without a usable ping server.
    static char const kDefaultArea[];
    enum : long { SPEED_PASS_TIMEOUT_SEC = 2 };

    ~COrientation() override;

    // Starts the orientation ping: its result (10001 without controllers).
    int Go();

protected:
    COrientation(CConference* aConference, CConfPingEx* aPing, unsigned int aThreshold, char const* aTag,
                 unsigned int aSpeedRecord);

    // Starts a speed-ping manager over aAddresses; its error when it cannot start.
    int StartSpeedPing(std::list<CRtString> const& aAddresses, CRtString const& aPublicAddress);
    // Logs the times under aWho; true when the fastest is below the threshold (logged, after
    // aThresholdText, when not).
    bool FastEnough(char const* aWho, char const* aThresholdText, PingServerSpeedList const& aTimes) const;

    CRtAutoPtr<CConference> m_conference;
    CRtAutoPtr<CConfPingEx> m_ping;
    unsigned int m_threshold;
    CRtAutoPtr<CSpeedPingMgr> m_speedPing;
    CRtString m_tag;
    unsigned int m_speedRecord;
};

class COrientationFirst : public COrientation, public IConfPingFirstSink {
public:
    COrientationFirst(CConference* aConference, CConfPingFirst* aPing, unsigned int aThreshold,
                      unsigned int aSpeedRecord);
    ~COrientationFirst() override;

    void OnSpeedResult(PingServerSpeedList const& aTimes) override;
    void OnPingFailure() override;
    void OnPingSuccess(CRtString const& aPublicAddress, IspPingServersInfo const& aIsp) override;

private:
    // Holds this object while the conference, which may release it, is told.
    void Report(OrientResult aResult, CRtString const& aArea = CRtString(),
                CRtString const& aPingServer = CRtString());

    CRtString m_publicAddress;
    CRtString m_ispName;
    std::vector<PingServerInfo> m_servers;
};

class COrientationNonFirst : public COrientation, public IConfPingNonFirstSink {
public:
    COrientationNonFirst(CConference* aConference, CConfPingNonFirst* aPing, unsigned int aThreshold,
                         CRtString const& aLastPublicAddress, CRtString const& aLastPingServerAddress,
                         CRtString const& aLastUserArea, unsigned int aSpeedRecord);
    ~COrientationNonFirst() override;

    void OnSpeedResult(PingServerSpeedList const& aTimes) override;
    void OnPingFailure() override;
    void OnPingSuccess(CRtString const& aPublicAddress) override;

private:
    void Report(OrientResult aResult);

    CRtString m_lastPublicAddress;
    CRtString m_lastPingServerAddress;
    CRtString m_lastUserArea;
};
