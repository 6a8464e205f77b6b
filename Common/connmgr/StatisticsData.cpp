/*
 * Counts bytes per connection and for the whole process, and prints both as text. Each record
 * enters a shared registry when constructed and leaves it when destroyed; SendData and ReceiveData
 * raise its counters together with the registry's. GenerateReport prints everything and starts a
 * new period. One mutex in the registry guards the list and the counting, so a report can't fall
 * in the middle of an update.
 */
#include "StatisticsData.h"

#include <stdio.h>

#include <list>

#include "RtDebug.h"
#include "RtMutex.h"
#include "RtTimeValue.h"
#include "cmimconn.h"

// The list of records and the process-wide counters.
struct CStatisticsRegistry {
    CStatisticsRegistry() : m_lastReport(GetTickCountEx()) {}

    CRtMutexThread m_mutex;
    // The pointers are not owned; a record removes itself in its destructor.
    std::list<CStatisticsData*> m_records;
    unsigned m_dwSentSinceReport = 0;
    unsigned m_dwReceivedSinceReport = 0;
    unsigned m_dwAllSent = 0;
    unsigned m_dwAllReceived = 0;
    uint64_t m_lastReport;
};

namespace {

size_t const kLineSize = 256;

// A function-local static, so the registry exists at its first use, even if a record is built
// before s_load.
CStatisticsRegistry& Registry() {
    static CStatisticsRegistry s_registry;
    return s_registry;
}

// The first period starts when the library loads.
struct CStatisticsLoad {
    CStatisticsLoad() { Registry(); }
} s_load;

typedef CRtMutexGuardT<CRtMutexThread> Guard;

}  // namespace

CStatisticsData::CStatisticsData(CRtIMConnection* conn) : m_conn(conn) {
    RT_ASSERTE(conn);
    Guard guard(Registry().m_mutex);
    Registry().m_records.push_back(this);
}

CStatisticsData::~CStatisticsData() {
    Guard guard(Registry().m_mutex);
    Registry().m_records.remove(this);
}

void CStatisticsData::SendData(unsigned aBytes) {
    Count(aBytes, m_dwAllSent, m_dwCurSent, &CStatisticsRegistry::m_dwAllSent,
          &CStatisticsRegistry::m_dwSentSinceReport);
}

void CStatisticsData::ReceiveData(unsigned aBytes) {
    Count(aBytes, m_dwAllReceived, m_dwCurReceived, &CStatisticsRegistry::m_dwAllReceived,
          &CStatisticsRegistry::m_dwReceivedSinceReport);
}

// One routine serves both directions; the member pointers pick the registry counters.
// SendData(100) adds 100 to four counters, and the next report sets two of them, the current ones,
// back to 0. The counters are unsigned and wrap past 4294967295.
void CStatisticsData::Count(unsigned aBytes, unsigned& aAll, unsigned& aCur,
                            unsigned CStatisticsRegistry::*aProcessAll,
                            unsigned CStatisticsRegistry::*aProcessCur) {
    CStatisticsRegistry& registry = Registry();
    Guard guard(registry.m_mutex);
    aAll += aBytes;
    aCur += aBytes;
    registry.*aProcessAll += aBytes;
    registry.*aProcessCur += aBytes;
}

void CStatisticsData::GenerateReport(CRtString& aText) {
    CStatisticsRegistry& registry = Registry();
    // Held to the end, so no bytes are counted between printing a counter and clearing it.
    Guard guard(registry.m_mutex);
    uint64_t const now = GetTickCountEx();
    char line[kLineSize];
    snprintf(line, sizeof(line), "CONN MGT[all connection info]: time=%u  cur r:%u s:%u; all r:%u s:%u \n",
             static_cast<unsigned>(now - registry.m_lastReport), registry.m_dwReceivedSinceReport,
             registry.m_dwSentSinceReport, registry.m_dwAllReceived, registry.m_dwAllSent);
    aText += line;
    registry.m_lastReport = now;
    registry.m_dwReceivedSinceReport = 0;
    registry.m_dwSentSinceReport = 0;
    for (CStatisticsData* pRecord : registry.m_records) pRecord->AppendLine(aText);
}

// Runs with the registry mutex held by GenerateReport, so it takes no lock itself. Clearing the
// current counters belongs to printing them: a record is reset only by being reported.
void CStatisticsData::AppendLine(CRtString& aText) {
    // Stands in for both addresses when the record has no connection.
    TransportAddress const none;
    TransportAddress const& local = m_conn ? m_conn->GetLocalAddress() : none;
    TransportAddress const& peer = m_conn ? m_conn->GetPeerAddress() : none;
    char line[kLineSize];
    snprintf(line, sizeof(line), "\t[conn %p loc:%s:%d peer:%s:%d]: cur r:%u s:%u; all r:%u s:%u \n",
             static_cast<void*>(m_conn), local.ip.c_str(), local.port, peer.ip.c_str(), peer.port,
             m_dwCurReceived, m_dwCurSent, m_dwAllReceived, m_dwAllSent);
    aText += line;
    m_dwCurReceived = 0;
    m_dwCurSent = 0;
}
