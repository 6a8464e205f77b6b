// CRecordingConfClient: conference control as the JNI bridge drives it, recording every call with
// its arguments and calling thread, answering with scripted results, and keeping the sink set on it
// so a test can raise its events. Header only: the test support library does not see the
// component headers.
#pragma once

#include <pthread.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "IConfClient.h"

namespace rttest {

class CRecordingConfClient final : public IConfClient {
public:
    struct CCall {
        std::string m_Text;  // "JoinConference(5:<the bytes>)", "LeaveConference(0)", ...
        pthread_t m_Thread;
    };

    int JoinConference(char const* aXml, int aLength) override {
        return Record("JoinConference", std::to_string(aLength) + ":" +
                                            std::string(aXml ? aXml : "", aXml && aLength > 0 ? aLength : 0));
    }
    int LeaveConference(int aMode) override { return Record("LeaveConference", std::to_string(aMode)); }
    int GetSelfID(unsigned int* aNodeId) override {
        if (aNodeId) *aNodeId = m_nSelfId;
        return Record("GetSelfID", "");
    }
    int CloseConference() override { return Record("CloseConference", ""); }
    int IsSupportSvc() override { return Record("IsSupportSvc", ""); }
    int IsSupportCloudRecord() override { return Record("IsSupportCloudRecord", ""); }
    int SetMeetingBox() override { return Record("SetMeetingBox", ""); }
    int SetMixVideo() override { return Record("SetMixVideo", ""); }

    void SetSink(IConfClientSink* aSink) { m_pSink = aSink; }
    IConfClientSink* Sink() const { return m_pSink; }

    // What the operation of that name answers from now on (0 until set).
    void SetResult(std::string const& aOperation, int aResult) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Results[aOperation] = aResult;
    }
    std::vector<CCall> Calls() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

    unsigned int m_nSelfId = 0;

private:
    int Record(char const* aOperation, std::string const& aArgs) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back({std::string(aOperation) + "(" + aArgs + ")", pthread_self()});
        auto found = m_Results.find(aOperation);
        return found == m_Results.end() ? 0 : found->second;
    }

    std::mutex m_Mutex;
    std::vector<CCall> m_Calls;
    std::map<std::string, int> m_Results;
    IConfClientSink* m_pSink = nullptr;
};

}  // namespace rttest
