// Test kit of the conference core: recording conference and session sinks, the conference's own
// thread (a user thread with a timer queue, as the main worker thread) and the fake clock; the golden
// bytes of a join are in ConfWire.h.
#pragma once

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ConfWire.h"
#include "CryptoHex.h"
#include "EventLog.h"
#include "IConference.h"
#include "ISessionClient.h"
#include "NetworkLoop.h"
#include "RtMd5.h"
#include "RtThread.h"
#include "RtThreadManager.h"
#include "TestEvents.h"
#include "TestSupport.h"
#include "WorkerThreadTest.h"
#include "cmimconn.h"

namespace conftest {

using rttest::CWireBytes;

// Gives the digest as 16 raw bytes, not hex, so two of them joined make the 32 bytes that an
// AES-256 key needs. The text is taken by its size, so zero bytes in it count.
inline std::string Md5(std::string const& aText) {
    unsigned char digest[16];
    MD5(reinterpret_cast<unsigned char const*>(aText.data()), aText.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), 16);
}

// AES-256-OFB under the runtime's IV, by the openssl command line tool: the cipher of the conference
// key (Md5 of the password, then of the conference ID and "pw").
inline std::string OpensslOfb(std::string const& aKey, std::string const& aPlain) {
    // Plain and cipher text pass through files because either may hold zero bytes, which a command
    // line can't carry.
    rttest::CTempDir dir;
    std::string const in = dir.Path() + "/in";
    std::string const out = dir.Path() + "/out";
    rttest::WriteFile(in, aPlain);
    // The tool takes the key as hex, so the 32 raw bytes of a full key become 64 digits. OFB is a
    // stream mode: with no padding the output is exactly as long as aPlain.
    std::string const command = "openssl enc -e -aes-256-ofb -K " + rttest::ToHex(aKey) +
                                " -iv c7e10a953fd268b4e5a07c19d24f86b3 -nopad -in " + in + " -out " + out;
    // A failed command only marks the test as failed and the function goes on to read the output,
    // because a fatal gtest assertion can't be used in a function that returns a value.
    EXPECT_EQ(0, ::system(command.c_str())) << command;
    return rttest::ReadFile(out);
}

// One record serves every kind of event, and fields a kind doesn't use keep their defaults. The
// join confirm fills the first nine fields by position in a braced list, so their order here must
// match that list.
struct CConfEvent {
    enum EKind { JOIN_CONFIRM, LEAVE_CONFIRM, LEAVE, SESSION_CONFIRM, SESSION_INDICATION, SESSION_CLOSE, OTHER } m_Kind =
        JOIN_CONFIRM;
    // The result of a confirm, or the reason of a LEAVE or SESSION_CLOSE. OTHER events leave it at
    // 0 and put their results in m_values.
    int m_nResult = 0;
    // The own node in a join confirm, the requester in LEAVE, the creator in SESSION_INDICATION
    // and the source in SESSION_CLOSE.
    unsigned m_node = 0;
    unsigned m_src = 0;
    unsigned m_top = 0;
    unsigned m_indication = 0;
    // Besides the address of a join confirm, this holds the text or bytes of those OTHER events
    // that carry some, such as the payload of ReceiveData or the number of InvitePhoneConfirm.
    std::string m_pubAddr;
    std::string m_userArea;
    std::string m_pingSvrAddr;
    // The session events: the key and the session; OTHER: the event's name and its numbers.
    std::string m_name;
    std::vector<unsigned> m_values;
    // Set by SESSION_CONFIRM and SESSION_INDICATION alone. The record doesn't own the session, so
    // the pointer says nothing about whether the session still exists.
    ISessionClient* m_session = nullptr;
};

// Records every event (those without a kind of their own as OTHER, by name); m_OnEvent runs inside
// each, after it was recorded.
class CRecordingConfSink : public IConferenceSink, public rttest::CEventLogT<CConfEvent> {
public:
    std::function<void(CConfEvent const&)> m_OnEvent;

