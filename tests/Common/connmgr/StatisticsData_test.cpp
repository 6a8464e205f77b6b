/*
 * Compares the traffic report of CStatisticsData with whole expected texts. A fake clock makes the
 * milliseconds exact, and a fake TCP transport with fixed addresses lies under a real
 * CRtIMConnection. Records add up bytes; a report prints the totals and a line for each live
 * record, then sets the counters of the period back to 0. The totals belong to the process, so the
 * order of reports and the lifetimes of records decide each expected number.
 */
#include "StatisticsData.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "FakeTransport.h"
#include "LogCapture.h"
#include "RtInetAddr.h"
#include "TestSupport.h"
#include "cmimconn.h"

namespace {

// A TCP transport between two fixed addresses.
class CAddressedTransport : public rttest::CFakeTransport {
public:
    // Answers three options with fixed values, so that the address text in a report is known in
    // advance; other commands go on to the fake.
    int GetOption(unsigned aCommand, void* aArg) override {
        switch (aCommand) {
            case RT_OPT_TRANSPORT_LOCAL_ADDR:
                *static_cast<CRtInetAddr*>(aArg) = CRtInetAddr("127.0.0.1", 5000);
                return RT_OK;
            case RT_OPT_TRANSPORT_PEER_ADDR:
                *static_cast<CRtInetAddr*>(aArg) = CRtInetAddr("10.1.2.3", 443);
                return RT_OK;
            case RT_OPT_TRANSPORT_TRAN_TYPE:
                *static_cast<unsigned*>(aArg) = RT_TRANSPORT_TYPE_TCP;
                return RT_OK;
            default:
                return CFakeTransport::GetOption(aCommand, aArg);
        }
    }
};

// Writes the line expected for one record. The text of %p depends on the C library, so the pointer
// is formatted here and not spelled out.
std::string ConnLine(void const* aConn, char const* aAddresses, char const* aCounters) {
    char line[256];
    snprintf(line, sizeof(line), "\t[conn %p %s]: %s \n", aConn, aAddresses, aCounters);
    return line;
}

// Every report covers the time and bytes since the previous one and in all, then one line per record
// with its addresses and counters; a report starts the next period for the process and the records.
TEST(StatisticsDataTest, ReportCountsEachPeriodAndInAll) {
    rttest::CFakeClock clock;
    CAddressedTransport transport;
    transport.AddReference();  // on the stack: never released to 0
    CRtIMConnection* conn = new CRtIMConnection(&transport);
    conn->AddReference();
    CRtString text;
    // Ends the period that began when the library loaded.
    CStatisticsData::GenerateReport(text);

    {
        CStatisticsData record(conn);
        // On the heap, so that it can go between two reports while the other record lives.
        CStatisticsData* orphan = new CStatisticsData(nullptr);
        record.SendData(100);
        record.ReceiveData(40);
        record.SendData(5);
        orphan->ReceiveData(7);
        EXPECT_EQ(105u, record.GetCurSent());
        EXPECT_EQ(40u, record.GetAllReceived());

        clock.Advance(CRtTimeValue(1, 500000));
        text.clear();
        CRtIMConnProvider::Instance()->GenerateMonitorInfo(text);
        // 1.5 s are 1500 ms; 47 received is 40 + 7 from both records, and 105 sent is 100 + 5 from
        // the first.
        EXPECT_EQ(
            "CONN MGT[all connection info]: time=1500  cur r:47 s:105; all r:47 s:105 \n" +
                ConnLine(conn, "loc:127.0.0.1:5000 peer:10.1.2.3:443", "cur r:40 s:105; all r:40 s:105") +
                ConnLine(nullptr, "loc::0 peer::0", "cur r:7 s:0; all r:7 s:0"),
            text);
        EXPECT_EQ(0u, record.GetCurSent());
        EXPECT_EQ(105u, record.GetAllSent());

        record.ReceiveData(1);
        delete orphan;
        clock.Advance(CRtTimeValue(0, 250000));
        text.clear();
        CStatisticsData::GenerateReport(text);
        // Deleting the orphan takes away its line but not its 7 bytes: 40 + 7 + 1 = 48 in all,
        // while the remaining record stands at 41.
        EXPECT_EQ("CONN MGT[all connection info]: time=250  cur r:1 s:0; all r:48 s:105 \n" +
                      ConnLine(conn, "loc:127.0.0.1:5000 peer:10.1.2.3:443", "cur r:1 s:0; all r:41 s:105"),
                  text);
    }
    // The record ended with its scope and the clock has stood still, which leaves no record line,
    // 0 ms and unchanged totals.
    text.clear();
    CStatisticsData::GenerateReport(text);
    EXPECT_EQ("CONN MGT[all connection info]: time=0  cur r:0 s:0; all r:48 s:105 \n", text);
    conn->ReleaseReference();
}

TEST(StatisticsDataTest, RecordWithoutConnectionLogsTheFailedCheck) {
    rttest::CLogCapture log;
    { CStatisticsData record(nullptr); }
    EXPECT_NE(std::string::npos, log.Text().find(" Assert failed: conn"));
}

}  // namespace
