// CRecordingConfClientSink: an IConfClientSink that records every event of conference control with
// its numeric arguments (texts as strings), in order.
// Header only: the test support library does not see the component headers.
#pragma once

#include <string>
#include <vector>

#include "EventLog.h"
#include "IConfClient.h"
#include "IConfData.h"

namespace rttest {

// Turns each conference-control callback into one event and appends it to a log that a test reads
// back later. An event has a kind, the numbers and flags widened to long long, and a text that
// stays empty unless the callback hands over a name, a phone number, data or a subtitle. The
// callbacks keep no state of their own beyond the log inherited from CEventLogT. A test can look
// at whole events, or use ArgsOf to reduce one kind to its numbers.
struct CConfClientEvent {
    enum EKind {
        CALL_ATT, CALLING_RESPONSE, USER_VIEW_STATE, USER_LAYOUT, AS_PRIVILEDGE, LIVE_STATE, JOIN, LEAVE,
        RECONNECT, ROSTER, PRIVILEDGE, BEGIN_RECORD_FAILED, RECORD_NOTIFY, INVITE_PHONE, INVITE_H323, SUPPORT_H323,
        ROLE, TRANSPARENT, RECORD_STATE, RECORD_STOP, SUBTITLES, FIRST_JOIN,
    };
    EKind m_Kind;
    // Follows the order of the callback's parameters, flags as 0 or 1 and enumerators as their
    // values: OnCallAtt(true, 5, 9) gives {1, 5, 9}.
    std::vector<long long> m_Args;
    // Cut by the length the callback gave, not by a terminator, so it may hold zero bytes.
    std::string m_Text;
};

class CRecordingConfClientSink : public IConfClientSink, public CEventLogT<CConfClientEvent> {
public:
    typedef CConfClientEvent E;

    // The arguments of the events of one kind, in order.
    std::vector<std::vector<long long>> ArgsOf(E::EKind aKind) {
        // The numbers are copied out, so the result stays valid when more events are logged.
        std::vector<std::vector<long long>> out;
        for (E const& event : Of(aKind)) out.push_back(event.m_Args);
        return out;
    }

    void OnCallAtt(bool aStart, int aLimit, unsigned long aCaller) override {
        // An unsigned long must be cast here because a braced list rejects the narrowing
        // conversion to long long; bool and int widen without a cast.
        Add({E::CALL_ATT, {aStart, aLimit, static_cast<long long>(aCaller)}, ""});
    }
    void OnCallingResponseAtt(int aResponder) override { Add({E::CALLING_RESPONSE, {aResponder}, ""}); }
    void OnUserViewState(int aState) override { Add({E::USER_VIEW_STATE, {aState}, ""}); }
    void OnUserLayout(int aFlag) override { Add({E::USER_LAYOUT, {aFlag}, ""}); }
    void OnAsPriviledge(bool aMayShare) override { Add({E::AS_PRIVILEDGE, {aMayShare}, ""}); }
    void OnLiveState(int aState) override { Add({E::LIVE_STATE, {aState}, ""}); }
    void OnJoinConference(int aResult) override { Add({E::JOIN, {aResult}, ""}); }
    void OnLeaveConference(int aReason) override { Add({E::LEAVE, {aReason}, ""}); }
    void OnReconnectServer(int aFailure) override { Add({E::RECONNECT, {aFailure}, ""}); }
    void OnRosterInfoUpdate(UpdateRosterInfoType aAction, unsigned long aNode, char const* aName, int aLength,
                            unsigned long aType) override {
        // A null name or a length of zero or less gives an empty text. Without the length check a
        // negative value would turn into a huge size. The name "Anna" with length 2 is kept as
        // "An".
        Add({E::ROSTER, {aAction, static_cast<long long>(aNode), static_cast<long long>(aType)},
             std::string(aName ? aName : "", aName && aLength > 0 ? aLength : 0)});
    }
    void OnUpdateUserPriviledge(USER_PRIVILEDGE_TYPE aType, bool aGranted) override {
        Add({E::PRIVILEDGE, {aType, aGranted}, ""});
    }
    void OnBeginRecordFailed(bool aBegin) override { Add({E::BEGIN_RECORD_FAILED, {aBegin}, ""}); }
    void OnRecordNotify(bool aRecording) override { Add({E::RECORD_NOTIFY, {aRecording}, ""}); }
    void OnInvitePhoneConfirm(char const* aNumber, int aLength, bool aAccepted) override {
        Add({E::INVITE_PHONE, {aAccepted}, std::string(aNumber ? aNumber : "", aNumber && aLength > 0 ? aLength : 0)});
    }
    void OnInviteH323Response(char const*, char const*, char const*, int aResult) override {
        // The three strings are dropped, so a test can check only the result.
        Add({E::INVITE_H323, {aResult}, ""});
    }
    void OnConferenceSupportH323(bool aSupport, int aVideo, int aWidth, int aHeight, int aBandwidth,
                                 int aAudio) override {
        Add({E::SUPPORT_H323, {aSupport, aVideo, aWidth, aHeight, aBandwidth, aAudio}, ""});
    }
    void OnUserRoleUpdate(unsigned long aNode, unsigned long aClass) override {
        Add({E::ROLE, {static_cast<long long>(aNode), static_cast<long long>(aClass)}, ""});
    }
    void OnTransparent_RecvData(unsigned long aLength, unsigned char const* aData) override {
        // With null data the text is empty, yet the recorded number is still the length the caller
        // passed.
        Add({E::TRANSPARENT, {static_cast<long long>(aLength)},
             std::string(reinterpret_cast<char const*>(aData), aData ? aLength : 0)});
    }
    void OnRecordStateResponse(int aState, bool aRecording) override { Add({E::RECORD_STATE, {aState, aRecording}, ""}); }
    void OnRecordStopRequest(unsigned long aSource, unsigned long aDest) override {
        Add({E::RECORD_STOP, {static_cast<long long>(aSource), static_cast<long long>(aDest)}, ""});
    }
    void OnSubtitles(bool aFlag, char const* aText, unsigned long aLength, unsigned long aNumber, char const*,
                     unsigned long, unsigned long aThird) override {
        // The length is unsigned, so only a null text needs a check. The second string and its
        // length are not recorded.
        Add({E::SUBTITLES, {aFlag, static_cast<long long>(aNumber), static_cast<long long>(aThird)},
             std::string(aText ? aText : "", aText ? aLength : 0)});
    }
    void OnFirstJoin(bool aFirst) override { Add({E::FIRST_JOIN, {aFirst}, ""}); }
};

}  // namespace rttest