    void OnConferenceJoinConfirm(int aResult, COrvoSID const& aNodeId, COrvoSID const& aSrc, COrvoSID const& aTop,
                                 unsigned aIndication, CRtString aPubAddr, CRtString aUserArea,
                                 CRtString aPingSvrAddr) override {
        Raise({CConfEvent::JOIN_CONFIRM, aResult, aNodeId, aSrc, aTop, aIndication, aPubAddr, aUserArea,
               aPingSvrAddr});
    }
    void OnConferenceLeaveConfirm() override {
        CConfEvent event;
        event.m_Kind = CConfEvent::LEAVE_CONFIRM;
        Raise(event);
    }
    // The reason goes to m_nResult and the requester to m_node, so a test can tell who ended the
    // conference from why.
    void OnConferenceLeave(int aReason, COrvoSID const& aRequester) override {
        CConfEvent event;
        event.m_Kind = CConfEvent::LEAVE;
        event.m_nResult = aReason;
        event.m_node = aRequester;
        Raise(event);
    }

    void OnSubConferenceUpdate(unsigned aCount, CUpdateSubConference const*) override {
        Other("SubConferenceUpdate", {aCount});
    }
    void OnRosterUpdate(unsigned aCount, CUpdateRoster const* aList) override {
        // The braces make a vector with one element, the count; parentheses would make aCount
        // zeros. One update type per entry follows, so two entries give three values, and an empty
        // update gives just {0} without touching aList.
        std::vector<unsigned> values{aCount};
        for (unsigned i = 0; i < aCount; ++i) values.push_back(aList[i].GetUpdateType());
        Other("RosterUpdate", values);
    }
    void OnResourceUpdate(unsigned aCount, CUpdateResource const*) override { Other("ResourceUpdate", {aCount}); }
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const*) override { Other("ChannelUpdate", {aCount}); }
    // The numbers keep the order of the parameters, with the old role before the new one;
    // OnUserStatus does the same.
    void OnUserRole(COrvoSID const& aSource, COrvoSID const& aUser, unsigned aOld, unsigned aNew) override {
        Other("UserRole", {aSource, aUser, aOld, aNew});
    }
    void OnUserPriviledge(COrvoSID const& aSource, unsigned aCount, CUpdatePriviledge const*) override {
        Other("UserPriviledge", {aSource, aCount});
    }
    void OnUserStatus(COrvoSID const& aSource, COrvoSID const& aUser, unsigned aOld, unsigned aNew) override {
        Other("UserStatus", {aSource, aUser, aOld, aNew});
    }
    void OnUserDisconnected(COrvoRosterInfo const& aUser, unsigned aRole) override {
        Other("UserDisconnected", {aUser.GetNodeId(), aRole});
    }
    void OnConferenceStatus(COrvoSID const& aSource, CONF_STATUS_TYPE aStatus) override {
        Other("ConferenceStatus", {aSource, static_cast<unsigned>(aStatus)});
    }
    void OnReceiveData(COrvoSID const& aDst, COrvoSID const& aSrc, DATA_Priority aPriority, unsigned aFlag,
                       unsigned aLength, unsigned char* aData) override {
        // The destination comes before the source here, while the DATA event of
        // CRecordingSessionSink has the source first. Check the order before comparing values by
        // index.
        CConfEvent event = Named("ReceiveData", {aDst, aSrc, aPriority, aFlag, aLength});
        // The bytes are copied by length, so the record stays valid after the callback returns and
        // keeps any zero bytes.
        event.m_pubAddr.assign(reinterpret_cast<char const*>(aData), aLength);
        Raise(event);
    }
    void OnSessionCreateConfirm(int aResult, CSessionKey const& aKey, CRtString const& aName,
                                ISessionClient* aSession) override {
        CConfEvent event{CConfEvent::SESSION_CONFIRM, aResult};
        event.m_name = aName;
        // The key is stored as type, then identifier, in all three session events, so a test can
        // compare their m_values directly.
        event.m_values = {aKey.GetType(), aKey.GetId()};
        event.m_session = aSession;
        Raise(event);
    }
    void OnSessionCreateIndication(COrvoSID const& aCreator, CSessionKey const& aKey, CRtString const& aName,
                                   ISessionClient* aSession) override {
        CConfEvent event{CConfEvent::SESSION_INDICATION};
        event.m_node = aCreator;
        event.m_name = aName;
        event.m_values = {aKey.GetType(), aKey.GetId()};
        event.m_session = aSession;
        Raise(event);
    }
    void OnSessionClose(int aReason, CSessionKey const& aKey, COrvoSID const& aSource) override {
        // Neither the name nor the session pointer is filled in: a test has to recognise the
        // closed session by its key in m_values.
        CConfEvent event{CConfEvent::SESSION_CLOSE, aReason};
        event.m_node = aSource;
        event.m_values = {aKey.GetType(), aKey.GetId()};
        Raise(event);
    }
    void OnInviteH323Response(CRtString const&, CRtString const&, CRtString const& aUser, int aResult) override {
        // A negative result wraps in the cast: -1 is stored as 4294967295. The same holds for
        // InvitePhoneConfirm and RecordStateResponse.
        CConfEvent event = Named("InviteH323Response", {static_cast<unsigned>(aResult)});
        event.m_pubAddr = aUser;
        Raise(event);
    }
    void OnDelayTime(unsigned aCount, unsigned aSeconds) override { Other("DelayTime", {aCount, aSeconds}); }
    // The flag becomes a number, 1 for true and 0 for false, as in RecordNotify.
    void OnBeginRecordFailed(bool aBegin) override { Other("BeginRecordFailed", {aBegin}); }
    void OnRecordNotify(bool aBegin) override { Other("RecordNotify", {aBegin}); }
    void OnInvitePhoneConfirm(int aResult, CRtString const& aPhoneNo) override {
        CConfEvent event = Named("InvitePhoneConfirm", {static_cast<unsigned>(aResult)});
        event.m_pubAddr = aPhoneNo;
        Raise(event);
    }
    void OnConferencePhone(CUpdateType aType, CPhoneInfoList const& aPhones) override {
        Other("ConferencePhone", {static_cast<unsigned>(aType), static_cast<unsigned>(aPhones.size())});
    }
    void OnReceiveTCSData(unsigned aLength, unsigned char* aData) override {
        CConfEvent event = Named("ReceiveTCSData", {aLength});
        event.m_pubAddr.assign(reinterpret_cast<char const*>(aData), aLength);
        Raise(event);
    }
    void OnOptionUpdate(unsigned aOption, void*) override { Other("OptionUpdate", {aOption}); }
    void OnTransparent_RecvData(unsigned long aLength, unsigned char const*) override {
        // Just the length is kept, cut to the width of unsigned; the bytes themselves are not
        // recorded, unlike those of ReceiveTCSData.
        Other("Transparent_RecvData", {static_cast<unsigned>(aLength)});
    }
    void OnRecordStateResponse(int aState, int aRecording) override {
        Other("RecordStateResponse", {static_cast<unsigned>(aState), static_cast<unsigned>(aRecording)});
    }
    void OnRecordStartRequest(COrvoSID const& aSource, COrvoSID const& aDestination, CRtString const& aText1,
                              CRtString const&, CRtString const&, CRtString const&, CRtString const& aText5,
                              unsigned aValue1, unsigned, unsigned, unsigned aValue4) override {
        // Of the texts and numbers after the two IDs, only the first and last of each are kept.
        // The two texts are joined without a separator, so "a" and "b" are recorded as "ab".
        CConfEvent event = Named("RecordStartRequest", {aSource, aDestination, aValue1, aValue4});
        event.m_pubAddr = aText1 + aText5;
        Raise(event);
    }
    void OnRecordStopRequest(COrvoSID const& aSource, COrvoSID const& aDestination) override {
        Other("RecordStopRequest", {aSource, aDestination});
    }

    // The names of the OTHER events, in order.
    std::vector<std::string> Names() {
        // Joins, leaves and session events have kinds of their own and don't appear here, so an
        // empty list doesn't prove that the sink heard nothing.
        std::vector<std::string> names;
        for (CConfEvent const& event : Of(CConfEvent::OTHER)) names.push_back(event.m_name);
        return names;
    }

