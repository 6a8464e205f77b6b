// CFakeConference: an IConference that records every call with its arguments, answers with scripted
// results and lets the test raise any sink event; CFakeConferenceMaker puts itself in place of the
// core's provider while it lives and keeps every conference it made until it goes, so that released
// ones can still be inspected. For code on one thread (the test's).
// Header only: the test support library does not see the conference headers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConferenceMaker.h"
#include "IConference.h"
#include "OrvoTelPdu.h"

namespace rttest {

// Stands in for the conference core: code under test gets a conference from the maker, calls it,
// and the test then reads what was recorded. The operations go through Record, which logs the call
// and returns the result scripted under that name, or 0. Larger arguments are copied into public
// fields beside the log. The maker has to exist before the code asks for a conference and has to
// outlive the use of the pointers it gave out, because it owns the conferences. Destroying one
// through the maker only marks it, so its log stays readable.
class CFakeConference : public IConference {
public:
    // One call: the operation's name and its numeric arguments in order.
    struct CCall {
        // Spelled just as the method is, "DestorySubConference" for example; Script, Count and
        // CallsOf compare the exact text.
        std::string m_name;
        // Wide enough for signed and unsigned arguments alike: an unsigned 0xFFFFFFFF is kept as
        // 4294967295 and does not turn into -1. A bool is kept as 0 or 1.
        std::vector<long long> m_args;
        // The text arguments, in order.
        std::vector<std::string> m_texts;
    };

    // The sink is kept as a plain pointer and not owned, so it must still live when the test
    // raises an event through Sink().
    CFakeConference(CRtString const& aConfId, CCmUserID const& aUser, unsigned aSpeed, IConferenceSink* aSink)
        : m_confId(aConfId), m_user(aUser), m_speed(aSpeed), m_pSink(aSink) {}
    ~CFakeConference() override = default;

    unsigned AddReference() override { return ++m_references; }
    // Stops at 0 instead of wrapping round, and never deletes the object or sets m_bReleased; the
    // maker alone does these. From the initial 1, one AddReference and three releases return 2, 1,
    // 0 and 0.
    unsigned ReleaseReference() override { return m_references ? --m_references : 0; }

    IConferenceSink* Sink() const { return m_pSink; }
    // The names of the calls, in order; filtered to those in aOnly when given.
    std::vector<std::string> Names(std::vector<std::string> const& aOnly = {}) const {
        std::vector<std::string> names;
        for (CCall const& call : m_calls) {
            // An empty filter lets all names through; otherwise one match in aOnly is enough. The
            // order is that of the calls, not of aOnly.
            bool wanted = aOnly.empty();
            for (std::string const& name : aOnly) wanted = wanted || name == call.m_name;
            if (wanted) names.push_back(call.m_name);
        }
        return names;
    }
    size_t Count(std::string const& aName) const { return Names({aName}).size(); }
    // Returns copies, so the result stays valid while further calls are recorded.
    std::vector<CCall> CallsOf(std::string const& aName) const {
        std::vector<CCall> calls;
        for (CCall const& call : m_calls) {
            if (call.m_name == aName) calls.push_back(call);
        }
        return calls;
    }
    // The result the next calls of an operation give (0 unless set).
    void Script(std::string const& aName, int aResult) { m_results[aName] = aResult; }

