// A session kit for the components: CFakeSession, an ISessionClient with its IShareData part that
// records calls, enrols with the identifiers the test chose and encrypts with a test key when its
// options say so; CFakeSessionBus, which carries the sessions' data to each other and to the
// channels "def_channel_all" and "def_channel_alluser"; CFakeBlockStore, the bus's in-memory blocks.
// Nothing is delivered inside the sender's call: deliveries are queued and run by Pump(), or, for
// the data flag a relay takes (SessionRelay.h), carried by the relay's thread. Sends, Post and the
// call record may come from any thread (a relay, a sharer thread's chunks); the rest is for one
// thread (the test's or the main worker's).
// Header only: the test support library does not see the session headers.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ISessionClient.h"
#include "RtCipher.h"
#include "SessionKey.h"

namespace rttest {

// Blocks by (file handle, block handle), kept as copies; scripted failures by operation.
class CFakeBlockStore {
public:
    unsigned NewFile() { return ++m_lastFile; }
    // The next aTimes calls of "store" or "retrieve" fail with aResult; "send" makes the session's
    // SendShareData itself answer aResult, storing nothing.
    void Fail(std::string const& aOperation, int aResult, int aTimes = 1) {
        m_failures[aOperation] = std::make_pair(aResult, aTimes);
    }
    int Store(unsigned aFile, unsigned aBlock, std::string const& aBytes) {
        if (int failure = TakeFailure("store")) return failure;
        m_blocks[std::make_pair(aFile, aBlock)] = aBytes;
        return 0;
    }
    // 0 and the bytes, 10011 for a block never stored, or a scripted failure.
    int Retrieve(unsigned aFile, unsigned aBlock, std::string& aBytes) {
        if (int failure = TakeFailure("retrieve")) return failure;
        auto found = m_blocks.find(std::make_pair(aFile, aBlock));
        if (found == m_blocks.end()) return 10011;
        aBytes = found->second;
        return 0;
    }
    size_t Count() const { return m_blocks.size(); }
    // The failure scripted for the operation's next call, used up; 0 when none.
    int TakeFailure(std::string const& aOperation) {
        auto found = m_failures.find(aOperation);
        if (found == m_failures.end() || found->second.second <= 0) return 0;
        --found->second.second;
        return found->second.first;
    }

private:
    unsigned m_lastFile = 0;
    std::map<std::pair<unsigned, unsigned>, std::string> m_blocks;
    std::map<std::string, std::pair<int, int>> m_failures;
};

class CFakeSession;

class CFakeSessionBus {
public:
    // AES-256 in OFB mode: the same call encrypts and decrypts.
    explicit CFakeSessionBus(std::string aKey = "0123456789abcdef0123456789ABCDEF") : m_key(std::move(aKey)) {}
    CFakeSessionBus(CFakeSessionBus const&) = delete;
    CFakeSessionBus& operator=(CFakeSessionBus const&) = delete;

    // A session of aKey for the user aUserId; its enrolment answers with aUserId, aServerId and aTopId.
    inline CFakeSession* AddSession(CSessionKey const& aKey, COrvoSID const& aUserId,
                                    COrvoSID const& aServerId = COrvoSID(0x01000000),
                                    COrvoSID const& aTopId = COrvoSID(0x02000000));

    // The type the server gives the conference's default channels.
    static const unsigned char kDefaultChannelType = 30;
    COrvoSID AllChannel() const { return COrvoSID(0x0F000001); }
    COrvoSID AllUserChannel() const { return COrvoSID(0x0F000002); }
    std::vector<CUpdateChannel> Channels() const {
        std::vector<CUpdateChannel> channels = {
            CUpdateChannel(COrvoChannel(AllChannel(), COrvoSID(), kDefaultChannelType, "def_channel_all", 0),
                           COrvoSID(), 0),
            CUpdateChannel(COrvoChannel(AllUserChannel(), COrvoSID(), kDefaultChannelType, "def_channel_alluser", 0),
                           COrvoSID(), 0)};
        for (COrvoChannel const& channel : m_extraChannels) channels.push_back(CUpdateChannel(channel, COrvoSID(), 0));
        return channels;
    }
    // One more channel announced at enrolment; data sent to it reaches every other session of the type.
    void AddChannel(COrvoChannel const& aChannel) { m_extraChannels.push_back(aChannel); }

    // The conference's security option, as option 4354 reads it.
    void SetSecurity(bool aOn) { m_security = aOn; }
    bool Security() const { return m_security; }
    CFakeBlockStore& Store() { return m_store; }

