// CMMToolLog: the log object handed to each recorder and publisher of the multimedia tool; it
// writes the tool's messages to the program log.
#pragma once

#include "MMTool.h"

class CMMToolLog : public IMMToolLog {
public:
    void OnMMToolLog(MMTLogType aType, char* aText) override;
};