    int JoinConference(CConfDetailInfo const& aDetail, COrvoRosterInfo const& aSelf, unsigned short aCount,
                       CRtString const* aControllers, int aSingle, unsigned aJoinFlag, unsigned aSpeedRecord,
                       CJoinInfo const& aJoinInfo) override {
        m_joinDetail = aDetail;
        m_joinRoster = aSelf;
        // With a null list both ends of the range are null, which gives an empty list whatever
        // aCount says. Like the other join fields, it holds only the latest join.
        m_joinControllers.assign(aControllers, aControllers + (aControllers ? aCount : 0));
        m_joinInfo = aJoinInfo;
        return Record("JoinConference", {aCount, aSingle, aJoinFlag, aSpeedRecord});
    }
    // The output arguments are left as the caller set them; only the scripted result comes back.
    int GetJoinConferenceErrorInfo(bool&, TransportAddressList&) override { return Record("GetJoinConferenceErrorInfo"); }
    int LeaveConference(unsigned aReason, int aConfClose) override {
        return Record("LeaveConference", {aReason, aConfClose});
    }
    int ResetConference(unsigned aReason) override { return Record("ResetConference", {aReason}); }
    // No conference is handed out here, even with result 0: the output pointer keeps the value it
    // had.
    int CreateSubConference(COrvoSubConference&, CCmUserID const&, IConferenceSink const*, IConference*&) override {
        return Record("CreateSubConference");
    }
    int DestorySubConference(CRtString const&) override { return Record("DestorySubConference"); }
    int UpdateSubConference(unsigned aCount, CUpdateSubConference const*) override {
        return Record("UpdateSubConference", {aCount});
    }
    int UpdateResource(unsigned aCount, CUpdateResource const* aList) override {
        // Appends across calls, unlike the join fields. The recorded counts tell where one call
        // ends: calls with 2 and then 3 updates leave five entries, the last three from the second
        // call. A null list adds none, though its count is still recorded.
        for (unsigned i = 0; aList && i < aCount; ++i) m_resources.push_back(aList[i]);
        return Record("UpdateResource", {aCount});
    }
    int UpdateChannel(unsigned aCount, CUpdateChannel const*) override { return Record("UpdateChannel", {aCount}); }
    int UpdateRoster(COrvoRosterInfo const&) override { return Record("UpdateRoster"); }
    // The final int argument is not recorded.
    int SetUserRole(unsigned aOld, unsigned aNew, COrvoSID const& aNode, int) override {
        return Record("SetUserRole", {aOld, aNew, aNode.GetBuffer()});
    }
    // The count, then the first update's old and new words and its node.
    int SetUserPriviledge(unsigned aCount, CUpdatePriviledge const* aList) override {
        // Without a first update there is nothing to read, so m_args then holds one value instead
        // of four.
        if (!aList || !aCount) return Record("SetUserPriviledge", {aCount});
        return Record("SetUserPriviledge",
                      {aCount, aList->GetOldPrivilege(), aList->GetNewPrivilege(), aList->GetNodeId().GetBuffer()});
    }
    int SetUserStatus(unsigned aOld, unsigned aNew, COrvoSID const& aNode) override {
        return Record("SetUserStatus", {aOld, aNew, aNode.GetBuffer()});
    }
    int SetConferenceStatus(CONF_STATUS_TYPE aStatus) override { return Record("SetConferenceStatus", {aStatus}); }
    int EjectUser(COrvoSID const& aNode) override { return Record("EjectUser", {aNode.GetBuffer()}); }
    int SendData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag, unsigned aLength,
                 unsigned char* aData) override {
        // m_sent and m_sentTo grow together, so the same index in both belongs to one send. For a
        // null buffer the text is empty while the recorded length is still the one passed.
        m_sent.push_back(std::string(reinterpret_cast<char*>(aData), aData ? aLength : 0));
        m_sentTo.push_back(aDest);
        return Record("SendData", {aDest.GetBuffer(), aPriority, aFlag, aLength});
    }
    int CreateSession(CSessionKey const& aKey, unsigned aCount, COrvoResource const*, CRtString const& aName) override {
        // The name goes here and not into m_texts, so entry i belongs to the i-th CreateSession
        // call.
        m_sessionNames.push_back(aName);
        return Record("CreateSession", {aKey.GetType(), aKey.GetId(), aCount});
    }
    int CloseSession(CSessionKey const& aKey, int aReason) override {
        // Only the type of the key is recorded, not its id, so two sessions of one type look alike
        // in this call.
        return Record("CloseSession", {aKey.GetType(), aReason});
    }
    // Options 4098 and 4103 take an int-sized value, 4099 a text.
    int SetOption(unsigned aOption, void* aValue) override {
        if (aOption == 4099) {
            // Keeps the latest text of the option; a null value is stored as an empty text. The
            // log entry holds the option number alone.
            m_textOptions[aOption] = aValue ? static_cast<char const*>(aValue) : "";
            return Record("SetOption", {aOption});
        }
        // Any option other than 4099 is read as an int, so its value has to point to one. Option
        // 4098 with the value 1 is recorded as 4098, 1; a null pointer is recorded as -1.
        long long value = aValue ? *static_cast<int*>(aValue) : -1;
        return Record("SetOption", {aOption, value});
    }
    int GetOption(unsigned aOption, void*) override { return Record("GetOption", {aOption}); }
    // Neither the output buffer nor its length is written, here or in DecryptData, so a caller
    // sees only the scripted result.
    int EncryptData(unsigned char*, unsigned, unsigned char*, unsigned&) override { return Record("EncryptData"); }
    int DecryptData(unsigned char*, unsigned, unsigned char*, unsigned&) override { return Record("DecryptData"); }
    int BeginRecord(bool aBegin) override { return Record("BeginRecord", {aBegin}); }
    int InviteH323User(CRtString const& aGateway, CRtString const& aMcu, CRtString const& aUser,
                       InviteType aType) override {
        return Record("InviteH323User", {aType}, {aGateway, aMcu, aUser});
    }
    int InvitePhones(CPhoneInfoList const& aPhones) override {
        // Replaces the earlier list, and EjectPhone writes to the same field, so a test reads it
        // before the next of these calls.
        m_phones.assign(aPhones.begin(), aPhones.end());
        return Record("InvitePhones", {static_cast<long long>(aPhones.size())});
    }
    int CancelInvitePhone(CRtString const& aNumber) override { return Record("CancelInvitePhone", {}, {aNumber}); }
    int EjectPhone(CPhoneInfo const& aPhone) override {
        m_phones.assign(1, aPhone);
        return Record("EjectPhone");
    }
    int Send2TCSData(unsigned aLength, unsigned char*) override { return Record("Send2TCSData", {aLength}); }
    int StartLocalRecord(char* aPath, int a1, bool a2, int a3, int a4, int a5, bool a6, int a7, int a8, int a9,
                         int a10) override {
        // A null path is recorded as "(null)", which keeps it apart from an empty one and avoids
        // building a string from null.
        return Record("StartLocalRecord", {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10}, {aPath ? aPath : "(null)"});
    }
    int StopLocalRecord() override { return Record("StopLocalRecord"); }
    int StartRecordPCMFile(char* aPath) override {
        return Record("StartRecordPCMFile", {}, {aPath ? aPath : "(null)"});
    }
    int StopRecordPCMFile() override { return Record("StopRecordPCMFile"); }
    int BeginCloudRecord(CRtString aCourse, unsigned a1, unsigned a2, unsigned a3, unsigned a4) override {
        return Record("BeginCloudRecord", {a1, a2, a3, a4}, {aCourse});
    }
    int StopCloudRecord() override { return Record("StopCloudRecord"); }
    int StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) override {
        return Record("StartRtmpSend", {}, {aUrl ? aUrl : "(null)", aApplication ? aApplication : "(null)",
                                            aStream ? aStream : "(null)"});
    }
    int StopRtmpSend() override { return Record("StopRtmpSend"); }
    int GetRtmpStatus() override { return Record("GetRtmpStatus"); }

    CRtString m_confId;
    CCmUserID m_user;
    unsigned m_speed;
    IConferenceSink* m_pSink;
    // Set by the maker's DestoryInstance and independent of m_references.
    bool m_bReleased = false;
    // Starts at 1, the reference of whoever created the conference.
    unsigned m_references = 1;
    std::vector<CCall> m_calls;
    CConfDetailInfo m_joinDetail;
    COrvoRosterInfo m_joinRoster;
    std::vector<CRtString> m_joinControllers;
    CJoinInfo m_joinInfo;
    std::vector<CUpdateResource> m_resources;
    std::vector<CRtString> m_sessionNames;
    std::vector<std::string> m_sent;
    // The destinations of SendData, virtual IPs included.
    std::vector<COrvoSID> m_sentTo;
    // The phones of the last InvitePhones, or the one of the last EjectPhone.
    std::vector<CPhoneInfo> m_phones;
    std::map<unsigned, std::string> m_textOptions;