    std::string Crypt(std::string const& aBytes) {
        if (aBytes.empty()) return aBytes;
        std::string out(aBytes.size(), '\0');
        unsigned length = 0;
        std::string in = aBytes;
        RtCryptoEncrypt(&in[0], static_cast<int>(in.size()), &m_key[0], static_cast<int>(m_key.size()), 1, &out[0],
                        &length, 1);
        out.resize(length);
        return out;
    }

    void Post(std::function<void()> aDelivery) {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_queue.push_back(std::move(aDelivery));
    }
    // Runs the queued deliveries in order, those they queue included; gives up after aLimit.
    size_t Pump(size_t aLimit = 100000) {
        size_t ran = 0;
        while (ran < aLimit) {
            std::function<void()> delivery;
            {
                std::lock_guard<std::mutex> guard(m_queueLock);
                if (m_queue.empty()) break;
                delivery = std::move(m_queue.front());
                m_queue.pop_front();
            }
            delivery();
            ++ran;
        }
        return ran;
    }
    size_t Pending() const {
        std::lock_guard<std::mutex> guard(m_queueLock);
        return m_queue.size();
    }

    // Sends of aDataFlag go to aCarrier instead of the queue (null: back to the queue).
    typedef std::function<void(CFakeSession& aFrom, COrvoSID const& aDest, DATA_Priority aPriority,
                               std::string const& aBytes)>
        CCarrier;
    void SetCarrier(unsigned aDataFlag, CCarrier aCarrier) {
        std::lock_guard<std::mutex> guard(m_queueLock);
        if (aCarrier) {
            m_carriers[aDataFlag] = std::move(aCarrier);
        } else {
            m_carriers.erase(aDataFlag);
        }
    }
    // The carrier of aDataFlag, empty when none.
    CCarrier CarrierOf(unsigned aDataFlag) {
        std::lock_guard<std::mutex> guard(m_queueLock);
        auto found = m_carriers.find(aDataFlag);
        return found == m_carriers.end() ? CCarrier() : found->second;
    }

    inline std::vector<CFakeSession*> Sessions() const;
    // The sessions that data from aFrom to aDest reaches.
    inline std::vector<CFakeSession*> Receivers(CFakeSession const& aFrom, COrvoSID const& aDest) const;

private:
    std::string m_key;
    bool m_security = false;
    CFakeBlockStore m_store;
    std::vector<COrvoChannel> m_extraChannels;
    mutable std::mutex m_queueLock;
    std::deque<std::function<void()>> m_queue;
    std::map<unsigned, CCarrier> m_carriers;
    std::vector<std::unique_ptr<CFakeSession>> m_sessions;
};

// One SendData or SendRtpData call as the session took it, with what it answered (0: accepted)
// and the thread it came on.
struct CSentData {
    COrvoSID m_dest;
    std::string m_bytes;
    int m_result;
    DATA_Priority m_priority;
    unsigned m_flag;
    std::thread::id m_thread = std::this_thread::get_id();
};

class CFakeSession : public ISessionClient {
public:
    enum { STATUS_NONE = 0, STATUS_ENROLLING = 3, STATUS_ENROLLED = 4 };

    CFakeSession(CFakeSessionBus& aBus, CSessionKey const& aKey, COrvoSID const& aUserId, COrvoSID const& aServerId,
                 COrvoSID const& aTopId)
        : m_bus(aBus), m_key(aKey), m_userId(aUserId), m_serverId(aServerId), m_topId(aTopId) {}
    ~CFakeSession() override = default;

    unsigned AddReference() override { return ++m_references; }
    unsigned ReleaseReference() override {
        unsigned count = m_references.load();
        while (count && !m_references.compare_exchange_weak(count, count - 1)) {
        }
        return count ? count - 1 : 0;
    }

    // The names of the calls, in order (read when no other thread calls the session).
    std::vector<std::string> m_calls;
    // What SendData was given, with what it answered, in order (read when no other thread sends).
    using CSent = CSentData;
    std::vector<CSent> m_sent;
    struct CShared {
        unsigned m_file;
        unsigned m_block;
        int m_result;
    };
    std::vector<CShared> m_shared;
    // The result the next enrolment answers with.
    int m_enrollResult = 0;
    // What SendData answers an enrolled session's well-formed call (0: takes and delivers it).
    std::atomic<int> m_sendDataResult{0};
    // What UpdateChannel answers an enrolled session's well-formed call (0: takes it).
    std::atomic<int> m_updateChannelResult{0};
    ISessionClientSink* m_pSink = nullptr;
    IShareDataSink* m_pShareSink = nullptr;
    std::atomic<int> m_status{STATUS_NONE};
    CSessRosterInfo m_roster;
    std::vector<CUpdateResource> m_resources;
    std::atomic<unsigned> m_references{1};

