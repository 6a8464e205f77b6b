// CConfManagerLinux: the conference manager the SDK makes: its conference control and IM client are
// those of the component set the JNI controller's container holds.
#pragma once

#include "ConfManagerCore.h"

class CConfManagerLinux : public CConfManagerCore {
public:
    // Over the process's site-level client.
    CConfManagerLinux();

    IConfClientComponent* GetConfClientInstance() override;
    IIMClientComponent* GetImClientInstance() override;
};
