// Sinks for a conference and a session that take every event and keep only the first session
// conference control is given; for fuzz targets and benchmarks, which record nothing.
// Header only.
#pragma once

#include <functional>

#include "IConference.h"
#include "ISessionClient.h"

namespace rttest {

// The component side: takes every event and does nothing with it.
class CQuietComponent : public ISessionClientSink {
public:
    // The handlers of this class have empty bodies: no argument is looked at, so a null or
    // short-lived pointer does no harm here, and the calls leave no state behind.
    void OnEnrollConfirm(int, COrvoSID const&, COrvoSID const&, COrvoSID const&) override {}
    void OnDetach(int) override {}
    void OnRosterUpdate(unsigned, CUpdateSessRoster const*) override {}
    void OnUpdateResource(unsigned, CUpdateResource const*) override {}
    void OnChannelUpdate(unsigned, CUpdateChannel const*) override {}
    void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnReceiveData(COrvoSID const&, COrvoSID const&, DATA_Priority, unsigned, unsigned, unsigned char*,
                       unsigned) override {}
    void OnQueryUserID(COrvoSID const&, COrvoSID const&) override {}
    void OnUpdateVideo(unsigned) override {}
};

// Conference control's side: opens the chat session it is given and ignores the rest.
class CQuietConferenceSink : public IConferenceSink {
public:
    // The first session confirmed with result 0, null until then. It is not owned: nothing here
    // deletes it, and neither a leave nor a session close resets it, so the holder must stop using
    // it once the session is gone.
    ISessionClient* m_pSession = nullptr;
    // This class does not connect it to m_pSession; code that wants the session's events swallowed
    // has to pass it on itself. It lives inside this sink, so the sink must outlast any use of it.
    CQuietComponent m_component;
    // Runs inside each join confirm and session confirm.
    std::function<void()> m_OnJoin;
    // May stay empty, as it is tested before the call. It gets no arguments, so it has to look at
    // m_pSession to learn whether a session was kept.
    std::function<void()> m_OnSession;

    // The result is dropped, so m_OnJoin runs for a failed join as well and cannot tell it from a
    // good one.
    void OnConferenceJoinConfirm(int, COrvoSID const&, COrvoSID const&, COrvoSID const&, unsigned, CRtString,
                                 CRtString, CRtString) override {
        if (m_OnJoin) m_OnJoin();
    }
    void OnConferenceLeaveConfirm() override {}
    void OnConferenceLeave(int, COrvoSID const&) override {}
    void OnSubConferenceUpdate(unsigned, CUpdateSubConference const*) override {}
    void OnRosterUpdate(unsigned, CUpdateRoster const*) override {}
    void OnResourceUpdate(unsigned, CUpdateResource const*) override {}
    void OnChannelUpdate(unsigned, CUpdateChannel const*) override {}
    void OnUserRole(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnUserPriviledge(COrvoSID const&, unsigned, CUpdatePriviledge const*) override {}
    void OnUserStatus(COrvoSID const&, COrvoSID const&, unsigned, unsigned) override {}
    void OnUserDisconnected(COrvoRosterInfo const&, unsigned) override {}
    void OnConferenceStatus(COrvoSID const&, CONF_STATUS_TYPE) override {}
    void OnReceiveData(COrvoSID const&, COrvoSID const&, DATA_Priority, unsigned, unsigned, unsigned char*) override {}
    // Confirms (0, A) and then (0, B) leave A in m_pSession; a confirm with result 5, or with a
    // null session, changes nothing. m_OnSession runs in all of these cases.
    void OnSessionCreateConfirm(int aResult, CSessionKey const&, CRtString const&, ISessionClient* aSession) override {
        if (aResult == 0 && aSession && !m_pSession) m_pSession = aSession;
        // Comes after the store, so that the callback can already use the session just kept.
        if (m_OnSession) m_OnSession();
    }
    // A session offered by an indication is not kept; m_pSession is filled from confirms alone.
    void OnSessionCreateIndication(COrvoSID const&, CSessionKey const&, CRtString const&, ISessionClient*) override {}
    // Leaves m_pSession as it is, so a later confirm does not replace the closed session unless
    // the holder sets the field to null first.
    void OnSessionClose(int, CSessionKey const&, COrvoSID const&) override {}
    void OnInviteH323Response(CRtString const&, CRtString const&, CRtString const&, int) override {}
    void OnDelayTime(unsigned, unsigned) override {}
    void OnBeginRecordFailed(bool) override {}
    void OnRecordNotify(bool) override {}
    void OnInvitePhoneConfirm(int, CRtString const&) override {}
    void OnConferencePhone(CUpdateType, CPhoneInfoList const&) override {}
    void OnReceiveTCSData(unsigned, unsigned char*) override {}
    void OnOptionUpdate(unsigned, void*) override {}
    void OnTransparent_RecvData(unsigned long, unsigned char const*) override {}
    void OnRecordStateResponse(int, int) override {}
    void OnRecordStartRequest(COrvoSID const&, COrvoSID const&, CRtString const&, CRtString const&,
                              CRtString const&, CRtString const&, CRtString const&, unsigned, unsigned, unsigned,
                              unsigned) override {}
    void OnRecordStopRequest(COrvoSID const&, COrvoSID const&) override {}
};

}  // namespace rttest