    // A copy of the call names, safe while other threads call the session.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(m_callsLock);
        return m_calls;
    }
    size_t CountCalls(std::string const& aName) {
        std::lock_guard<std::mutex> guard(m_callsLock);
        return static_cast<size_t>(std::count(m_calls.begin(), m_calls.end(), aName));
    }

    CSessionKey const& Key() const { return m_key; }
    COrvoSID const& UserId() const { return m_userId; }
    // What SendData accepted, in order, before encryption; also while other threads send.
    std::vector<CSentData> Sent() {
        std::lock_guard<std::mutex> guard(m_callsLock);
        std::vector<CSentData> accepted;
        for (CSentData const& sent : m_sent)
            if (sent.m_result == 0) accepted.push_back(sent);
        return accepted;
    }
    // What SendRtpData was given, in order, accepted or not; also while other threads send.
    std::vector<CSentData> RtpSent() {
        std::lock_guard<std::mutex> guard(m_callsLock);
        return m_rtpSent;
    }
    void ClearSent() {
        std::lock_guard<std::mutex> guard(m_callsLock);
        m_sent.clear();
        m_rtpSent.clear();
    }
    // Sends made after Detach and before the next enrolment: a component must make none.
    size_t SendsAfterDetach() const { return m_sendsAfterDetach; }