private:
    int Record(std::string const& aName, std::vector<long long> aArgs = {}, std::vector<std::string> aTexts = {}) {
        // Logged before the result is looked up, so a call scripted to fail is recorded too.
        m_calls.push_back(CCall{aName, std::move(aArgs), std::move(aTexts)});
        auto scripted = m_results.find(aName);
        // A scripted result is not used up: after Script("JoinConference", 5) the joins return 5
        // until another value is scripted.
        return scripted == m_results.end() ? 0 : scripted->second;
    }

    std::map<std::string, int> m_results;
};

class CFakeConferenceMaker : public IConferenceMaker {
public:
    // Registers the maker by address, which is why it cannot be copied.
    CFakeConferenceMaker() { IConferenceMaker::Set(this); }
    // Runs before the members are destroyed, so the maker is withdrawn before its conferences go.
    // It sets null and not a maker that was registered earlier, so two of them should not overlap.
    ~CFakeConferenceMaker() { IConferenceMaker::Set(nullptr); }
    CFakeConferenceMaker(CFakeConferenceMaker const&) = delete;
    CFakeConferenceMaker& operator=(CFakeConferenceMaker const&) = delete;

    // The result of the next CreateInstance calls; 10012 hands out the last conference again and
    // other non-zero results hand out none.
    void ScriptCreate(int aResult) { m_createResult = aResult; }
    // Every conference made, oldest first.
    std::vector<CFakeConference*> Made() const {
        // The pointers stay owned by the maker; released conferences are among them.
        std::vector<CFakeConference*> made;
        for (auto const& conference : m_made) made.push_back(conference.get());
        return made;
    }
    CFakeConference* Last() const { return m_made.empty() ? nullptr : m_made.back().get(); }
    // Conferences made and not released.
    size_t Live() const {
        size_t live = 0;
        for (auto const& conference : m_made) live += !conference->m_bReleased;
        return live;
    }
    // The script every new conference starts with.
    std::map<std::string, int> m_initialScript;

