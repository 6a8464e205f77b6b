// CRecordingContainer: the test build's component container: it records each start and exit and
// the thread it ran on, and makes one recording conference control per start (the other components
// stay absent).
#pragma once

#include <string>

#include "JniComponentHost.h"
#include "RecordingConfClient.h"

class CRecordingContainer : public IJniComponentHost {
public:
    ~CRecordingContainer() override;

    int ConfInit(char* aData, int aLength) override;
    int ConfExit(char* aData, int aLength) override;
    CJniComponentSet GetComponentSet() override;
    void SetConfClientSink(IConfClientSink* aSink) override;

    // "ConfInit@main ConfExit@caller ..." in call order.
    static std::string Calls();
    static IJniComponentHost* Create();
    // The conference control of the running start, or null.
    static rttest::CRecordingConfClient* ConfClient();

private:
    static void Record(char const* aName);
};

// Whether the caller is the bridge's main worker thread.
bool OnMainWorkerThread();