    int OpenWith(ISessionClientSink* aSink) override {
        Record("OpenWith");
        m_pSink = aSink;
        return 0;
    }
    int Enroll(unsigned, COrvoResource const*, CSessRosterInfo const& aRoster, unsigned) override {
        Record("Enroll");
        if (m_status != STATUS_NONE) return 10015;
        m_detached = false;
        m_roster = aRoster;
        m_status = STATUS_ENROLLING;
        int result = m_enrollResult;
        m_bus.Post([this, result] {
            m_status = result == 0 ? STATUS_ENROLLED : STATUS_NONE;
            ISessionClientSink* sink = m_pSink;
            if (!sink) return;
            if (result != 0) return sink->OnEnrollConfirm(result, COrvoSID(), COrvoSID(), COrvoSID());
            sink->OnEnrollConfirm(0, m_userId, m_serverId, m_topId);
            if (!m_pSink) return;
            std::vector<CUpdateChannel> channels = m_bus.Channels();
            sink->OnChannelUpdate(static_cast<unsigned>(channels.size()), channels.data());
        });
        return 0;
    }
    int Detach(int) override {
        Record("Detach");
        m_status = STATUS_NONE;
        m_detached = true;
        return 0;
    }
    int UpdateResource(unsigned aCount, CUpdateResource* aList) override {
        Record("UpdateResource");
        if (m_status != STATUS_ENROLLED) return 10015;
        if (!aCount || !aList) return 10008;
        m_resources.insert(m_resources.end(), aList, aList + aCount);
        return 0;
    }
    int UpdateChannel(unsigned aCount, CUpdateChannel const* aList) override {
        int result = Enrolled("UpdateChannel", aCount && aList, m_updateChannelResult.load());
        if (result == 0) {
            std::lock_guard<std::mutex> guard(m_callsLock);
            m_channelChanges.insert(m_channelChanges.end(), aList, aList + aCount);
        }
        return result;
    }
    void ClearChannelChanges() {
        std::lock_guard<std::mutex> guard(m_callsLock);
        m_channelChanges.clear();
        m_calls.clear();
    }
    // The channel changes UpdateChannel accepted, in order.
    std::vector<CUpdateChannel> ChannelChanges() {
        std::lock_guard<std::mutex> guard(m_callsLock);
        return m_channelChanges;
    }
    int UpdateRoster(CSessRosterInfo const&) override { return Enrolled("UpdateRoster", true); }
    int SetUseStatus(unsigned, unsigned, COrvoSID const&, COrvoSID const&) override {
        return Enrolled("SetUseStatus", true);
    }
    int SendData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag, unsigned aLength,
                 unsigned char* aData) override {
        Record("SendData");
        CountIfDetached();
        std::string bytes(reinterpret_cast<char*>(aData), aData ? aLength : 0);
        int refused = m_status != STATUS_ENROLLED ? 10015 : (!aLength || !aData) ? 10008 : m_sendDataResult.load();
        {
            std::lock_guard<std::mutex> guard(m_callsLock);
            m_sent.push_back({aDest, bytes, refused, aPriority, aFlag});
        }
        if (refused) return refused;
        if (m_dataEncrypt) bytes = m_bus.Crypt(bytes);
        if (CFakeSessionBus::CCarrier carrier = m_bus.CarrierOf(aFlag)) {
            carrier(*this, aDest, aPriority, bytes);
            return 0;
        }
        COrvoSID source = m_userId;
        for (CFakeSession* receiver : m_bus.Receivers(*this, aDest)) {
            m_bus.Post([receiver, source, aDest, aPriority, aFlag, bytes] {
                receiver->Deliver(source, aDest, aPriority, aFlag, bytes);
            });
        }
        return 0;
    }
    int SendRtpData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag, unsigned aLength,
                    unsigned char* aData) override {
        CountIfDetached();
        int result = Enrolled("SendRtpData", aLength && aData);
        std::lock_guard<std::mutex> guard(m_callsLock);
        m_rtpSent.push_back({aDest, std::string(reinterpret_cast<char*>(aData), aData ? aLength : 0), result,
                             aPriority, aFlag});
        return result;
    }
    int SetOption(unsigned aOption, void* aValue) override {
        Record("SetOption");
        if (!aValue) return 10008;
        int value = 0;
        if (aOption == SESSION_OPTION_DATA_ENCRYPT) {
            value = m_dataEncrypt = *static_cast<int*>(aValue);
        } else if (aOption == SESSION_OPTION_SHARE_ENCRYPT) {
            value = m_shareEncrypt = *static_cast<int*>(aValue);
        } else {
            return 10004;
        }
        std::lock_guard<std::mutex> guard(m_callsLock);
        m_optionsSet.emplace_back(aOption, value);
        return 0;
    }
    // The options SetOption took, with their values, in order.
    std::vector<std::pair<unsigned, int>> OptionsSet() {
        std::lock_guard<std::mutex> guard(m_callsLock);
        return m_optionsSet;
    }
    int GetOption(unsigned aOption, void* aValue) override {
        Record("GetOption");
        if (aOption == SESSION_OPTION_REFUSED) return 10015;
        if (!aValue) return 10008;
        int* out = static_cast<int*>(aValue);
        switch (aOption) {
            case SESSION_OPTION_CONF_SECURITY: *out = m_bus.Security() ? 1 : 0; return 0;
            case SESSION_OPTION_DATA_ENCRYPT: *out = m_dataEncrypt; return 0;
            case SESSION_OPTION_SHARE_ENCRYPT: *out = m_shareEncrypt; return 0;
            default: return 10004;
        }
    }
    int EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) override {
        return CryptInto("EncryptData", aIn, aLength, aOut, aOutLength);
    }
    int DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) override {
        return CryptInto("DecryptData", aIn, aLength, aOut, aOutLength);
    }
    int QueryUserID(COrvoSID const&) override { return Enrolled("QueryUserID", true); }
    int UpdateVideo(COrvoSID const&, unsigned) override {
        Record("UpdateVideo");
        return 10001;
    }

    int OpenWithShareSink(IShareDataSink* aSink) override {
        Record("OpenWithShareSink");
        m_pShareSink = aSink;
        return 0;
    }
    int AllocFileHandle(unsigned& aFileHandle, CRtString const&, unsigned, unsigned) override {
        Record("AllocFileHandle");
        if (m_status != STATUS_ENROLLED) return 10015;
        aFileHandle = m_bus.Store().NewFile();
        return 0;
    }
    int SendShareData(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData, int) override {
        Record("SendShareData");
        int refused = m_status != STATUS_ENROLLED ? 10015 : m_bus.Store().TakeFailure("send");
        m_shared.push_back({aFile, aBlock, refused});
        if (refused) return refused;
        std::string bytes(reinterpret_cast<char*>(aData), aData ? aLength : 0);
        if (m_shareEncrypt) bytes = m_bus.Crypt(bytes);
        int result = m_bus.Store().Store(aFile, aBlock, bytes);
        m_bus.Post([this, aFile, aBlock, result] {
            if (m_pShareSink) m_pShareSink->OnSendShareDataConfirm(aFile, aBlock, result);
        });
        return 0;
    }
    int ResendShareData(unsigned, unsigned) override { return Enrolled("ResendShareData", true, 10004); }
    int SetFirstShareData(unsigned, unsigned) override { return Enrolled("SetFirstShareData", true); }
    int CancelShareData(unsigned, unsigned, unsigned) override { return Enrolled("CancelShareData", true); }
    int CancelAllShareData(unsigned) override { return Enrolled("CancelAllShareData", true); }
    // Every block of the range is answered: with its bytes, or without any when the store has none.
    int RetrieveShareData(unsigned aFile, unsigned aStart, unsigned aCount, RetrivePriviledge, int) override {
        Record("RetrieveShareData");
        if (m_status != STATUS_ENROLLED) return 10015;
        if (aCount > 65536) return 10008;
        for (unsigned block = aStart; block - aStart < aCount; ++block) {
            m_bus.Post([this, aFile, block] {
                std::string bytes;
                if (m_bus.Store().Retrieve(aFile, block, bytes) != 0) bytes.clear();
                if (m_shareEncrypt) bytes = m_bus.Crypt(bytes);
                if (!m_pShareSink) return;
                m_pShareSink->OnRetrieveShareDataConfirm(aFile, block, static_cast<unsigned>(bytes.size()),
                                                         bytes.empty() ? nullptr
                                                                       : reinterpret_cast<unsigned char*>(&bytes[0]));
            });
        }
        return 0;
    }
    int CancelRetriveData(unsigned, unsigned, unsigned, int) override { return Enrolled("CancelRetriveData", true); }
    int CancelAllRetriveData(unsigned, int) override { return Enrolled("CancelAllRetriveData", true); }

    // A delivery from the bus: decrypted when this session's data encryption is on.
    void Deliver(COrvoSID const& aSource, COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag,
                 std::string aBytes) {
        ISessionClientSink* sink = m_pSink;
        if (!sink || m_status != STATUS_ENROLLED) return;
        if (m_dataEncrypt) aBytes = m_bus.Crypt(aBytes);
        sink->OnReceiveData(aSource, aDest, aPriority, aFlag, static_cast<unsigned>(aBytes.size()),
                               reinterpret_cast<unsigned char*>(&aBytes[0]), 0);
    }