private:
    // Builds the event without raising it, so that a callback can add its text first. Other() is
    // the short way for events that have numbers only.
    static CConfEvent Named(char const* aName, std::vector<unsigned> aValues) {
        CConfEvent event{CConfEvent::OTHER};
        event.m_name = aName;
        event.m_values = std::move(aValues);
        return event;
    }
    void Other(char const* aName, std::vector<unsigned> aValues) { Raise(Named(aName, std::move(aValues))); }
    void Raise(CConfEvent const& aEvent) {
        // Recording comes first, so a hook that looks into the log finds the event that triggered
        // it. The hook runs on the thread that raised the event.
        Add(aEvent);
        // Calling an empty std::function throws, hence the test for a hook.
        if (m_OnEvent) m_OnEvent(aEvent);
    }
};

struct CSessEvent {
    // The kind has no default and must be given when an event is made. It also decides how
    // m_values is to be read.
    enum EKind { ENROLL, DETACH, ROSTER, RESOURCE, CHANNEL, STATUS, DATA, QUERY, VIDEO } m_Kind;
    // The result of ENROLL, the reason of DETACH, and the number of entries for ROSTER, RESOURCE
    // and CHANNEL; 0 for the other kinds.
    int m_nResult = 0;
    std::vector<unsigned> m_values;
    std::string m_data;
};

