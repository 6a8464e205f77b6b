// A large conference list (5,000 own and 5,000 public conferences, half the ids shared) read,
// delivered through the web facade and turned into the two list texts, beside a bare TinyXML parse
// of the same answer.
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "ConfAnswerHandlers.h"
#include "ConfWebAccess.h"
#include "IConfManagerWebSink.h"

namespace {

// Size of each of the two lists, so one answer holds 10,000 conference elements.
int const kEach = 5000;

// Stands in for the manager at the receiving end of the facade. Its totals are never reset, so
// they grow over all iterations of a run.
class CQuietManager : public IConfManagerWebSink {
public:
    void OnSiteInfo(int) override {}
    // Counts calls, ignoring the count argument, so a call carrying several records would still
    // add one.
    void OnGetConfList(int, unsigned, WAConfInfo const*) override { ++m_nRecords; }
    void OnScheduleConf(int, char const*) override {}
    void OnSetSite(int) override {}
    void OnGetInvitingServer(int, char const*) override {}
    void OnGetIMOrgniztion(char const*, int) override {}
    void OnGetIMUserInfo(char const*, int) override {}
    void OnSetIMUserInfo(int) override {}
    void OnIMServerList(int, char const*, char const*) override {}
    void OnUserOrg(char const*) override {}
    // Copying the text to measure it makes the receiver read it to its end, and that cost falls
    // inside the timed loop. The pointer must not be null.
    void OnGetConfListArray(char const* aText) override { m_dwTextBytes += std::string(aText).size(); }

    long m_nRecords = 0;
    size_t m_dwTextBytes = 0;
};

// Only the id, the name and the join address vary with aId; equal ids therefore give identical
// elements in both lists.
std::string Conference(int aId) {
    std::string const id = std::to_string(aId);
    return "<conference><id>" + id + "</id><name>Meeting " + id + "</name><confPassword>p</confPassword><hostName>host"
           "</hostName><attendeeJoinUrl>join/" + id + "</attendeeJoinUrl><startTime>2020-01-02T03:04:05</startTime>"
           "<status>1</status><serviceType>29</serviceType><confType>1</confType><duration>60</duration></conference>";
}

// Built on the first call and kept, so both benchmarks parse the same bytes.
std::string const& Answer() {
    static std::string const s_answer = [] {
        std::string text = "<r><return>0</return><systemTime>2020-01-02T00:00:00</systemTime><myConfs>";
        for (int i = 0; i < kEach; ++i) text += Conference(i);
        text += "</myConfs><publicConfs>";
        // Starts halfway: own ids run 0 to 4999 and public ids 2500 to 7499, so 2500 to 4999 occur
        // in both, leaving 7,500 distinct ids.
        for (int i = kEach / 2; i < kEach / 2 + kEach; ++i) text += Conference(i);
        return text + "</publicConfs></r>";
    }();
    return s_answer;
}

void BM_ListThroughTheFacade(benchmark::State& aState) {
    CQuietManager manager;
    CConfWebAccess access(&manager, nullptr);
    for (auto _ : aState) {
        // Declared inside the loop so that each pass starts with empty lists.
        std::vector<WAConfInfo*> mine, shared;
        ConferenceListHandle("http://site/").Parse(Answer(), mine, shared);
        access.OnGetConferenceList(0, 1000, mine, shared, "site");
    }
    benchmark::DoNotOptimize(manager.m_dwTextBytes);
    // Dividing the running total by the iterations gives the record calls of a single pass.
    aState.counters["records"] = static_cast<double>(manager.m_nRecords) / static_cast<double>(aState.iterations());
}
BENCHMARK(BM_ListThroughTheFacade)->Unit(benchmark::kMillisecond);

void BM_BareTinyXmlParse(benchmark::State& aState) {
    for (auto _ : aState) {
        // The document lives for one pass, so freeing its tree is timed along with the parse.
        TiXmlDocument document;
        document.Parse(Answer().c_str());
        benchmark::DoNotOptimize(document.FirstChildElement());
    }
}
BENCHMARK(BM_BareTinyXmlParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