private:
    void Record(char const* aName) {
        std::lock_guard<std::mutex> guard(m_callsLock);
        m_calls.push_back(aName);
    }
    int Enrolled(char const* aName, bool aArgumentsGiven, int aResult = 0) {
        Record(aName);
        if (m_status != STATUS_ENROLLED) return 10015;
        return aArgumentsGiven ? aResult : 10008;
    }
    void CountIfDetached() {
        if (m_detached) ++m_sendsAfterDetach;
    }
    int CryptInto(char const* aName, unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
        if (int result = Enrolled(aName, aIn && aOut && aLength)) return result;
        std::string out = m_bus.Crypt(std::string(reinterpret_cast<char*>(aIn), aLength));
        std::copy(out.begin(), out.end(), aOut);
        aOutLength = static_cast<unsigned>(out.size());
        return 0;
    }

    CFakeSessionBus& m_bus;
    CSessionKey m_key;
    COrvoSID m_userId;
    COrvoSID m_serverId;
    COrvoSID m_topId;
    std::atomic<int> m_dataEncrypt{0};
    int m_shareEncrypt = 0;
    std::mutex m_callsLock;
    std::vector<CSentData> m_rtpSent;
    std::vector<CUpdateChannel> m_channelChanges;
    std::vector<std::pair<unsigned, int>> m_optionsSet;
    std::atomic<bool> m_detached{false};
    std::atomic<size_t> m_sendsAfterDetach{0};
};

CFakeSession* CFakeSessionBus::AddSession(CSessionKey const& aKey, COrvoSID const& aUserId, COrvoSID const& aServerId,
                                          COrvoSID const& aTopId) {
    m_sessions.push_back(std::make_unique<CFakeSession>(*this, aKey, aUserId, aServerId, aTopId));
    return m_sessions.back().get();
}

std::vector<CFakeSession*> CFakeSessionBus::Sessions() const {
    std::vector<CFakeSession*> out;
    for (auto const& session : m_sessions) out.push_back(session.get());
    return out;
}

std::vector<CFakeSession*> CFakeSessionBus::Receivers(CFakeSession const& aFrom, COrvoSID const& aDest) const {
    bool toAll = aDest == AllChannel() || aDest == AllUserChannel();
    for (COrvoChannel const& channel : m_extraChannels) toAll = toAll || aDest == channel.GetChannelId();
    std::vector<CFakeSession*> out;
    for (auto const& session : m_sessions) {
        if (session.get() == &aFrom || session->Key().GetType() != aFrom.Key().GetType()) continue;
        if (toAll || session->UserId() == aDest) out.push_back(session.get());
    }
    return out;
}

}  // namespace rttest