// A component's side of a session: records every session event.
class CRecordingSessionSink : public ISessionClientSink, public rttest::CEventLogT<CSessEvent> {
public:
    std::function<void(CSessEvent const&)> m_OnEvent;

    void OnEnrollConfirm(int aResult, COrvoSID const& aUser, COrvoSID const& aSvr, COrvoSID const& aTop) override {
        Raise({CSessEvent::ENROLL, aResult, {aUser, aSvr, aTop}});
    }
    void OnDetach(int aReason) override { Raise({CSessEvent::DETACH, aReason}); }
    void OnRosterUpdate(unsigned aCount, CUpdateSessRoster const* aList) override {
        CSessEvent event{CSessEvent::ROSTER, static_cast<int>(aCount)};
        for (unsigned i = 0; i < aCount; ++i) {
            // Each entry adds two values, the node at index 2i and its update type at 2i + 1. Two
            // entries thus give four values, with m_nResult at 2.
            event.m_values.push_back(aList[i].GetRecord().GetNodeId());
            event.m_values.push_back(static_cast<unsigned>(aList[i].GetUpdateType()));
        }
        Raise(event);
    }
    void OnUpdateResource(unsigned aCount, CUpdateResource const*) override {
        Raise({CSessEvent::RESOURCE, static_cast<int>(aCount)});
    }
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const*) override {
        Raise({CSessEvent::CHANNEL, static_cast<int>(aCount)});
    }
    void OnUserStatus(COrvoSID const& aSrc, COrvoSID const& aUser, unsigned aOld, unsigned aNew) override {
        Raise({CSessEvent::STATUS, 0, {aSrc, aUser, aOld, aNew}});
    }
    void OnReceiveData(COrvoSID const& aSrc, COrvoSID const& aDst, DATA_Priority aPriority, unsigned aFlag,
                       unsigned aLength, unsigned char* aData, unsigned aLost) override {
        // The order is source, destination, priority, flag, lost. The length is not among them, as
        // it is the size of m_data.
        CSessEvent event{CSessEvent::DATA, 0, {aSrc, aDst, aPriority, aFlag, aLost}};
        event.m_data.assign(reinterpret_cast<char const*>(aData), aLength);
        Raise(event);
    }
    void OnQueryUserID(COrvoSID const& aNode, COrvoSID const& aUser) override {
        Raise({CSessEvent::QUERY, 0, {aNode, aUser}});
    }
    void OnUpdateVideo(unsigned aParam) override { Raise({CSessEvent::VIDEO, 0, {aParam}}); }

private:
    void Raise(CSessEvent const& aEvent) {
        Add(aEvent);
        if (m_OnEvent) m_OnEvent(aEvent);
    }
};

