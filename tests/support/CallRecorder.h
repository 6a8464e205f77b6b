// CCallRecorder: what the recording components share: every call kept as its text with the
// calling thread, and scripted results by operation name. Header only.
#pragma once

#include <pthread.h>

#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace rttest {

class CCallRecorder {
public:
    struct CCall {
        std::string m_Text;  // "JoinConference(5:<the bytes>)", "LeaveConference(0)", ...
        pthread_t m_Thread;
    };

    // What the operation of that name answers from now on (0 until set).
    void SetResult(std::string const& aOperation, int aResult) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Results[aOperation] = aResult;
    }
    std::vector<CCall> Calls() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

protected:
    // The numbers joined by commas.
    template <class... Numbers>
    static std::string Args(Numbers... aNumbers) {
        std::string out;
        for (long long number : {static_cast<long long>(aNumbers)...})
            out += (out.empty() ? "" : ",") + std::to_string(number);
        return out;
    }
    static std::string Bytes(char const* aData, long aLength) {
        return std::string(aData ? aData : "", aData && aLength > 0 ? static_cast<size_t>(aLength) : 0);
    }
    static std::string Texts(std::initializer_list<char const*> aTexts) {
        std::string out;
        bool first = true;
        for (char const* text : aTexts) {
            out += (first ? "" : ",") + std::string(text ? text : "(null)");
            first = false;
        }
        return out;
    }
    int Record(char const* aOperation, std::string const& aArgs) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back({std::string(aOperation) + "(" + aArgs + ")", pthread_self()});
        auto found = m_Results.find(aOperation);
        return found == m_Results.end() ? 0 : found->second;
    }
    // The scripted result alone, for an operation that records more than its arguments.
    int Result(char const* aOperation) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Results.find(aOperation);
        return found == m_Results.end() ? 0 : found->second;
    }

private:
    std::mutex m_Mutex;
    std::vector<CCall> m_Calls;
    std::map<std::string, int> m_Results;
};

}  // namespace rttest
