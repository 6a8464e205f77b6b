// CStatisticsData: the traffic counters of one provider connection, kept in a process-wide list,
// and the diagnostic report over all of them. Nothing in the system makes records; any thread may.
#pragma once

#include "RtString.h"

class CRtIMConnection;
struct CStatisticsRegistry;

class CStatisticsData {
public:
    // Joins the process-wide list; the connection is not owned and must outlive the record.
    explicit CStatisticsData(CRtIMConnection* conn);
    // Leaves the list.
    ~CStatisticsData();
    CStatisticsData(CStatisticsData const&) = delete;
    CStatisticsData& operator=(CStatisticsData const&) = delete;

    // Add to this record's counters and to the process-wide ones.
    void SendData(unsigned aBytes);
    void ReceiveData(unsigned aBytes);

    // Appends the process-wide line (time since the last report, bytes since then and in all) and
    // one line per record, then starts the next period: the since-last-report counters and every
    // record's current counters go to 0.
    static void GenerateReport(CRtString& aText);

    unsigned GetAllSent() const { return m_dwAllSent; }
    unsigned GetAllReceived() const { return m_dwAllReceived; }
    // Since the last report.
    unsigned GetCurSent() const { return m_dwCurSent; }
    unsigned GetCurReceived() const { return m_dwCurReceived; }

private:
    void AppendLine(CRtString& aText);
    // Adds to one direction's counters of this record and of the process.
    static void Count(unsigned aBytes, unsigned& aAll, unsigned& aCur,
                      unsigned CStatisticsRegistry::*aProcessAll, unsigned CStatisticsRegistry::*aProcessCur);

    unsigned m_dwAllSent = 0;
    unsigned m_dwAllReceived = 0;
    unsigned m_dwCurSent = 0;
    unsigned m_dwCurReceived = 0;
    CRtIMConnection* m_conn;
};
