// CRecordingContainer: the test build's component container: it records each start and exit and
// the thread it ran on, and lists no components.
#pragma once

#include <mutex>
#include <string>

#include "JniComponentHost.h"

class CRecordingContainer : public IJniComponentHost {
public:
    int ConfInit(char* aData, int aLength) override;
    int ConfExit(char* aData, int aLength) override;
    CJniComponentSet GetComponentSet() override { return CJniComponentSet(); }

    // "ConfInit@main ConfExit@caller ..." in call order.
    static std::string Calls();
    static IJniComponentHost* Create();

private:
    static void Record(char const* aName);
};
