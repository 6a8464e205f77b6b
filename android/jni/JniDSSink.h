// JniDSSink: document sharing's changes, each a command object that stays the component's, to the
// Java DSCallback: one Java call chosen by the command's type, on the main worker thread.
#pragma once

#include "DSCmd.h"
#include "IDs.h"
#include "JniSinkBase.h"

class JniDSSink : public IDsSink, public CJniSinkBase {
public:
    void OnCommend(void* aCommand) override;

private:
    void OnShareDoc(CDSCmdNewDoc const& aCommand);
    void OnNewPage(CDSCmdNewPage const& aCommand);
    void OnNewPageStep(CDSCmdNewPageStep const& aCommand);
    void OnPageData(CDSCmdPageData const& aCommand);
    void OnPageStepData(CDSCmdPageStepData const& aCommand);
    void OnNewAnt(CDSCmdNewAnt const& aCommand);
    // A handler of plain values; its name goes into the line for a missing JNIEnv.
    template <class... Args>
    void Deliver(char const* aHandler, char const* aName, char const* aSignature, Args... aArgs);
    void ReportNoEnv(ECallResult aResult, char const* aHandler);
};