    int CreateInstance(CRtString const& aConfId, CCmUserID const& aUser, unsigned aSpeed, IConferenceSink const* aSink,
                       IConference*& aConference) override {
        ++m_createCalls;
        // With no conference made yet there is none to hand out again, so 10012 falls through to
        // the next test and is returned like any other failure, with aConference untouched.
        if (m_createResult == 10012 && Last()) {
            aConference = Last();
            return m_createResult;
        }
        if (m_createResult != 0) return m_createResult;
        // The interface passes the sink as const, but raising events needs it writable, so the
        // sink object itself must not be const.
        m_made.push_back(std::make_unique<CFakeConference>(aConfId, aUser, aSpeed, const_cast<IConferenceSink*>(aSink)));
        // Applied before the conference is handed out, so even its first call gets the scripted
        // result. Later changes to m_initialScript reach only conferences made after them.
        for (auto const& entry : m_initialScript) m_made.back()->Script(entry.first, entry.second);
        aConference = m_made.back().get();
        return 0;
    }
    void DestoryInstance(IConference* aConference) override {
        for (auto const& conference : m_made) {
            // Found by address: a null or foreign pointer matches nothing and is ignored, and
            // releasing a conference twice changes nothing more.
            if (conference.get() == aConference) conference->m_bReleased = true;
        }
    }

    // Counts attempts, including those refused or answered with the last conference, so it can
    // exceed the size of Made().
    int m_createCalls = 0;

private:
    int m_createResult = 0;
    // Held through pointers so that the conferences keep their addresses when the vector grows.
    std::vector<std::unique_ptr<CFakeConference>> m_made;
};

}  // namespace rttest