struct CShareEvent {
    enum EKind { SHARED, RETRIEVED } m_Kind;
    unsigned m_file = 0;
    unsigned m_block = 0;
    // For SHARED the result of the store, but for RETRIEVED the length the callback reported, even
    // when no data came with it.
    int m_nResult = 0;
    // RETRIEVED: the bytes lent, and whether any pointer came at all.
    std::string m_data;
    // Tells a null pointer from a block of zero length, since m_data is empty in both cases.
    bool m_withData = false;
};

// A component's share-data side: records every confirmation.
class CRecordingShareSink : public IShareDataSink, public rttest::CEventLogT<CShareEvent> {
public:
    void OnSendShareDataConfirm(unsigned aFile, unsigned aBlock, int aResult) override {
        Add({CShareEvent::SHARED, aFile, aBlock, aResult});
    }
    void OnRetrieveShareDataConfirm(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData) override {
        CShareEvent event{CShareEvent::RETRIEVED, aFile, aBlock};
        // A null pointer must not reach assign(), which would read aLength bytes from it.
        if (aData) event.m_data.assign(reinterpret_cast<char const*>(aData), aLength);
        event.m_nResult = static_cast<int>(aLength);
        event.m_withData = aData != nullptr;
        Add(event);
    }
};

// The conference's thread (the worker of the shared fixture) and the fake clock that moves every timer.
class CConfThreadTest : public rttest::CWorkerThreadTest {
protected:
    // The call must have finished when this returns: callers capture their locals by reference and
    // read the results straight after.
    void OnConf(std::function<void()> aCall) { OnWorker(std::move(aCall)); }

    // Polls in real time (5 s at most), the fake clock standing still.
    template <class Pred>
    bool WaitFor(Pred aDone) {
        // The loop runs up to 500 rounds of 10 ms. The condition is evaluated on the calling
        // thread, so one that reads conference state has to go through OnConf itself.
        for (int i = 0; i < 500 && !aDone(); ++i) {
            Kick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The condition is asked once more after the loop, even when it has just held. It must
        // therefore be repeatable: one that consumes what it finds would report false here.
        return aDone();
    }

    // Hands the bytes to the conference as its command connection would, on the conference's thread.
    template <class ConferenceT>
    void Deliver(ConferenceT* aConference, std::string const& aBytes) {
        OnConf([&] {
            // The block is made over the caller's bytes, so aBytes has to live until OnReceiveData
            // is done, which the wait in OnConf ensures.
            CRtMessageBlock block(static_cast<unsigned>(aBytes.size()), aBytes.data(),
                                  CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(aBytes.size()));
            aConference->OnReceiveData(block);
        });
    }
};

// A conference of the main row's user made on the conference's thread and destroyed there after the
// test; the sink keeps the session of the last session event.
class CConfObjectTest : public CConfThreadTest {
protected:
    void SetUp() override {
        CConfThreadTest::SetUp();
        // The hook is set before the conference exists, so no session event can slip past it.
        m_sink.m_OnEvent = [this](CConfEvent const& aEvent) {
            // Events without a session leave the pointer alone, so after a SESSION_CLOSE it still
            // holds the old value. A test that waits for a new session should reset it first.
            if (aEvent.m_session) m_session = aEvent.m_session;
        };
        OnConf([&] { IConference::CreateInstance("1001", CCmUserID(kSiteId, kUserId), 0, &m_sink, m_conf); });
        // If creation fails, gtest skips the test body but still runs TearDown, which is why that
        // checks m_conf for null.
        ASSERT_NE(nullptr, m_conf);
    }

    void TearDown() override {
        // The conference has to go before the base class's TearDown, while its thread can still
        // run the call.
        OnConf([&] {
            if (m_conf) IConference::DestoryInstance(m_conf);
            m_conf = nullptr;
        });
        CConfThreadTest::TearDown();
    }

    // The conference holds a pointer to this sink. As a member it outlives TearDown, so events
    // raised during the destruction still find it.
    CRecordingConfSink m_sink;
    IConference* m_conf = nullptr;
    ISessionClient* m_session = nullptr;
};

}  // namespace conftest
